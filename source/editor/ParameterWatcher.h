#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace cv::vokra
{

// Reports changes of some parameters on whichever thread makes them (the audio thread during
// automation included). Unlike the parameter tree's listeners it may be destroyed while another
// thread changes those parameters: it listens on the parameters themselves, whose listener lists
// are locked, so once the destructor returns no call is running and none will come.
// Built and destroyed on the message thread; onChange must only touch what outlives the watcher
// and must not block.
class ParameterWatcher : private juce::AudioProcessorParameter::Listener
{
public:
    // Identifiers the tree does not hold are skipped.
    ParameterWatcher (juce::AudioProcessorValueTreeState& state, const juce::StringArray& ids,
                      std::function<void()> onChange);
    ~ParameterWatcher() override;

private:
    struct Watched
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        std::atomic<float> lastValue { 0.0f };
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    std::function<void()> onChange;
    // Indexed by the parameter's index in its processor; null where not watched.
    std::vector<std::unique_ptr<Watched>> byIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWatcher)
};

} // namespace cv::vokra
