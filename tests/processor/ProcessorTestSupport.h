#pragma once

#include "processor/PluginProcessor.h"
#include "TestSupport.h"

namespace cv::vokra
{
// Stages what the background worker would otherwise have to be caught doing.
struct ProcessorProbe
{
    static ScanStatus& scanStatus (VokraProcessor& processor, int slot)
    {
        return processor.library().scanStatus[static_cast<size_t> (slot)];
    }
    // As if the loader had installed another sample.
    static void countSampleChange (VokraProcessor& processor)
    {
        ++processor.library().sampleChangeCount;
    }
};
} // namespace cv::vokra

namespace vokra_test
{

// Waits until the loader is idle and every completion it posted has run on the message thread.
inline bool settle (cv::vokra::VokraProcessor& processor, int timeoutMs = 20000)
{
    int quietRounds = 0;
    return runMessagesUntil (
        [&]
        {
            quietRounds = ! processor.library().hasBackgroundWork() ? quietRounds + 1 : 0;
            return quietRounds >= 3;
        },
        timeoutMs);
}

inline void setParameter (cv::vokra::VokraProcessor& processor, const juce::String& id,
                          float plainValue)
{
    auto* parameter = processor.parameterTree().getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The raw "global_tag" value of a sample type.
inline float tagValue (cv::vokra::tags::TagChoice tag)
{
    return static_cast<float> (tag);
}

inline float rawValue (cv::vokra::VokraProcessor& processor, const juce::String& id)
{
    return processor.parameterTree().getRawParameterValue (id)->load();
}

// A finished note of the given pitch class, loud enough to be found by any analysis.
inline std::function<float (int, int)> decayingSine (double frequency, double sampleRate)
{
    return [=] (int, int i)
    {
        const double t = i / sampleRate;
        return static_cast<float> (0.8 * std::exp (-3.0 * t) *
                                   std::sin (juce::MathConstants<double>::twoPi * frequency * t));
    };
}

} // namespace vokra_test
