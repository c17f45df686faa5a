#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cv::vokra
{

// What a screen reader hears of a panel that is no single control: a title and a description,
// asked for each time they are read, and the actions the panel offers. Message thread only.
class DescribedGroup final : public juce::AccessibilityHandler
{
public:
    DescribedGroup (juce::Component& panel, std::function<juce::String()> title,
                    std::function<juce::String()> description,
                    juce::AccessibilityActions offered = {});

    juce::String getTitle() const override { return title(); }
    juce::String getDescription() const override { return description(); }

private:
    std::function<juce::String()> title, description;
};

// Pressing runs `press`; the menu action shows `menu()` beside `component`, as a right-click
// does.
juce::AccessibilityActions pressAndMenu (juce::Component& component, std::function<void()> press,
                                         std::function<juce::PopupMenu()> menu);

} // namespace cv::vokra
