#pragma once

#include "editor/ParameterGesture.h"
#include "editor/ParameterWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace cv::vokra
{

// The randomization intensity as a large percentage, 1 to 100: dragged up and down (Shift for
// fine steps), turned with the wheel or the arrow keys, double-clicked back to its default; read
// by screen readers as a slider. The value keeps its fraction between whole-number writes, so
// slow drags and small wheel steps add up.
// Message thread only; parameter changes from any thread are handed to it asynchronously.
class IntensityDragger : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr double kMinValue = 1.0;
    static constexpr double kMaxValue = 100.0;
    static constexpr double kDragPerPixel = 0.5;
    static constexpr double kFineDragPerPixel = 0.08;
    static constexpr double kWheelScale = 10.0;
    static constexpr double kFineWheelFactor = 0.1;
    static constexpr double kKeyBigStep = 10.0;

    IntensityDragger();
    ~IntensityDragger() override;

    // Binds to a parameter of the tree and shows its value.
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    double getValue() const { return value; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void setValueFromUser (double newValue);
    void followParameter();
    void postFollowParameter();
    double parameterValue() const;

    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String parameterID;
    double value = 50.0;
    double dragStartValue = 50.0;
    float dragStartY = 0.0f;
    bool hovered = false;
    ParameterGesture dragGesture;

    // Made here on the message thread; other threads only copy it.
    const juce::Component::SafePointer<IntensityDragger> self { this };
    std::atomic<bool> followPending { false };
    // Last, so it stops the calls from other threads before anything they use goes.
    std::unique_ptr<ParameterWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntensityDragger)
};

} // namespace cv::vokra
