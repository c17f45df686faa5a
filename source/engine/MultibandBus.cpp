#include "engine/MultibandBus.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kMinCrossoverHz = 20.0f, kMaxCrossoverHz = 20000.0f;
// Keeps the cutoffs below Nyquist at rates under 40.8 kHz, where 20 kHz would be unstable.
constexpr double kMaxCutoffPerRate = 0.49;
// Every section keeps the framework filter's default resonance: a Butterworth section.
const float kButterworthResonance = static_cast<float> (1.0 / std::sqrt (2.0));
constexpr int kMaxChannels = 2;

// The framework's rule for flushing a filter state that has decayed to nothing.
inline void snapToZero (float& x) noexcept
{
    if (! (x < -1.0e-8f || x > 1.0e-8f))
        x = 0.0f;
}

struct Coefficients
{
    float g, h, gPlusR2;
};

// One sample through one topology-preserving state-variable section.
template <bool highpass>
inline float runSection (float x, float& s1, float& s2, const Coefficients& k) noexcept
{
    const float yHP = k.h * (x - s1 * k.gPlusR2 - s2);
    const float yBP = yHP * k.g + s1;
    s1 = yHP * k.g + yBP;
    const float yLP = yBP * k.g + s2;
    s2 = yBP * k.g + yLP;
    return highpass ? yHP : yLP;
}

using StageStates = std::array<std::array<float, 2>, 4>;

template <bool highpass, size_t numStages, size_t numChannels>
void runCascade (float* const* channels, int numSamples, const Coefficients& k, StageStates& s1,
                 StageStates& s2) noexcept
{
    // Local copies let the compiler keep every state in a register for the whole block.
    float a[numStages][numChannels], b[numStages][numChannels];
    for (size_t st = 0; st < numStages; ++st)
        for (size_t c = 0; c < numChannels; ++c)
        {
            a[st][c] = s1[st][c];
            b[st][c] = s2[st][c];
        }

    for (int i = 0; i < numSamples; ++i)
        for (size_t c = 0; c < numChannels; ++c)
        {
            float x = channels[c][i];
            for (size_t st = 0; st < numStages; ++st)
                x = runSection<highpass> (x, a[st][c], b[st][c], k);
            channels[c][i] = x;
        }

    for (size_t st = 0; st < numStages; ++st)
        for (size_t c = 0; c < numChannels; ++c)
        {
            snapToZero (a[st][c]);
            snapToZero (b[st][c]);
            s1[st][c] = a[st][c];
            s2[st][c] = b[st][c];
        }
}

template <bool highpass, size_t numChannels>
void runStages (int numStages, float* const* channels, int numSamples, const Coefficients& k,
                StageStates& s1, StageStates& s2) noexcept
{
    switch (numStages)
    {
    case 1:
        runCascade<highpass, 1, numChannels> (channels, numSamples, k, s1, s2);
        break;
    case 2:
        runCascade<highpass, 2, numChannels> (channels, numSamples, k, s1, s2);
        break;
    case 4:
        runCascade<highpass, 4, numChannels> (channels, numSamples, k, s1, s2);
        break;
    default:
        break;
    }
}
} // namespace

int slopeStages (XoverSlope slope)
{
    switch (slope)
    {
    case XoverSlope::dB12:
        return 1;
    case XoverSlope::dB24:
        return 2;
    case XoverSlope::dB48:
        return 4;
    }
    return 2;
}

void MultibandBus::Cascade::prepare (double newSampleRate, bool isHighpass)
{
    sampleRate = newSampleRate;
    highpass = isHighpass;
    reset ();
    // Recompute for the new rate, as the framework filter does when prepared.
    const float hz = cutoff;
    cutoff = -1.0f;
    setCutoff (hz);
}

void MultibandBus::Cascade::reset ()
{
    for (auto* state : { &s1, &s2 })
        for (auto& stage : *state)
            stage.fill (0.0f);
}

void MultibandBus::Cascade::setCutoff (float hz)
{
    if (hz == cutoff)
        return;
    // Same types and order as the framework filter's coefficient update.
    cutoff = hz;
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    r2 = static_cast<float> (1.0 / kButterworthResonance);
    h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
}

