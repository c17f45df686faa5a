#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// The ring around the control that has the keyboard focus, so that Tab shows where it went:
// the theme's ink outside, its colour inside, visible on any background. A child of the window
// it marks, drawn over everything and deaf to the mouse; it follows the focus as it moves and
// hides when the focus leaves the window. (The framework's own outline is a window of its own,
// black without a compositor.) Message thread only.
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    static constexpr int kGap = 3;
    static constexpr float kThickness = 2.0f;

    explicit FocusRing (juce::Component& window);
    ~FocusRing() override;

    void paint (juce::Graphics& g) override;
    // Places the ring around the focused control, or hides it.
    void follow (juce::Component* focused);

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

} // namespace cv::vokra
