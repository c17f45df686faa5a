/*
 * Builds accessibility handlers that present a panel as a group whose title and description come
 * from callbacks, plus an action set pairing a press with a popup menu.
 */
#include "editor/DescribedGroup.h"

namespace cv::vokra
{

DescribedGroup::DescribedGroup (juce::Component& panel, std::function<juce::String()> t,
                                std::function<juce::String()> d, juce::AccessibilityActions offered)
    : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group, std::move (offered)),
      title (std::move (t)), description (std::move (d))
{
}

juce::AccessibilityActions pressAndMenu (juce::Component& component, std::function<void()> press,
                                         std::function<juce::PopupMenu()> menu)
{
    // The menu lambda holds a reference to the component, which must outlive the actions; the menu
    // is rebuilt on every request.
    return juce::AccessibilityActions()
        .addAction (juce::AccessibilityActionType::press, std::move (press))
        .addAction (juce::AccessibilityActionType::showMenu,
                    [&component, menu = std::move (menu)] {
                        menu().showMenuAsync (
                            juce::PopupMenu::Options().withTargetComponent (&component));
                    });
}

} // namespace cv::vokra
