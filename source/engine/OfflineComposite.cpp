#include "engine/OfflineComposite.h"

#include "engine/Finite.h"
#include "library/TagSynonyms.h"

namespace cv::vokra
{
namespace
{
constexpr double kRateTolerance = 0.5;

float read (const ParameterLookup& lookup, const juce::String& id, float fallback)
{
    const auto* value = lookup ? lookup (id) : nullptr;
    return value != nullptr ? finiteOr (value->load(), fallback) : fallback;
}

std::array<bool, 4> audibleFrom (const ParameterLookup& lookup)
{
    std::array<float, 4> solo {}, mute {};
    for (int i = 0; i < 4; ++i)
    {
        solo[static_cast<size_t> (i)] = read (lookup, slotParameterId (i, "solo"), 0.0f);
        mute[static_cast<size_t> (i)] = read (lookup, slotParameterId (i, "mute"), 0.0f);
    }
    return audibleSlots (solo, mute);
}
} // namespace

void OfflineComposite::prepare (double sampleRate)
{
    for (int i = 0; i < 4; ++i)
        slots[static_cast<size_t> (i)].prepare (sampleRate, kOfflineChunk, i);
    for (auto& buffer : slotBuffers)
        buffer.setSize (2, kOfflineChunk);
    if (bus == nullptr)
        bus = std::make_unique<MultibandBus>();
    bus->prepare (sampleRate, kOfflineChunk);
    bus->reset();
    masterFx.prepare (sampleRate);
    limiter.prepare (sampleRate, kOfflineChunk, 2);
    chunk.setSize (2, kOfflineChunk);
    preparedRate = sampleRate;
    preparedBlockSize = kOfflineChunk;
    prepared = true;
}

void OfflineComposite::bindAndLoad (const CompositeSetup& setup)
{
    for (int i = 0; i < 4; ++i)
    {
        auto& slot = slots[static_cast<size_t> (i)];
        slot.bindParameters (setup.parameters, i);
        if (setup.samples[static_cast<size_t> (i)] != nullptr)
            slot.installSample (setup.samples[static_cast<size_t> (i)]);
        else
            slot.dropSample();
    }
}

void OfflineComposite::render (const CompositeSetup& setup, juce::AudioBuffer<float>& output, double sampleRate,
                               int numSamples)
{
    if (! prepared || std::abs (sampleRate - preparedRate) >= kRateTolerance)
        prepare (sampleRate);

    output.setSize (2, std::max (0, numSamples));
    output.clear();
    bindAndLoad (setup);

    const auto& lookup = setup.parameters;
    const auto audible = audibleFrom (lookup);
    const double masterPitch = read (lookup, "master_pitch", 0.0f);
    const int tag = juce::jlimit (0, tags::kNumTagChoices - 1, static_cast<int> (read (lookup, "global_tag", 1.0f)));
    const bool melodic = tags::isMelodicTag (static_cast<tags::TagChoice> (tag));

    const int root = static_cast<int> (read (lookup, "root_note", 60.0f));
    for (int i = 0; i < 4; ++i)
        if (setup.samples[static_cast<size_t> (i)] != nullptr)
            slots[static_cast<size_t> (i)].trigger (root, root, setup.velocity);
    masterFx.trigger();

    const float xoverLow = read (lookup, "xover_low", 500.0f);
    const float xoverHigh = read (lookup, "xover_high", 4000.0f);
    const auto slope = static_cast<XoverSlope> (static_cast<int> (read (lookup, "xover_slope", 1.0f)));

    juce::ScopedNoDenormals noDenormals; // the live chain flushes denormals too
    for (int start = 0; start < numSamples; start += kOfflineChunk)
        renderChunk (setup, output, start, std::min (kOfflineChunk, numSamples - start), audible, masterPitch,
                     melodic, xoverLow, xoverHigh, slope);
}

void OfflineComposite::renderChunk (const CompositeSetup& setup, juce::AudioBuffer<float>& output, int start,
                                    int length, const std::array<bool, 4>& audible, double masterPitch, bool melodic,
                                    float xoverLow, float xoverHigh, XoverSlope slope)
{
    chunk.setSize (2, length, false, false, true);
    chunk.clear();
    for (int i = 0; i < 4; ++i)
    {
        auto& buffer = slotBuffers[static_cast<size_t> (i)];
        buffer.clear();
        slots[static_cast<size_t> (i)].process (buffer, 0, length, masterPitch, audible[static_cast<size_t> (i)], melodic);
        bus->processSlot (i, setup.bands[static_cast<size_t> (i)], buffer, length, xoverLow, xoverHigh, slope);
        if (! buffer.hasBeenCleared())
            for (int channel = 0; channel < 2; ++channel)
                chunk.addFrom (channel, 0, buffer, channel, 0, length);
    }

    const auto& lookup = setup.parameters;
    masterFx.process (chunk, length,
                      { read (lookup, "master_decay", 500.0f), read (lookup, "trans_attack", 0.0f),
                        read (lookup, "trans_sustain", 0.0f) });
    softClip (chunk, length);
    limiter.process (chunk.getArrayOfWritePointers(), 2, length);
    for (int channel = 0; channel < 2; ++channel)
        output.copyFrom (channel, start, chunk, channel, 0, length);
}

} // namespace cv::vokra
