#pragma once

#include "engine/LayerChain.h"

#include <array>

namespace cv::vokra
{

// What one offline render plays: the live parameters, the slots' bands and their samples.
struct CompositeSetup
{
    static constexpr float kDefaultVelocity = 0.8f;

    ParameterLookup parameters;
    std::array<Band, kNumSlots> bands { Band::LOW, Band::MID, Band::HIGH, Band::OTHER };
    std::array<SampleBuffer::Ptr, kNumSlots> samples;
    float velocity = kDefaultVelocity;
};

// Renders one note at the root through a private instance of the layered chain, as fast as it
// can, so the editor can show and export what the next hit will sound like. Runs on the thread
// that calls render (the message thread); shares nothing mutable with the live engine.
class OfflineComposite
{
public:
    static constexpr int kOfflineChunk = 256;

    OfflineComposite() = default;

    // Fills output with numSamples of stereo sound at sampleRate; returns its largest magnitude.
    float render (const CompositeSetup& setup, juce::AudioBuffer<float>& output, double sampleRate,
                  int numSamples);

private:
    void bindAndLoad (const CompositeSetup& setup);

    LayerChain chain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineComposite)
};

} // namespace cv::vokra
