#include "engine/SlotChain.h"

#include "engine/Finite.h"

#include <array>
#include <cmath>
#include <thread>
#include <utility>

namespace cv::vokra
{
namespace
{
constexpr double kBendSegmentSeconds = 0.25;
constexpr int kBandpassMaxBlock = 512;
constexpr int kMinScratchSamples = 16;
constexpr float kSatThreshold = 0.0001f;
constexpr float kSatDriveRange = 24.0f;
constexpr float kBitsThreshold = 0.0001f;
constexpr float kBitsMaxExponent = 16.0f;   // 65536 levels at bits 0
constexpr float kBitsExponentRange = 13.0f; // down to 8 levels at bits 1
constexpr float kHoldRange = 23.0f;         // hold of 1 sample at bits 0, 24 at bits 1

constexpr float kMinBandwidthOct = 0.1f, kMaxBandwidthOct = 4.0f;
constexpr float kMinBandpassHz = 20.0f, kMaxBandpassHz = 20000.0f;
constexpr float kMinQ = 0.1f, kMaxQ = 20.0f;
// Keeps the band-pass below Nyquist at rates under 40.8 kHz, where 20 kHz would be unstable.
constexpr double kMaxCutoffPerRate = 0.49;

using Binding = std::atomic<float>* Slot::*;
} // namespace

std::array<bool, kNumSlots> audibleSlots (const std::array<float, kNumSlots>& solo,
                                          const std::array<float, kNumSlots>& mute) noexcept
{
    bool anySolo = false;
    for (float value : solo)
        anySolo = anySolo || value >= kSwitchOn;

    std::array<bool, kNumSlots> audible {};
    for (size_t i = 0; i < audible.size(); ++i)
        audible[i] = anySolo ? solo[i] >= kSwitchOn : mute[i] < kSwitchOn;
    return audible;
}

// The knob values of one process call, read once.
struct Slot::Settings
{
    float tune, bendUp, bendDown, attackMs, decaySeconds, sat, bits, bpFreq, bpWidth, vol;
    bool bitsEnabled;
    double basePitch;
};

Slot::Slot () = default;
Slot::~Slot () = default;

void Slot::bindParameters (const ParameterLookup& lookup, int slotIndex)
{
    struct Leaf
    {
        const char* name;
        Binding binding;
    };
    static constexpr std::array<Leaf, 11> kSlotLeaves{ {
        { ids::vol, &Slot::volParam },
        { ids::mute, &Slot::muteParam },
        { ids::tune, &Slot::tuneParam },
        { ids::dly, &Slot::dlyParam },
        { ids::atk, &Slot::atkParam },
        { ids::decay, &Slot::decayParam },
        { ids::sat, &Slot::satParam },
        { ids::bits, &Slot::bitsParam },
        { ids::bendUp, &Slot::bendUpParam },
        { ids::bendDown, &Slot::bendDownParam },
        { ids::btime, &Slot::btimeParam },
    } };

    const auto find = [&lookup] (const juce::String& id) -> std::atomic<float>*
    { return lookup ? lookup (id) : nullptr; };

    for (const auto& leaf : kSlotLeaves)
        this->*leaf.binding = find (paramId (slotIndex, leaf.name));

    bitsEnableParam = find (ids::bitsEnable);
    const bool hasBandpass = slotIndex == kBandpassSlot;
    bpFreqParam = hasBandpass ? find (paramId (kBandpassSlot, ids::bpFreq)) : nullptr;
    bpWidthParam = hasBandpass ? find (paramId (kBandpassSlot, ids::bpWidth)) : nullptr;
}

void Slot::prepare (double newSampleRate, int blockSize, int slotIndex)
{
    sampleRate = newSampleRate;
    envSampleRate = newSampleRate;
    bandpassEnabled = slotIndex == kBandpassSlot;

    bandpass.prepare ({ newSampleRate, static_cast<juce::uint32> (kBandpassMaxBlock), 2 });
    bandpass.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    bandpass.reset ();

    holdCounter = 0.0f;
    heldLeft = 0.0f;
    heldRight = 0.0f;

    const int scratchSamples = std::max (blockSize, kMinScratchSamples);
    if (scratch.getNumChannels () != 2 || scratch.getNumSamples () != scratchSamples)
        scratch.setSize (2, scratchSamples);
}

SampleBuffer::Ptr Slot::takeReadySample ()
{
    // A writer that sees readerBusy false knows this read has either finished taking its own
    // reference or will see the writer's new pointer.
    readerBusy.store (true);
    SampleBuffer::Ptr taken (ready.load ());
    readerBusy.store (false);
    return taken;
}

void Slot::trigger (int noteNumber, int rootNote, float velocity)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    auto next = takeReadySample ();
    if (next == nullptr)
        return;

    melodicPitch = next->semitonesToC;
    const float delayMs = dlyParam != nullptr ? finiteOr (dlyParam->load (std::memory_order_relaxed), specs::dly.defaultValue)
                                                : specs::dly.defaultValue;
    delayRemaining = static_cast<juce::int32> (std::lround (delayMs * 0.001 * sampleRate));

