#include "engine/MasterFx.h"

#include "engine/FastMath.h"
#include "engine/Finite.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kSlowSeconds = 0.04f;
constexpr float kFastSeconds = 0.002f;
constexpr float kPercent = 0.01f;
constexpr float kShaperThreshold = 0.0001f;
constexpr float kAttackBoost = 8.0f;
constexpr float kSustainBoost = 4.0f;
constexpr float kMaxShaperGain = 8.0f;
constexpr float kDefaultDecayMs = 300.0f;
constexpr double kAttackSamples = 1.0; // no attack time: the first sample after a note is silent

constexpr float kSoftClipDrive = 1.5f;
constexpr float kSoftClipGain = 1.1047893f; // 1 / tanh (1.5)
} // namespace

struct MasterFx::Coefficients
{
    float slow, fast, attack, sustain;
};

void MasterFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envSampleRate = newSampleRate;
    followers = {};
}

void MasterFx::trigger() noexcept
{
    envCounter = 0;
    envActive = true;
}

float MasterFx::nextEnvelopeGain (double decaySamples) noexcept
{
    if (! envActive)
        return 0.0f;

    const auto c = static_cast<double> (envCounter);
    double e = 0.0;
    if (c < kAttackSamples)
        e = c / kAttackSamples;
    else if (c < kAttackSamples + decaySamples)
        e = 1.0 - (c - kAttackSamples) / decaySamples;
    else
        envActive = false;
    ++envCounter;
    return static_cast<float> (e);
}

void MasterFx::follow (Followers& f, float level, const Coefficients& k) noexcept
{
    const float fastCoefficient = level > f.fast ? k.fast : k.slow;
    f.fast = level + fastCoefficient * (f.fast - level);
    f.slow = level + k.slow * (f.slow - level);
    f.sustain = level + k.fast * (f.sustain - level);
}

void MasterFx::followSilence (Followers& f, const Coefficients& k, int numSamples) noexcept
{
    // follow at level zero. The followers are never negative, so the fast one releases, and
    // 0 + c (x - 0) is c x to the bit: one multiply per follower and sample.
    const auto lanes = decayLanes (Float4::lanes (f.fast, f.slow, f.sustain, 0.0f),
                                   Float4::lanes (k.slow, k.slow, k.fast, 0.0f), numSamples);
    f = { lanes.lane0(), lanes.lane1(), lanes.lane2() };
}

float MasterFx::shaperGain (Followers& f, float level, const Coefficients& k) noexcept
{
    follow (f, level, k);

    // The fast follower releases as slowly as the slow one, so it never falls below it; the
    // sustaining part is measured by the follower that releases quickly.
    const float attackGap = f.fast - f.slow;
    const float sustainGap = f.slow - f.sustain;
    const float g = 1.0f + kAttackBoost * k.attack * std::max (attackGap, 0.0f) +
                    kSustainBoost * k.sustain * std::max (sustainGap, 0.0f);
    return juce::jlimit (0.0f, kMaxShaperGain, g);
}

void MasterFx::process (juce::AudioBuffer<float>& buffer, int numSamples, const Params& params)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    if (buffer.getNumChannels() == 0)
        return;

    const auto safe = sanitised (params);
    const auto k = coefficientsFor (safe);
    const bool shaperOn = shaperIsOn (safe);
    const double decaySamples = std::max (envSampleRate * safe.decayMs * 0.001, 1.0);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;

    auto f = followers;
    for (int i = 0; i < numSamples; ++i)
    {
        float e = nextEnvelopeGain (decaySamples);
        if (shaperOn)
            e *= shaperGain (f, (std::abs (left[i]) + std::abs (right[i])) / 2.0f, k);
        left[i] *= e;
        if (right != left)
            right[i] *= e;
    }
    followers = f;
    resetNonFiniteState();
}

