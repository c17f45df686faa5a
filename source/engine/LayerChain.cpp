#include "engine/LayerChain.h"

#include "engine/Finite.h"
#include "engine/Float4.h"
#include "library/SampleTypes.h"

namespace cv::vokra
{
namespace
{
constexpr float kOutputGainSmoothing = 0.005f;
// The limiter's slowest release (200 ms) takes under three seconds to fall from full scale
// below the smallest normal float, where flushing denormals makes it exactly zero.
constexpr double kLimiterSettleSeconds = 4.0;
constexpr int kMaxChannels = 2;

// A host may send NaN or infinity for any parameter; such a value reads as the fallback.
float readOr (const std::atomic<float>* parameter, float fallback) noexcept
{
    return parameter != nullptr ? finiteOr (parameter->load (std::memory_order_relaxed), fallback)
                                : fallback;
}

bool bufferIsFinite (const juce::AudioBuffer<float>& buffer, int numChannels,
                     int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return true;
    for (int channel = 0; channel < numChannels; ++channel)
        if (! allFinite (buffer.getReadPointer (channel), numSamples))
            return false;
    return true;
}

bool bufferIsSilent (const juce::AudioBuffer<float>& buffer, int numChannels,
                     int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return true;
    for (int channel = 0; channel < numChannels; ++channel)
        if (buffer.findMinMax (channel, 0, numSamples) != juce::Range<float>())
            return false;
    return true;
}
} // namespace

// The parameter values of one block, read once at its start.
struct LayerChain::Settings
{
    int root;
    double masterPitch;
    bool melodic;
    MasterFx::Params master;
};

LayerChain::LayerChain() : bus (std::make_unique<MultibandBus>())
{
    bus->prepare (44100.0, maxBlock);
}

LayerChain::~LayerChain() = default;

void LayerChain::bindParameters (const ParameterLookup& lookup)
{
    const auto find = [&lookup] (const juce::String& id) { return lookup ? lookup (id) : nullptr; };
    rootNoteParam = find (ids::rootNote);
    masterPitchParam = find (ids::masterPitch);
    xoverLowParam = find (ids::xoverLow);
    xoverHighParam = find (ids::xoverHigh);
    xoverSlopeParam = find (ids::xoverSlope);
    masterDecayParam = find (ids::masterDecay);
    transAttackParam = find (ids::transAttack);
    transSustainParam = find (ids::transSustain);
    tagParam = find (ids::globalTag);
    for (int i = 0; i < kNumSlots; ++i)
    {
        soloParams[static_cast<size_t> (i)] = find (paramId (i, ids::solo));
        muteParams[static_cast<size_t> (i)] = find (paramId (i, ids::mute));
        slots[static_cast<size_t> (i)].bindParameters (lookup, i);
    }
}

void LayerChain::prepare (double sampleRate, int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);
    for (int i = 0; i < kNumSlots; ++i)
        slots[static_cast<size_t> (i)].prepare (sampleRate, maxBlock, i);
    for (auto& buffer : slotBuffers)
        buffer.setSize (kMaxChannels, maxBlock, false, false, true);

    bus->prepare (sampleRate, maxBlock);
    bus->reset();
    masterFx.prepare (sampleRate);
    limiter.prepare (sampleRate, maxBlock, kMaxChannels);
    limiter.reset();

    limiterSettleSamples = static_cast<juce::int64> (kLimiterSettleSeconds * sampleRate);
    limiterSilentSamples = 0;
}

void LayerChain::stop()
{
    for (auto& slot : slots)
        slot.stop();
}

XoverSlope LayerChain::currentSlope() const noexcept
{
    return static_cast<XoverSlope> (
        static_cast<int> (readOr (xoverSlopeParam, static_cast<float> (kDefaultSlope))));
}

int LayerChain::rootNote() const noexcept
{
    return static_cast<int> (readOr (rootNoteParam, static_cast<float> (kDefaultRootNote)));
}