void MultibandBus::Cascade::process (float* const* channels, int numChannels, int numSamples,
                                     int numStages)
{
    const Coefficients k{ g, h, g + r2 };
    if (numChannels >= kMaxChannels)
    {
        if (highpass)
            runStages<true, 2> (numStages, channels, numSamples, k, s1, s2);
        else
            runStages<false, 2> (numStages, channels, numSamples, k, s1, s2);
    }
    else if (numChannels == 1)
    {
        if (highpass)
            runStages<true, 1> (numStages, channels, numSamples, k, s1, s2);
        else
            runStages<false, 1> (numStages, channels, numSamples, k, s1, s2);
    }
}

bool MultibandBus::Cascade::isSilent (int numStages) const noexcept
{
    for (int stage = 0; stage < numStages; ++stage)
        for (size_t c = 0; c < s1[0].size(); ++c)
            if (s1[static_cast<size_t> (stage)][c] != 0.0f || s2[static_cast<size_t> (stage)][c] != 0.0f)
                return false;
    return true;
}

bool MultibandBus::isSilent (int slot, Band band, XoverSlope slope) const noexcept
{
    if (band == Band::OTHER || ! juce::isPositiveAndBelow (slot, static_cast<int> (slots.size ())))
        return true;

    const int stages = slopeStages (slope);
    const auto& filters = slots[static_cast<size_t> (slot)];
    switch (band)
    {
    case Band::LOW:
        return filters.lowLowpass.isSilent (stages);
    case Band::MID:
        return filters.midHighpass.isSilent (stages) && filters.midLowpass.isSilent (stages);
    case Band::HIGH:
        return filters.highHighpass.isSilent (stages);
    case Band::OTHER:
        break;
    }
    return true;
}

void MultibandBus::prepare (double newSampleRate, int blockSize)
{
    // Block size does not matter to these filters: they keep no per-block storage.
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
    for (auto& filters : slots)
    {
        filters.lowLowpass.prepare (newSampleRate, false);
        filters.midHighpass.prepare (newSampleRate, true);
        filters.midLowpass.prepare (newSampleRate, false);
        filters.highHighpass.prepare (newSampleRate, true);
    }
}

void MultibandBus::reset ()
{
    for (auto& filters : slots)
        for (auto* cascade : { &filters.lowLowpass, &filters.midHighpass, &filters.midLowpass,
                               &filters.highHighpass })
            cascade->reset ();
}

float MultibandBus::clampCutoff (float hz) const
{
    const auto maxHz = static_cast<float> (
        std::min (static_cast<double> (kMaxCrossoverHz), sampleRate * kMaxCutoffPerRate));
    // A NaN would pass the limit and become a NaN coefficient.
    return std::isfinite (hz) ? juce::jlimit (kMinCrossoverHz, maxHz, hz) : kMinCrossoverHz;
}

void MultibandBus::processSlot (int slot, Band band, juce::AudioBuffer<float>& buffer,
                                int numSamples, float xoverLow, float xoverHigh, XoverSlope slope)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    if (band == Band::OTHER || ! juce::isPositiveAndBelow (slot, static_cast<int> (slots.size ())))
        return;

    const int stages = slopeStages (slope);
    const float lo = clampCutoff (std::min (xoverLow, xoverHigh));
    const float hi = clampCutoff (std::max (xoverLow, xoverHigh));

    const int numChannels = std::min (kMaxChannels, buffer.getNumChannels ());
    // Write pointers mark the buffer as not clear: the filters' tails ring on after a note.
    float* const* channels = buffer.getArrayOfWritePointers ();
    auto& filters = slots[static_cast<size_t> (slot)];

    switch (band)
    {
    case Band::LOW:
        filters.lowLowpass.setCutoff (lo);
        filters.lowLowpass.process (channels, numChannels, numSamples, stages);
        break;
    case Band::MID:
        filters.midHighpass.setCutoff (lo);
        filters.midLowpass.setCutoff (hi);
        filters.midHighpass.process (channels, numChannels, numSamples, stages);
        filters.midLowpass.process (channels, numChannels, numSamples, stages);
        break;
    case Band::HIGH:
        filters.highHighpass.setCutoff (hi);
        filters.highHighpass.process (channels, numChannels, numSamples, stages);
        break;
    case Band::OTHER:
        break;
    }
}

} // namespace cv::vokra
