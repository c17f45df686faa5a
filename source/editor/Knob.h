#pragma once

#include "editor/SlotHue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cv::vokra
{

// A knob's value text: three significant places, thousands as "k" ("0.50", "12.3", "440",
// "1.5k", "12k", "-3.00"), and "0.0" for anything closer to zero than 1e-9.
juce::String formatValueText (double value);

// The labelled value slider of every continuous parameter: a caption, a horizontal track and
// the value text, which is dragged up and down to change the value. Message thread only.
class Knob : public juce::Component
{
public:
    // Lies over the value text and turns vertical drags into value changes: 180 px cover the
    // whole range, a quarter of that with Shift held; a double-click restores the default.
    class ValueDragZone : public juce::Component
    {
    public:
        static constexpr double kFullRangeDragPixels = 180.0;
        static constexpr double kFineDragFactor = 0.25;

        ValueDragZone (juce::Slider& slider, std::function<double()> defaultValue);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

    private:
        juce::Slider* slider;
        std::function<double()> defaultValue;
        double startValue = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueDragZone)
    };

    // The slider of a knob: focused, the arrow keys move it a hundredth of its track, a
    // thousandth with Shift, never less than the parameter's own step.
    class KeySlider : public juce::Slider
    {
    public:
        static constexpr double kKeyShare = 0.01;
        static constexpr double kFineKeyShare = 0.001;

        bool keyPressed (const juce::KeyPress& key) override;
    };

    static constexpr int kCaptionWidth = 58;
    static constexpr int kCaptionGap = 8;
    static constexpr int kValueTextWidth = 58;
    static constexpr int kValueTextHeight = 26;

    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
          const juce::String& label, const SlotHue& hue, const juce::String& tooltip,
          juce::Colour background);
    ~Knob() override;

    void resized() override;

    const juce::String& getParamId() const { return paramId; }
    juce::Slider& getSlider() { return slider; }
    juce::Label& getCaption() { return caption; }
    ValueDragZone& getValueZone() { return valueZone; }
    double getDefaultValue() const { return defaultValue; }

private:
    juce::String paramId;
    KeySlider slider;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    double defaultValue = 0.0;
    ValueDragZone valueZone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace cv::vokra