    active = next->getNumFrames () > 0;
    playing = std::move (next);
    readPos = 0.0;
    elapsed = 0;
    noteOffset = static_cast<double> (noteNumber - rootNote);
    velocityGain = velocity;

    envCounter = 0;
    envActive = true;
}

Slot::Settings Slot::readSettings (double masterPitch, bool melodic) const
{
    // A knob that is not bound reads as its default, except that an unbound slot plays at full
    // level and without the bend, so that it sounds like its sample.
    const auto read = [] (const std::atomic<float>* binding, float fallback)
    { return binding != nullptr ? finiteOr (binding->load (std::memory_order_relaxed), fallback) : fallback; };

    Settings s;
    s.tune = read (tuneParam, specs::tune.defaultValue);
    s.bendUp = read (bendUpParam, 0.0f);
    s.bendDown = read (bendDownParam, specs::bendDown.defaultValue);
    s.attackMs = read (atkParam, specs::atk.defaultValue);
    s.decaySeconds = read (decayParam, specs::decay.defaultValue);
    s.sat = read (satParam, specs::sat.defaultValue);
    s.bits = read (bitsParam, specs::bits.defaultValue);
    s.bpFreq = read (bpFreqParam, specs::bpFreq.defaultValue);
    s.bpWidth = read (bpWidthParam, specs::bpWidth.defaultValue);
    s.bitsEnabled = read (bitsEnableParam, 1.0f) >= kSwitchOn;
    s.vol = read (volParam, 1.0f);
    // Melodic samples are tuned to C by their own analysis; the slot's tuning would undo that.
    s.basePitch = melodic ? melodicPitch : static_cast<double> (s.tune) + finiteOr (masterPitch, 0.0);
    return s;
}

void Slot::process (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                    double masterPitch, bool audible, bool melodic)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // A host may send a longer block than it announced; the work buffer takes it in pieces.
    const int piece = scratch.getNumSamples ();
    for (int done = 0; active && piece > 0 && done < numSamples; done += piece)
        processPiece (out, startSample + done, std::min (piece, numSamples - done), masterPitch,
                      audible, melodic);
}

void Slot::processPiece (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                         double masterPitch, bool audible, bool melodic)
{
    scratch.clear ();
    const auto settings = readSettings (masterPitch, melodic);

    if (playing != nullptr)
        renderVoice (numSamples, settings);
    applyEnvelope (numSamples, settings);
    if (bandpassEnabled)
        applyBandpass (numSamples, settings);
    saturateAndReduce (numSamples, settings);
    writeOutput (out, startSample, numSamples, audible ? settings.vol : 0.0f);
}

void Slot::renderVoice (int numSamples, const Settings& settings)
{
    const auto& source = playing->buffer;
    const juce::int64 length = source.getNumSamples ();
    const float* src0 = source.getReadPointer (0);
    const float* src1 = source.getNumChannels () > 1 ? source.getReadPointer (1) : src0;
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);

    const double segment = sampleRate * kBendSegmentSeconds;
    const double bendUp = settings.bendUp, bendDown = settings.bendDown;
    const double pitch = noteOffset + settings.basePitch;
    // A sample still at another rate (the engine's rate changed and its reload has not landed)
    // plays at its own speed.
    const double rateRatio = playing->sampleRate > 0.0 ? playing->sampleRate / sampleRate : 1.0;
    const auto lastFrame = static_cast<double> (length - 1);

    for (int i = 0; i < numSamples; ++i)
    {
        if (delayRemaining > 0)
        {
            --delayRemaining;
            continue;
        }

        // Compared as a double first, so that no position can become an index out of range.
        if (! (readPos < lastFrame))
        {
            endVoice ();
            return;
        }
        const auto k = static_cast<juce::int64> (readPos);

        // Falls from bend_up above the base to the base over one segment, then to bend_down
        // below it over the next, and stays there.
        const auto t = static_cast<double> (elapsed);
        double bend = 0.0;
        if (segment > 0.0)
        {
            if (t < segment)
                bend = bendUp * (1.0 - t / segment);
            else if (t < 2.0 * segment)
                bend = -bendDown * (t - segment) / segment;
            else
                bend = -bendDown;
        }
        const double rate = std::exp2 ((pitch + bend) / 12.0) * rateRatio;

        const auto f = static_cast<float> (readPos - static_cast<double> (k));
        left[i] = (src0[k] + (src0[k + 1] - src0[k]) * f) * velocityGain;
        right[i] = (src1[k] + (src1[k + 1] - src1[k]) * f) * velocityGain;

        readPos += rate;
        ++elapsed;
    }
}

void Slot::endVoice ()
{
    active = false;
    // Never the last reference: the slot keeps every sample that may still be playing, so
    // the memory is freed on a writer thread.
    playing = nullptr;
}