LayerChain::Settings LayerChain::readSettings() const noexcept
{
    const auto tag =
        tags::tagFromValue (readOr (tagParam, static_cast<float> (tags::TagChoice::kick)));
    return { rootNote(),
             readOr (masterPitchParam, specs::masterPitch.defaultValue),
             tags::isMelodicTag (tag),
             { readOr (masterDecayParam, specs::masterDecay.defaultValue),
               readOr (transAttackParam, specs::transAttack.defaultValue),
               readOr (transSustainParam, specs::transSustain.defaultValue) } };
}

std::array<bool, kNumSlots> LayerChain::audibleSlots() const noexcept
{
    std::array<float, kNumSlots> solo {}, mute {};
    for (size_t i = 0; i < solo.size(); ++i)
    {
        solo[i] = readOr (soloParams[i], 0.0f);
        mute[i] = readOr (muteParams[i], 0.0f);
    }
    return cv::vokra::audibleSlots (solo, mute);
}

void LayerChain::beginBlock (int numSamples, const BlockSettings& settings,
                             bool noteArrives) noexcept
{
    // Audio thread: allocates nothing (buffers only grow for a block longer than any before).
    const auto values = readSettings();
    block = settings;
    blockLength = std::max (0, numSamples);
    renderedUntil = 0;
    masterParams = values.master;

    blockSkipped = idleSkipping && ! noteArrives && chainIsSilent();
    if (blockSkipped)
        return;

    root = values.root;
    masterPitch = values.masterPitch;
    melodic = values.melodic;
    audible = audibleSlots();
    for (auto& buffer : slotBuffers)
    {
        if (buffer.getNumSamples() < blockLength)
            buffer.setSize (kMaxChannels, blockLength, false, false, true);
        buffer.clear();
    }
}

void LayerChain::noteOn (int samplePosition, int noteNumber, float velocity) noexcept
{
    // Audio thread.
    if (blockSkipped)
        return;
    renderSlotsUntil (juce::jlimit (renderedUntil, blockLength, samplePosition));
    for (auto& slot : slots)
        slot.trigger (noteNumber, root, velocity);
    masterFx.trigger();
}

void LayerChain::renderSlotsUntil (int position) noexcept
{
    // Audio thread. Slots render at most one prepared block at a time.
    while (renderedUntil < position)
    {
        const int length = std::min (position - renderedUntil, maxBlock);
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i].process (slotBuffers[i], renderedUntil, length, masterPitch, audible[i],
                              melodic);
        renderedUntil += length;
    }
}

void LayerChain::endBlock (juce::AudioBuffer<float>& out) noexcept
{
    // Audio thread.
    const int numSamples = std::min (blockLength, out.getNumSamples());
    out.clear();
    if (blockSkipped)
    {
        // Nothing sounds and every state has settled at zero: the chain would only turn silence
        // into silence. Only what still moves on its own moves on.
        advanceOutputGain (blockLength);
        limiterSilentSamples += blockLength;
        return;
    }

    renderSlotsUntil (blockLength);
    mixSlots (out);
    const int limited = std::min (kMaxChannels, out.getNumChannels());
    if (masterFx.envelopeHasEnded() && bufferIsFinite (out, limited, numSamples))
    {
        finishSilencedBlock (out, numSamples);
        return;
    }

    masterFx.process (out, numSamples, masterParams);
    applyOutputGain (out);
    softClip (out, numSamples);

    limiterSilentSamples =
        bufferIsSilent (out, limited, numSamples) ? limiterSilentSamples + numSamples : 0;
    limiter.process (out.getArrayOfWritePointers(), limited, numSamples);
}

