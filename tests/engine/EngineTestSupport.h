#pragma once

#include "engine/SampleBuffer.h"
#include "engine/Slot.h"
#include "ParameterValues.h"

#include <cmath>
#include <functional>

namespace vokra_test
{

constexpr double kRate = 48000.0;

// A sample made in memory: generator (channel, frame) gives each value.
inline cv::vokra::SampleBuffer::Ptr makeSample (int numChannels, int numFrames,
                                                const std::function<float (int, int)>& generator,
                                                double rate = kRate, const juce::String& path = {})
{
    juce::AudioBuffer<float> audio (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            audio.setSample (c, i, generator (c, i));
    return new cv::vokra::SampleBuffer (std::move (audio), rate, path);
}

inline cv::vokra::SampleBuffer::Ptr makeConstantSample (int numChannels, int numFrames, float value)
{
    return makeSample (numChannels, numFrames, [value] (int, int) { return value; });
}

// Frequency of a signal over [begin, end) from its rising zero crossings, located between samples.
inline double measureHz (const float* x, int begin, int end, double rate = kRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = begin + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

inline int samplesFor (double seconds, double rate = kRate)
{
    return static_cast<int> (std::lround (seconds * rate));
}

// One slot with its knobs held in a value table (vol 1, no tuning, no bend, no delay, no attack,
// a one-second decay, no saturation, no bit reduction), rendered the way the processor does:
// into a cleared stereo buffer, block by block.
struct VoiceRig
{
    explicit VoiceRig (int slotIndex = 0, int blockSize = 512)
        : index (slotIndex), block (blockSize)
    {
        const auto id = [slotIndex] (const char* leaf)
        { return cv::vokra::paramId (slotIndex, leaf); };
        values.set (id ("vol"), 1.0f);
        values.set (id ("mute"), 0.0f);
        values.set (id ("tune"), 0.0f);
        values.set (id ("dly"), 0.0f);
        values.set (id ("atk"), 0.0f);
        values.set (id ("decay"), 1.0f);
        values.set (id ("sat"), 0.0f);
        values.set (id ("bits"), 0.0f);
        values.set (id ("bend_up"), 0.0f);
        values.set (id ("bend_down"), 0.0f);
        values.set (id ("btime"), 0.0f);
        values.set (cv::vokra::paramId (3, "bp_freq"), 1000.0f);
        values.set (cv::vokra::paramId (3, "bp_width"), 1.0f);
        values.set ("bits_enable", 0.0f);
        slot.prepare (kRate, blockSize, slotIndex);
        slot.bindParameters (values.lookup(), slotIndex);
    }

    void set (const char* leaf, float value)
    {
        values.set (cv::vokra::paramId (index, leaf), value);
    }

    juce::AudioBuffer<float> render (int numSamples, double masterPitch = 0.0, bool audible = true,
                                     bool melodic = false, int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();
        for (int start = 0; start < numSamples; start += block)
            slot.process (out, start, std::min (block, numSamples - start), masterPitch, audible,
                          melodic);
        return out;
    }

    int index, block;
    ParameterValues values;
    cv::vokra::Slot slot;
};

} // namespace vokra_test
