#include "engine/Slot.h"

#include "engine/FastMath.h"
#include "engine/Finite.h"
#include "engine/StateVariableLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace cv::vokra
{
namespace
{
constexpr double kBendSegmentSeconds = 0.25;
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

// tanh (x * drive) / norm over a channel, four samples at a time.
void saturateChannel (float* samples, int numSamples, float drive, float norm) noexcept
{
    const auto driveLanes = Float4::broadcast (drive), normLanes = Float4::broadcast (norm);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        (fastTanh (Float4::load (samples + i) * driveLanes) / normLanes).store (samples + i);
    for (; i < numSamples; ++i)
        samples[i] = fastTanh (samples[i] * drive) / norm;
}

// How close to a rounding boundary of the bit reduction's grid, as a share of its number of
// steps, a saturated value from the fast tanh must land before the library's tanh decides its
// step instead: elsewhere a difference in the last place cannot change the step. (Where the fast
// tanh is the library's to the bit, that never changes anything.)
constexpr float kGridUncertainty = 1.0e-6f;
// The bit reduction looks at this many samples at a time to find the fresh ones.
constexpr int kHoldChunk = 64;

// std::round (halves away from zero) of four values below 2^23 in magnitude.
Float4 roundHalfAway (Float4 x) noexcept
{
    const Float4 toward = x.truncated();
    const Float4 away = Float4::bitOr (Float4::broadcast (1.0f), x.signBits());
    const Float4 belowHalf = Float4::lessThan ((x - toward).magnitude(), Float4::broadcast (0.5f));
    const Float4 rounded = toward + Float4::select (belowHalf, Float4::broadcast (0.0f), away);
    return Float4::bitOr (rounded, x.signBits());
}

// One sample's step of the bit reduction's hold counter; true when the sample takes a fresh value.
bool advanceHold (float& counter, float holdLength) noexcept
{
    counter += 1.0f;
    if (counter >= holdLength)
    {
        counter -= holdLength;
        return true;
    }
    return false;
}

// Beyond this magnitude, interpolating two neighbouring frames might overflow to infinity.
constexpr float kSafeFrameMagnitude = 1.0e30f;
// A silenced voice checks the frames it would have read only while they are this many per
// sample or fewer; above that, reading them costs less.
constexpr juce::int64 kMaxCheckedFramesPerSample = 4;

// Whether every frame in [first, last] of both channels is finite and small enough that the
// voice's interpolation of them stays finite.
bool framesAreSafe (const float* left, const float* right, juce::int64 first,
                    juce::int64 last) noexcept
{
    // Four at a time: a scalar loop here cost a third of what reading the frames would have.
    const auto limit = Float4::broadcast (kSafeFrameMagnitude);
    auto safe = Float4::equal (limit, limit);
    bool tailSafe = true;
    for (const float* channel : { left, right })
    {
        auto k = first;
        for (; k + 4 <= last + 1; k += 4)
            safe = Float4::bitAnd (
                safe, Float4::lessThan (Float4::load (channel + k).magnitude(), limit));
        for (; k <= last; ++k)
            tailSafe = tailSafe && std::abs (channel[k]) < kSafeFrameMagnitude;
    }
    return tailSafe && safe.laneBits() == 0xf;
}

// How many steps of position += rate, at most limit, can be taken as one: every position up to
// the last lies before lastFrame, and every sum is exact (rate is a whole number of the
// position's last places and no sum leaves the position's binade), so that position + m rate is
// what m additions one after another give. 0 where that does not hold.
juce::int64 exactSteps (double position, double rate, double lastFrame, juce::int64 limit) noexcept
{
    constexpr double kMantissaUnits = 0x1p53;
    if (! (position > 0.0 && rate > 0.0 && position < lastFrame) || limit < 2)
        return 0;
    int exponent = 0;
    std::frexp (position, &exponent);
    const double binadeEnd = std::ldexp (1.0, exponent);
    const double rateInLastPlaces = std::ldexp (rate, 53 - exponent);
    if (! (rateInLastPlaces < kMantissaUnits && rateInLastPlaces == std::floor (rateInLastPlaces)))
        return 0;

    // Below binadeEnd every such sum is exact, so these comparisons are too.
    const auto fits = [&] (juce::int64 m)
    {
        const auto steps = static_cast<double> (m);
        return position + steps * rate < binadeEnd && position + (steps - 1.0) * rate < lastFrame;
    };
    auto m = static_cast<juce::int64> (
        std::min ({ static_cast<double> (limit), (binadeEnd - position) / rate,
                    (lastFrame - position) / rate + 1.0 }));
    while (m > 0 && ! fits (m))
        --m;
    return m;
}

// Four samples of the voice, at positions that all lie before the last frame: each frame
// interpolated with its next one and scaled by gain, with the scalar read's operations.
forcedinline void readFour (const float* src0, const float* src1, const double* positions,
                            float gain, float* left, float* right) noexcept
{
    float fractions[4], left0[4], left1[4], right0[4], right1[4];
    for (size_t j = 0; j < 4; ++j)
    {
        const auto k = static_cast<juce::int64> (positions[j]);
        fractions[j] = static_cast<float> (positions[j] - static_cast<double> (k));
        left0[j] = src0[k];
        left1[j] = src0[k + 1];
        right0[j] = src1[k];
        right1[j] = src1[k + 1];
    }
    const auto f = Float4::load (fractions), g = Float4::broadcast (gain);
    const auto a = Float4::load (left0), b = Float4::load (right0);
    ((a + (Float4::load (left1) - a) * f) * g).store (left);
    ((b + (Float4::load (right1) - b) * f) * g).store (right);
}

// The fresh samples of the bit reduction, saturated first when the saturation is on.
struct Quantiser
{
    float operator() (float x) const noexcept
    {
        if (saturate)
            x = std::tanh (x * drive) / norm;
        return std::round (x * levels) / levels;
    }

    // Quantises count values in place, four at a time where they are saturated; values has
    // room for three more, which are overwritten.
    void operator() (float* values, int count) const noexcept
    {
        if (! saturate)
        {
            for (int i = 0; i < count; ++i)
                values[i] = (*this) (values[i]);
            return;
        }
        std::fill (values + count, values + count + 3, 0.0f);
        for (int i = 0; i < count; i += 4)
            saturateAndQuantise4 (values + i);
    }

    void saturateAndQuantise4 (float* values) const noexcept
    {
        const Float4 x = Float4::load (values);
        const Float4 scaled = fastTanh (x * Float4::broadcast (drive)) / Float4::broadcast (norm) *
                              Float4::broadcast (levels);
        const Float4 step = roundHalfAway (scaled);
        const Float4 settled = Float4::lessThan (
            (scaled - step).magnitude(), Float4::broadcast (0.5f - levels * kGridUncertainty));
        (step / Float4::broadcast (levels)).store (values);

        const int settledLanes = settled.laneBits();
        if (settledLanes != 0xf)
        {
            float inputs[4];
            x.store (inputs);
            for (int lane = 0; lane < 4; ++lane)
                if ((settledLanes & (1 << lane)) == 0)
                    values[lane] = (*this) (inputs[lane]);
        }
    }

    bool saturate;
    float drive, norm, levels;
};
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

Slot::Slot() = default;
Slot::~Slot() = default;

void Slot::bindParameters (const ParameterLookup& lookup, int slotIndex)
{
    struct Leaf
    {
        const char* name;
        Binding binding;
    };
    static constexpr std::array<Leaf, 11> kSlotLeaves { {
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

    bandpass.prepare (newSampleRate);

    holdCounter = 0.0f;
    heldLeft = 0.0f;
    heldRight = 0.0f;

    const int scratchSamples = std::max (blockSize, kMinScratchSamples);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != scratchSamples)
        scratch.setSize (2, scratchSamples);
}

void Slot::trigger (int noteNumber, int rootNote, float velocity)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    auto next = handOver.takeReady();
    if (next == nullptr)
        return;

    melodicPitch = next->semitonesToC;
    const float delayMs =
        dlyParam != nullptr
            ? finiteOr (dlyParam->load (std::memory_order_relaxed), specs::dly.defaultValue)
            : specs::dly.defaultValue;
    delayRemaining = static_cast<juce::int32> (std::lround (delayMs * 0.001 * sampleRate));

    active = next->getNumFrames() > 0;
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
    {
        return binding != nullptr ? finiteOr (binding->load (std::memory_order_relaxed), fallback)
                                  : fallback;
    };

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
    s.basePitch =
        melodic ? melodicPitch : static_cast<double> (s.tune) + finiteOr (masterPitch, 0.0);
    return s;
}

void Slot::process (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                    double masterPitch, bool audible, bool melodic)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // A host may send a longer block than it announced; the work buffer takes it in pieces.
    const int piece = scratch.getNumSamples();
    for (int done = 0; active && piece > 0 && done < numSamples; done += piece)
        processPiece (out, startSample + done, std::min (piece, numSamples - done), masterPitch,
                      audible, melodic);
}

void Slot::processPiece (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                         double masterPitch, bool audible, bool melodic)
{
    scratch.clear();
    const auto settings = readSettings (masterPitch, melodic);

    // Once the envelope has ended, it multiplies whatever the voice reads by zero: the voice
    // only moves on through its sample, and the scratch buffer stays clear. Most of a long
    // sample plays like this.
    const bool silenced =
        ! envActive && playing != nullptr && renderVoice<true> (numSamples, settings);
    if (! silenced)
    {
        if (playing != nullptr)
            renderVoice<false> (numSamples, settings);
        applyEnvelope (numSamples, settings);
    }
    // Zeros through a band-pass at rest leave it at rest.
    if (bandpassEnabled && ! (silenced && bandpass.isAtRest()))
        applyBandpass (numSamples, settings);
    saturateAndReduce (numSamples, settings);
    writeOutput (out, startSample, numSamples, audible ? settings.vol : 0.0f);
}

template <bool silenced> bool Slot::renderVoice (int numSamples, const Settings& settings)
{
    // silenced: the block's envelope is zero throughout, so nothing is read into the scratch
    // buffer, only the position moves; false, and nothing changed, when a frame that would have
    // been read is not finite (zero times it would not have been zero) or there are too many to
    // check. Otherwise always true.
    const auto& source = playing->buffer;
    const juce::int64 length = source.getNumSamples();
    const float* src0 = source.getReadPointer (0);
    const float* src1 = source.getNumChannels() > 1 ? source.getReadPointer (1) : src0;
    float* left = silenced ? nullptr : scratch.getWritePointer (0);
    float* right = silenced ? nullptr : scratch.getWritePointer (1);

    const double segment = sampleRate * kBendSegmentSeconds;
    const double bendUp = settings.bendUp, bendDown = settings.bendDown;
    const double pitch = noteOffset + settings.basePitch;
    // A sample still at another rate (the engine's rate changed and its reload has not landed)
    // plays at its own speed.
    const double rateRatio = playing->sampleRate > 0.0 ? playing->sampleRate / sampleRate : 1.0;
    const auto lastFrame = static_cast<double> (length - 1);
    // After both segments the bend holds still, and so does the rate: one exp2 for the block
    // instead of one per sample, the same value.
    const bool bends = segment > 0.0;
    const double steadyRate = std::exp2 ((pitch + (bends ? -bendDown : 0.0)) / 12.0) * rateRatio;

    // The start delay leaves the cleared scratch buffer's zeros.
    int i = std::min (numSamples, std::max (delayRemaining, 0));
    const juce::int32 delayLeft = delayRemaining - i;

    // The position, the count and the gain stay in registers for the block (stores to the
    // scratch buffer could otherwise be taken to change the gain).
    double position = readPos;
    juce::int64 count = elapsed;
    const float gain = velocityGain;
    juce::int64 firstRead = -1, lastRead = -1;
    const auto finish = [&] (bool ended)
    {
        if constexpr (silenced)
        {
            const bool checkable = std::abs (gain) <= 1.0f &&
                                   lastRead - firstRead <= kMaxCheckedFramesPerSample * numSamples;
            if (firstRead >= 0 &&
                ! (checkable && framesAreSafe (src0, src1, firstRead, lastRead + 1)))
                return false;
        }
        delayRemaining = delayLeft;
        readPos = position;
        elapsed = count;
        if (ended)
            endVoice();
        return true;
    };

    // Reads the sample at the position into slot i; false once the voice has run off its end.
    // The position is compared as a double first, so that none can become an index out of range.
    const auto read = [&] (int index)
    {
        if (! (position < lastFrame))
            return false;
        const auto k = static_cast<juce::int64> (position);
        if constexpr (silenced)
        {
            juce::ignoreUnused (index);
            firstRead = firstRead < 0 ? k : firstRead;
            lastRead = k;
        }
        else
        {
            const auto f = static_cast<float> (position - static_cast<double> (k));
            left[index] = (src0[k] + (src0[k + 1] - src0[k]) * f) * gain;
            right[index] = (src1[k] + (src1[k + 1] - src1[k]) * f) * gain;
        }
        return true;
    };

    // Falls from bend_up above the base to the base over one segment, then to bend_down below
    // it over the next, and stays there.
    // Without a bend down, the second segment's bend is a zero of the sign of -bend_down, so each
    // of its steps is the steady rate to the bit: no exp2 for half of the bend.
    const bool flatSecondSegment = bendDown == 0.0;
    const auto bentStep = [&] (juce::int64 at)
    {
        const auto t = static_cast<double> (at);
        if (flatSecondSegment && ! (t < segment))
            return steadyRate;
        const double bend =
            t < segment ? bendUp * (1.0 - t / segment) : -bendDown * (t - segment) / segment;
        return std::exp2 ((pitch + bend) / 12.0) * rateRatio;
    };
    // Four at a time while all four lie inside the bend and before the last frame, as below.
    if constexpr (! silenced)
    {
        for (; i + 4 <= numSamples && bends && static_cast<double> (count + 3) < 2.0 * segment;
             i += 4)
        {
            double positions[4] { position };
            for (size_t j = 1; j < 4; ++j)
                positions[j] =
                    positions[j - 1] + bentStep (count + static_cast<juce::int64> (j) - 1);
            if (! (positions[3] < lastFrame))
                break;
            readFour (src0, src1, positions, gain, left + i, right + i);
            position = positions[3] + bentStep (count + 3);
            count += 4;
        }
    }
    for (; i < numSamples && bends && static_cast<double> (count) < 2.0 * segment; ++i)
    {
        if (! read (i))
            return finish (true);
        position += bentStep (count);
        ++count;
    }

    // A silenced voice at the steady rate takes many steps at once where they are the same sums.
    if constexpr (silenced)
    {
        while (i < numSamples)
        {
            const auto steps = exactSteps (position, steadyRate, lastFrame, numSamples - i);
            if (steps > 1)
            {
                read (i); // the first frame passed
                position += static_cast<double> (steps - 1) * steadyRate;
                read (i); // the last one
                position += steadyRate;
                count += steps;
                i += static_cast<int> (steps);
                continue;
            }
            if (! read (i))
                return finish (true);
            position += steadyRate;
            ++count;
            ++i;
        }
        return finish (false);
    }

    // At the steady rate, four samples at a time while all four lie before the last frame: the
    // positions are the same sums, one after another, and each lane interpolates as read does.
    if constexpr (! silenced)
    {
        for (; i + 4 <= numSamples; i += 4)
        {
            double positions[4] { position };
            for (size_t j = 1; j < 4; ++j)
                positions[j] = positions[j - 1] + steadyRate;
            if (! (positions[3] < lastFrame))
                break;
            readFour (src0, src1, positions, gain, left + i, right + i);
            position = positions[3] + steadyRate;
            count += 4;
        }
    }
    for (; i < numSamples; ++i)
    {
        if (! read (i))
            return finish (true);
        position += steadyRate;
        ++count;
    }
    return finish (false);
}

void Slot::endVoice()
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
    const auto apply = [left, right] (int i, double e)
    {
        const auto gain = static_cast<float> (e);
        left[i] *= gain;
        right[i] *= gain;
    };

    int i = 0;
    for (; i < numSamples && envActive && static_cast<double> (envCounter) < attack;
         ++i, ++envCounter)
        apply (i, static_cast<double> (envCounter) / attack);

    // The decay's samples do not depend on one another, so they are computed in bulk, each
    // from its own counter value as before.
    if (envActive && i < numSamples)
    {
        const double end = attack + decay;
        const auto first = static_cast<double> (envCounter);
        const int length = first < end
                               ? static_cast<int> (std::min (static_cast<double> (numSamples - i),
                                                             std::ceil (end) - first))
                               : 0;
        for (int j = 0; j < length; ++j)
            apply (i + j, 1.0 - (first + static_cast<double> (j) - attack) / decay);
        i += length;
        envCounter += length;
        if (i < numSamples)
        {
            // The envelope ends at this sample.
            envActive = false;
            ++envCounter;
        }
    }

    for (; i < numSamples; ++i)
        apply (i, 0.0);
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

    bandpass.set (cutoff, resonance);
    bandpass.process (scratch.getWritePointer (0), scratch.getWritePointer (1), numSamples);
}