void Slot::applyEnvelope (int numSamples, const Settings& settings)
{
    const double attack = std::max (settings.attackMs * 0.001 * envSampleRate, 1.0);
    const double decay = std::max (settings.decaySeconds * 1000.0 * 0.001 * envSampleRate, 1.0);
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        double e = 0.0;
        if (envActive)
        {
            const auto c = static_cast<double> (envCounter);
            if (c < attack)
                e = c / attack;
            else if (c < attack + decay)
                e = 1.0 - (c - attack) / decay;
            else
                envActive = false;
            ++envCounter;
        }
        const auto gain = static_cast<float> (e);
        left[i] *= gain;
        right[i] *= gain;
    }
}

void Slot::applyBandpass (int numSamples, const Settings& settings)
{
    const float width = juce::jlimit (kMinBandwidthOct, kMaxBandwidthOct, settings.bpWidth);
    const float ratio = std::exp2 (width);
    const float q = std::sqrt (ratio) / std::max (ratio - 1.0f, 0.001f);
    const auto maxCutoff = static_cast<float> (
        std::min (static_cast<double> (kMaxBandpassHz), sampleRate * kMaxCutoffPerRate));
    const float cutoff = juce::jlimit (kMinBandpassHz, maxCutoff, settings.bpFreq);
    const float resonance = juce::jlimit (kMinQ, kMaxQ, q);

    // Setting a coefficient costs a tan; most calls see the values of the previous one.
    if (bandpass.getCutoffFrequency () != cutoff)
        bandpass.setCutoffFrequency (cutoff);
    if (bandpass.getResonance () != resonance)
        bandpass.setResonance (resonance);

    juce::dsp::AudioBlock<float> block (scratch);
    auto part = block.getSubBlock (0, static_cast<size_t> (numSamples));
    bandpass.process (juce::dsp::ProcessContextReplacing<float> (part));
}

void Slot::saturateAndReduce (int numSamples, const Settings& settings)
{
    const bool saturate = settings.sat > kSatThreshold;
    const bool reduce = settings.bitsEnabled && settings.bits > kBitsThreshold;
    if (! saturate && ! reduce)
        return;

    const float drive = kSatDriveRange * settings.sat + 1.0f;
    const float norm = std::tanh (drive);
    const float levels = std::exp2 (kBitsMaxExponent - kBitsExponentRange * settings.bits);
    const float holdLength = 1.0f + kHoldRange * settings.bits;
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i], r = right[i];
        if (saturate)
        {
            l = std::tanh (l * drive) / norm;
            r = std::tanh (r * drive) / norm;
        }

        if (reduce)
        {
            // One counter for both channels; the first sample of a call always takes a fresh value.
            bool fresh = i == 0;
            holdCounter += 1.0f;
            if (holdCounter >= holdLength)
            {
                holdCounter -= holdLength;
                fresh = true;
            }
            if (fresh)
            {
                heldLeft = std::round (l * levels) / levels;
                heldRight = std::round (r * levels) / levels;
            }
            l = heldLeft;
            r = heldRight;
        }

        left[i] = l;
        right[i] = r;
    }
}

void Slot::writeOutput (juce::AudioBuffer<float>& out, int startSample, int numSamples, float gain)
{
    const int channels = std::min (2, out.getNumChannels ());
    for (int c = 0; c < channels; ++c)
    {
        if (gain == 0.0f)
        {
            out.clear (c, startSample, numSamples);
            continue;
        }
        out.copyFrom (c, startSample, scratch, c, 0, numSamples);
        if (gain != 1.0f)
            out.applyGain (c, startSample, numSamples, gain);
    }
}

void Slot::installSample (SampleBuffer::Ptr newSample)
{
    exchange (std::move (newSample));
}

void Slot::dropSample ()
{
    exchange (nullptr);
}

void Slot::exchange (SampleBuffer::Ptr next)
{
    const juce::ScopedLock lock (writerLock);

    // A sample that leaves twice (the same cached file loaded again) is held once, or its
    // second entry would keep the first from ever being let go.
    if (retired != nullptr)
        outgoing.addIfNotAlreadyThere (retired);
    retired = sample;
    sample = std::move (next);
    ready.store (sample.get ());

    // A trigger that read the previous pointer must hold its own reference before anything
    // that left the slot may be freed.
    while (readerBusy.load ())
        std::this_thread::yield ();

    for (int i = outgoing.size (); --i >= 0;)
        if (outgoing.getObjectPointerUnchecked (i)->getReferenceCount () == 1)
            outgoing.remove (i);
}

int Slot::numHeldSamples () const
{
    const juce::ScopedLock lock (writerLock);
    return outgoing.size () + (retired != nullptr ? 1 : 0) + (sample != nullptr ? 1 : 0);
}

SampleBuffer::Ptr Slot::getSample () const
{
    const juce::ScopedLock lock (writerLock);
    return sample;
}

void Slot::stop ()
{
    active = false;
    playing = nullptr;
}

} // namespace cv::vokra
