#include "engine/SafetyLimiter.h"

#include <cmath>

namespace
{
constexpr int kLimiterChannels = 2;
constexpr float kReleaseMs = 50.0f;

// The framework limiter's fixed first stage and its fast second stage.
constexpr float kFirstStageThresholdDb = -10.0f, kFirstStageRatio = 4.0f;
constexpr float kFirstStageAttackMs = 2.0f, kFirstStageReleaseMs = 200.0f;
constexpr float kSecondStageRatio = 1000.0f, kSecondStageAttackMs = 0.001f;
} // namespace

void SafetyLimiter::Stage::configure (double sampleRate, float thresholdDb, float newRatio,
                                      float attackMs, float releaseMs)
{
    // Same types and order as juce::dsp::Compressor::update and BallisticsFilter's coefficients.
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / newRatio;

    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    const auto coefficient = [expFactor] (float timeMs)
    { return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / timeMs)); };
    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
}

float SafetyLimiter::Stage::follow (size_t channel, float level) noexcept
{
    const float previous = envelope[channel];
    const float coefficient = level > previous ? attackCoefficient : releaseCoefficient;
    const float env = level + coefficient * (previous - level);
    envelope[channel] = env;
    return env;
}

float SafetyLimiter::Stage::process (size_t channel, float x) noexcept
{
    const float env = follow (channel, std::abs (x));

    const float gain =
        env < threshold ? 1.0f : std::pow (env * thresholdInverse, ratioInverse - 1.0f);
    return gain * x;
}

void SafetyLimiter::prepare (double sampleRate, int blockSize, int numChannels)
{
    juce::ignoreUnused (blockSize, numChannels);
    first.configure (sampleRate, kFirstStageThresholdDb, kFirstStageRatio, kFirstStageAttackMs,
                     kFirstStageReleaseMs);
    second.configure (sampleRate, ceilingDb, kSecondStageRatio, kSecondStageAttackMs, kReleaseMs);

    // The framework limiter's make-up gain: what the first stage takes off at full scale, and
    // the ceiling; it applies it settled, without a ramp.
    const auto firstRatioInverse = static_cast<float> (1.0 / kFirstStageRatio);
    auto gain = static_cast<float> (std::pow (10.0, 10.0 * (1.0 - firstRatioInverse) / 40.0));
    gain *= juce::Decibels::decibelsToGain (-ceilingDb, -100.0f);
    outputGain = gain;
    reset();
}

void SafetyLimiter::reset()
{
    first.envelope = {};
    second.envelope = {};
}

void SafetyLimiter::process (float* const* channels, int numChannels, int numSamples)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // The limiter keeps state for two channels only.
    numChannels = std::min (numChannels, kLimiterChannels);
    if (numChannels <= 0 || numSamples <= 0)
        return;

    silenceNonFinite (channels, numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto channel = static_cast<size_t> (c);
            channels[c][i] = second.process (channel, first.process (channel, channels[c][i]));
        }

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::multiply (channels[c], outputGain, numSamples);
        juce::FloatVectorOperations::clip (channels[c], channels[c], -1.0f, 1.0f, numSamples);
    }
}

void SafetyLimiter::processSilence (int numChannels, int numSamples) noexcept
{
    // Audio thread. A zero leaves either stage as zero, so both stages see silence and release:
    // the envelopes are never negative, so level + release (envelope - level) at level zero is
    // release times envelope to the bit, and the four of them fall together in one vector.
    if (std::min (numChannels, kLimiterChannels) <= 0)
        return;
    setSilenceLanes (cv::vokra::decayLanes (silenceLanes(), silenceFactors(), numSamples),
                     numChannels);
}

cv::vokra::Float4 SafetyLimiter::silenceLanes() const noexcept
{
    return cv::vokra::Float4::lanes (first.envelope[0], first.envelope[1], second.envelope[0],
                                     second.envelope[1]);
}

cv::vokra::Float4 SafetyLimiter::silenceFactors() const noexcept
{
    return cv::vokra::Float4::lanes (first.releaseCoefficient, first.releaseCoefficient,
                                     second.releaseCoefficient, second.releaseCoefficient);
}

void SafetyLimiter::setSilenceLanes (cv::vokra::Float4 lanes, int numChannels) noexcept
{
    numChannels = std::min (numChannels, kLimiterChannels);
    if (numChannels <= 0)
        return;
    first.envelope[0] = lanes.lane0();
    second.envelope[0] = lanes.lane2();
    if (numChannels > 1)
    {
        first.envelope[1] = lanes.lane1();
        second.envelope[1] = lanes.lane3();
    }
}

void SafetyLimiter::silenceNonFinite (float* const* channels, int numChannels,
                                      int numSamples) noexcept
{
    // Audio thread. One check without a branch per sample; the rare bad block is then mended
    // sample by sample.
    bool finite = true;
    for (int c = 0; c < numChannels; ++c)
        finite = finite && cv::vokra::allFinite (channels[c], numSamples);
    if (finite)
        return;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;
}