void MasterFx::followEndedEnvelope (const juce::AudioBuffer<float>& buffer, int numSamples,
                                    const Params& params) noexcept
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    const auto safe = sanitised (params);
    if (buffer.getNumChannels() == 0 || ! shaperIsOn (safe))
        return;
    const auto k = coefficientsFor (safe);
    if (buffer.hasBeenCleared())
    {
        followSilence (followers, k, numSamples);
        return;
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;
    auto f = followers;
    for (int i = 0; i < numSamples; ++i)
        follow (f, (std::abs (left[i]) + std::abs (right[i])) / 2.0f, k);
    followers = f;
    resetNonFiniteState();
}

void MasterFx::finishEndedBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                 const Params& params, Float4& others, Float4 factors) noexcept
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    const auto safe = sanitised (params);
    numChannels = std::min (numChannels, buffer.getNumChannels());
    if (! shaperIsOn (safe) || buffer.getNumChannels() == 0 || buffer.hasBeenCleared() ||
        numChannels != 2 || buffer.getNumChannels() < 2)
    {
        if (shaperIsOn (safe) && buffer.getNumChannels() > 0 && buffer.hasBeenCleared())
        {
            // followSilence, side by side with the others.
            const auto k = coefficientsFor (safe);
            auto lanes = Float4::lanes (followers.fast, followers.slow, followers.sustain, 0.0f);
            decayLanePairs (lanes, Float4::lanes (k.slow, k.slow, k.fast, 0.0f), others, factors,
                            numSamples);
            followers = { lanes.lane0(), lanes.lane1(), lanes.lane2() };
            return;
        }
        followEndedEnvelope (buffer, numSamples, params);
        if (! buffer.hasBeenCleared())
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), 0.0f,
                                                       numSamples);
        others = decayLanes (others, factors, numSamples);
        return;
    }

    // The stereo block that still sounds under the ended envelope, the common case.
    const auto k = coefficientsFor (safe);
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    auto f = followers;
    auto o = others;
    for (int i = 0; i < numSamples; ++i)
    {
        follow (f, (std::abs (left[i]) + std::abs (right[i])) / 2.0f, k);
        left[i] *= 0.0f;
        right[i] *= 0.0f;
        o = o * factors;
    }
    followers = f;
    others = o;
    resetNonFiniteState();
}

MasterFx::Params MasterFx::sanitised (const Params& params) noexcept
{
    return { finiteOr (params.decayMs, kDefaultDecayMs), finiteOr (params.transientAttack, 0.0f),
             finiteOr (params.transientSustain, 0.0f) };
}

MasterFx::Coefficients MasterFx::coefficientsFor (const Params& safe) const noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    return { std::exp (-1.0f / std::max (kSlowSeconds * sr, 1.0f)),
             std::exp (-1.0f / std::max (kFastSeconds * sr, 1.0f)), safe.transientAttack * kPercent,
             safe.transientSustain * kPercent };
}

void MasterFx::resetNonFiniteState() noexcept
{
    if (! std::isfinite (followers.fast) || ! std::isfinite (followers.slow) ||
        ! std::isfinite (followers.sustain))
        followers = {};
}

bool MasterFx::shaperIsOn (const Params& params) noexcept
{
    return std::abs (params.transientAttack * kPercent) > kShaperThreshold ||
           std::abs (params.transientSustain * kPercent) > kShaperThreshold;
}

bool MasterFx::isIdle (const Params& params) const noexcept
{
    return ! envActive && (! shaperIsOn (params) || followers.atRest());
}

void softClip (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // Four samples at a time; the library's tanh, one sample at a time, cost more than the
    // whole master stage.
    const auto drive = Float4::broadcast (kSoftClipDrive), gain = Float4::broadcast (kSoftClipGain);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            (fastTanh (drive * Float4::load (samples + i)) * gain).store (samples + i);
        for (; i < numSamples; ++i)
            samples[i] = fastTanh (kSoftClipDrive * samples[i]) * kSoftClipGain;
    }
}

} // namespace cv::vokra
