#include "engine/MultibandBus.h"

namespace cv::vokra
{
namespace
{
constexpr int kMinBlock = 16;
constexpr float kMinCrossoverHz = 20.0f, kMaxCrossoverHz = 20000.0f;
// Keeps the cutoffs below Nyquist at rates under 40.8 kHz, where 20 kHz would be unstable.
constexpr double kMaxCutoffPerRate = 0.49;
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

void MultibandBus::Cascade::prepare (const juce::dsp::ProcessSpec& spec,
                                     juce::dsp::StateVariableTPTFilterType type)
{
    for (auto& stage : stages)
    {
        stage.prepare (spec);
        stage.setType (type);
        stage.reset ();
    }
}

void MultibandBus::Cascade::reset ()
{
    for (auto& stage : stages)
        stage.reset ();
}

void MultibandBus::Cascade::setCutoff (float hz)
{
    for (auto& stage : stages)
        if (stage.getCutoffFrequency () != hz)
            stage.setCutoffFrequency (hz);
}

void MultibandBus::Cascade::process (juce::dsp::AudioBlock<float>& block, int numStages)
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    for (int i = 0; i < numStages; ++i)
        stages[static_cast<size_t> (i)].process (context);
}

void MultibandBus::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec{ newSampleRate,
                                       static_cast<juce::uint32> (std::max (blockSize, kMinBlock)),
                                       2 };
    using Type = juce::dsp::StateVariableTPTFilterType;
    for (auto& filters : slots)
    {
        filters.lowLowpass.prepare (spec, Type::lowpass);
        filters.midHighpass.prepare (spec, Type::highpass);
        filters.midLowpass.prepare (spec, Type::lowpass);
        filters.highHighpass.prepare (spec, Type::highpass);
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
    return juce::jlimit (kMinCrossoverHz, maxHz, hz);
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

    const auto numChannels = static_cast<size_t> (std::min (2, buffer.getNumChannels ()));
    // The block takes write pointers, which marks the buffer as not clear: filter tails ring on.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers (), numChannels,
                                        static_cast<size_t> (numSamples));
    auto& filters = slots[static_cast<size_t> (slot)];

    switch (band)
    {
    case Band::LOW:
        filters.lowLowpass.setCutoff (lo);
        filters.lowLowpass.process (block, stages);
        break;
    case Band::MID:
        filters.midHighpass.setCutoff (lo);
        filters.midLowpass.setCutoff (hi);
        filters.midHighpass.process (block, stages);
        filters.midLowpass.process (block, stages);
        break;
    case Band::HIGH:
        filters.highHighpass.setCutoff (hi);
        filters.highHighpass.process (block, stages);
        break;
    case Band::OTHER:
        break;
    }
}

} // namespace cv::vokra
