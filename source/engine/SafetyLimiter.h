#pragma once

#include "engine/Float4.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The last stage of the output: a brick-wall limiter at -0.5 dB without look-ahead, ending in
// a hard clip to +-1, so that no setting of the instrument can leave full scale. Non-finite input
// samples are silenced before they reach the limiter's envelope, where one would stay for good.
// Runs on the audio thread (or the offline render's thread for its own instance); prepare and reset
// while no audio runs through it.
class SafetyLimiter
{
public:
    SafetyLimiter() = default;

    void prepare (double sampleRate, int blockSize, int numChannels);
    void reset();
    void process (float* const* channels, int numChannels, int numSamples);
    // What process does to a block of numSamples zeros, which it leaves as zeros: the envelopes
    // fall as they would, and nothing else is touched.
    void processSilence (int numChannels, int numSamples) noexcept;
    // The four envelopes processSilence lets fall and their factors per sample, for a caller that
    // lets them fall in a pass of its own alongside other work; setSilenceLanes takes the result
    // back as processSilence would keep it.
    cv::vokra::Float4 silenceLanes() const noexcept;
    cv::vokra::Float4 silenceFactors() const noexcept;
    void setSilenceLanes (cv::vokra::Float4 lanes, int numChannels) noexcept;

private:
    void silenceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept;

    // One of juce::dsp::Limiter's two compressor stages, computed as the framework computes it
    // (peak follower, gain above the threshold) so that the output is the framework limiter's to
    // the bit, but inline, both stages and both channels in one pass over the block: the
    // framework's per-sample calls, a channel and a stage at a time, were a sixth of the engine.
    struct Stage
    {
        void configure (double sampleRate, float thresholdDb, float ratio, float attackMs,
                        float releaseMs);
        float process (size_t channel, float x) noexcept;
        // The peak follower alone, one step towards level; returns the new envelope.
        float follow (size_t channel, float level) noexcept;

        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
        std::array<float, 2> envelope {};
    };

    Stage first, second;
    float outputGain = 1.0f;
    float ceilingDb = -0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafetyLimiter)
};