bool Slot::Bandpass::isAtRest() const noexcept
{
    return s1[0] == 0.0f && s1[1] == 0.0f && s2[0] == 0.0f && s2[1] == 0.0f;
}

void Slot::Bandpass::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    s1 = {};
    s2 = {};
    // Recompute for the new rate, as the framework filter does when prepared.
    const float hz = cutoff;
    cutoff = -1.0f;
    set (hz, resonance);
}

void Slot::Bandpass::set (float newCutoff, float newResonance)
{
    // A coefficient update costs a tan; most calls see the values of the previous one.
    if (newCutoff == cutoff && newResonance == resonance)
        return;
    // Same types and order as the framework filter's coefficient update.
    cutoff = newCutoff;
    resonance = newResonance;
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    r2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
}

void Slot::Bandpass::process (float* left, float* right, int numSamples) noexcept
{
    using namespace statevariable;
    struct Section
    {
        Coefficients k;
        Float4 s1, s2;
        Float4 run (Float4 x) noexcept { return runSection<Output::bandpass> (x, s1, s2, k); }
    };
    Section section { Coefficients::of (g, h, r2), Float4::lanes (s1[0], s1[1], 0.0f, 0.0f),
                      Float4::lanes (s2[0], s2[1], 0.0f, 0.0f) };
    runStereoPairs (section, left, right, numSamples);

    s1 = { section.s1.lane0(), section.s1.lane1() };
    s2 = { section.s2.lane0(), section.s2.lane1() };
    for (float* state : { &s1[0], &s1[1], &s2[0], &s2[1] })
        snapToZero (*state);
}

