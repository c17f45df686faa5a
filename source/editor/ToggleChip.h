#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cv::vokra
{

// A labelled on/off switch bound to a switch parameter; drawn by the look and feel's buttons.
// Message thread only.
class ToggleChip : public juce::Component
{
public:
    ToggleChip (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                const juce::String& label, const juce::String& tooltip, juce::Colour offColour,
                juce::Colour onColour);
    ~ToggleChip() override;

    void resized() override;

    juce::TextButton& getButton() { return button; }

private:
    juce::TextButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleChip)
};

} // namespace cv::vokra
