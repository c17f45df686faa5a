#include "engine/SafetyLimiter.h"

namespace
{
constexpr int kLimiterChannels = 2;
constexpr float kReleaseMs = 50.0f;
} // namespace

void SafetyLimiter::prepare (double sampleRate, int blockSize, int numChannels)
{
    juce::ignoreUnused (numChannels);
    limiter.prepare ({ sampleRate, static_cast<juce::uint32> (std::max (blockSize, 1)),
                       static_cast<juce::uint32> (kLimiterChannels) });
    limiter.setThreshold (ceilingDb);
    limiter.setRelease (kReleaseMs);
    // Start at the new threshold's output gain instead of ramping from the default one.
    limiter.reset ();
}

void SafetyLimiter::reset ()
{
    limiter.reset ();
}

void SafetyLimiter::process (float* const* channels, int numChannels, int numSamples)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // The limiter keeps state for two channels only.
    numChannels = std::min (numChannels, kLimiterChannels);
    if (numChannels <= 0 || numSamples <= 0)
        return;

    silenceNonFinite (channels, numChannels, numSamples);
    juce::dsp::AudioBlock<float> block (channels, static_cast<size_t> (numChannels),
                                        static_cast<size_t> (numSamples));
    limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void SafetyLimiter::silenceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Audio thread. x - x is 0 for every finite x and NaN otherwise, so one sum finds any bad
    // sample without a branch per sample; the rare bad block is then mended sample by sample.
    float probe = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            probe += channels[c][i] - channels[c][i];
    if (probe == 0.0f)
        return;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;
}