void Slot::saturateAndReduce (int numSamples, const Settings& settings)
{
    const bool saturate = settings.sat > kSatThreshold;
    const bool reduce = settings.bitsEnabled && settings.bits > kBitsThreshold;
    if (! saturate && ! reduce)
        return;

    const float holdLength = 1.0f + kHoldRange * settings.bits;
    if (scratch.hasBeenCleared())
    {
        // Zeros stay zeros through the saturation and on the grid: only the hold moves on, and
        // the first sample, always fresh, holds a zero.
        if (reduce && numSamples > 0)
        {
            for (int i = 0; i < numSamples; ++i)
                advanceHold (holdCounter, holdLength);
            heldLeft = 0.0f;
            heldRight = 0.0f;
        }
        return;
    }

    const float drive = kSatDriveRange * settings.sat + 1.0f;
    const float norm = std::tanh (drive);
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);

    if (! reduce)
    {
        saturateChannel (left, numSamples, drive, norm);
        saturateChannel (right, numSamples, drive, norm);
        return;
    }

    const float levels = std::exp2 (kBitsMaxExponent - kBitsExponentRange * settings.bits);
    const Quantiser quantise { saturate, drive, norm, levels };
    // The counter and the held values stay in registers for the block: as members they made a
    // store and a load of their own part of every sample's chain.
    float counter = holdCounter, held[2] { heldLeft, heldRight };
    for (int start = 0; start < numSamples; start += kHoldChunk)
    {
        const int length = std::min (kHoldChunk, numSamples - start);
        // One counter for both channels; the first sample of a call always takes a fresh value.
        // The counter alone decides which samples are fresh, so those are found first and
        // saturated together: the held ones are thrown away.
        std::array<int, kHoldChunk> fresh;
        std::array<float, 2 * kHoldChunk + 4> values;
        int numFresh = 0;
        for (int i = 0; i < length; ++i)
        {
            const bool isFresh = advanceHold (counter, holdLength) || start + i == 0;
            if (isFresh)
            {
                const auto index = static_cast<size_t> (numFresh++);
                fresh[index] = i;
                values[2 * index] = left[start + i];
                values[2 * index + 1] = right[start + i];
            }
        }
        quantise (values.data(), 2 * numFresh);

        for (int i = 0, next = 0; i < length; ++i)
        {
            if (next < numFresh && fresh[static_cast<size_t> (next)] == i)
            {
                held[0] = values[static_cast<size_t> (2 * next)];
                held[1] = values[static_cast<size_t> (2 * next + 1)];
                ++next;
            }
            left[start + i] = held[0];
            right[start + i] = held[1];
        }
    }
    holdCounter = counter;
    heldLeft = held[0];
    heldRight = held[1];
}

void Slot::writeOutput (juce::AudioBuffer<float>& out, int startSample, int numSamples, float gain)
{
    const int channels = std::min (2, out.getNumChannels());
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
    handOver.install (std::move (newSample));
}

void Slot::dropSample()
{
    handOver.install (nullptr);
}

int Slot::numHeldSamples() const
{
    return handOver.numHeld();
}

SampleBuffer::Ptr Slot::getSample() const
{
    return handOver.current();
}

void Slot::stop()
{
    active = false;
    playing = nullptr;
}

} // namespace cv::vokra