void LayerChain::finishSilencedBlock (juce::AudioBuffer<float>& out, int numSamples) noexcept
{
    // Audio thread. The master envelope has ended, so the master stage multiplies every (finite)
    // sample by zero, and the output gain, the soft clipper and the limiter keep zeros as zeros.
    // That is most of every note: only the states that outlive the block move on, as the full
    // path would move them.
    const int channels = std::min (kMaxChannels, out.getNumChannels());
    if (channels > 0)
    {
        // Times zero, as the master stage does, rather than cleared: each zero keeps its sign,
        // and the output stays the full path's to the bit.
        auto limiterLanes = limiter.silenceLanes();
        masterFx.finishEndedBlock (out, channels, numSamples, masterParams, limiterLanes,
                                   limiter.silenceFactors());
        limiter.setSilenceLanes (limiterLanes, channels);
    }
    else
    {
        masterFx.followEndedEnvelope (out, numSamples, masterParams);
    }
    advanceOutputGain (numSamples);
    limiterSilentSamples += numSamples;
}

void LayerChain::mixSlots (juce::AudioBuffer<float>& out) noexcept
{
    // Audio thread.
    const int numSamples = std::min (blockLength, out.getNumSamples());
    const float low = readOr (xoverLowParam, specs::xoverLow.defaultValue);
    const float high = readOr (xoverHighParam, specs::xoverHigh.defaultValue);
    const auto slope = currentSlope();
    const int channels = std::min (kMaxChannels, out.getNumChannels());

    bus->processSlots (block.bands, slotBuffers, numSamples, low, high, slope);
    for (auto& slotBuffer : slotBuffers)
    {
        if (channels == 0 || numSamples == 0 || slotBuffer.hasBeenCleared())
            continue;
        for (int channel = 0; channel < channels; ++channel)
            out.addFrom (channel, 0, slotBuffer, channel, 0,
                         numSamples); // copies into a clear buffer
    }
}

bool LayerChain::chainIsSilent() const noexcept
{
    // Audio thread.
    if (limiterSilentSamples < limiterSettleSamples || ! masterFx.isIdle (masterParams))
        return false;

    const auto slope = currentSlope();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isActive() || ! bus->isSilent (static_cast<int> (i), block.bands[i], slope))
            return false;
    return true;
}

void LayerChain::advanceOutputGain (int numSamples) noexcept
{
    // Audio thread: the same steps as applyOutputGain, for a block of silence.
    const float target = block.outputGainTarget;
    if (outputGain == target)
        return; // a settled gain stays exactly where it is
    for (int i = 0; i < numSamples; ++i)
        outputGain += (target - outputGain) * kOutputGainSmoothing;
}

void LayerChain::applyOutputGain (juce::AudioBuffer<float>& out) noexcept
{
    // Audio thread.
    const float target = block.outputGainTarget;
    const int numSamples = std::min (blockLength, out.getNumSamples());
    const int channels = std::min (kMaxChannels, out.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        outputGain += (target - outputGain) * kOutputGainSmoothing;
        for (int channel = 0; channel < channels; ++channel)
            out.getWritePointer (channel)[i] *= outputGain;
    }
}

float LayerChain::renderNote (juce::AudioBuffer<float>& out, int numSamples, int chunkSize,
                              float velocity, const BlockSettings& settings)
{
    // The offline render's thread. The live chain flushes denormals too.
    juce::ScopedNoDenormals noDenormals;
    numSamples = std::max (0, numSamples);
    chunkSize = juce::jlimit (1, maxBlock, chunkSize);
    out.setSize (kMaxChannels, numSamples, false, false, true);

    // Each block is played straight into its place in out, which endBlock clears first, and
    // measured while it is still in the cache.
    float* const destinations[kMaxChannels] { out.getWritePointer (0), out.getWritePointer (1) };
    float peak = 0.0f;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);
        float* const pointers[kMaxChannels] { destinations[0] + start, destinations[1] + start };
        juce::AudioBuffer<float> chunk (pointers, kMaxChannels, length);
        beginBlock (length, settings, start == 0);
        if (start == 0)
            noteOn (0, rootNote(), velocity);
        endBlock (chunk);
        for (const float* samples : pointers)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples, length);
            peak = std::max (
                { peak, range.getStart(), -range.getStart(), range.getEnd(), -range.getEnd() });
        }
    }
    return peak;
}

} // namespace cv::vokra
