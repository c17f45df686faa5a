#pragma once

#include <juce_dsp/juce_dsp.h>

// The last stage of the output: a brick-wall limiter at -0.5 dB without look-ahead, ending in
// a hard clip to +-1, so that no setting of the instrument can leave full scale. Non-finite input
// samples are silenced before they reach the limiter's envelope, where one would stay for good. Runs on the
// audio thread (or the offline render's thread for its own instance); prepare and reset while
// no audio runs through it.
class SafetyLimiter
{
public:
    SafetyLimiter () = default;

    void prepare (double sampleRate, int blockSize, int numChannels);
    void reset ();
    void process (float* const* channels, int numChannels, int numSamples);

private:
    void silenceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept;

    juce::dsp::Limiter<float> limiter;
    float ceilingDb = -0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafetyLimiter)
};
