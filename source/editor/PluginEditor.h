#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cv::vokra
{

class VokraProcessor;

// The plug-in window. Message thread only; exists while the host shows it.
class VokraEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kInitialWidth = 1092;
    static constexpr int kInitialHeight = 808;

    explicit VokraEditor (VokraProcessor& processor);
    ~VokraEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VokraProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraEditor)
};

} // namespace cv::vokra
