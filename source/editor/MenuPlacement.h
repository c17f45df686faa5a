#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// A right-click menu opens where the click was: at the event's own point on the screen, which
// takes in the canvas's scale and every transform between, rather than beside the clicked
// component (a card is taller than most screens' reach from the click). Message thread only.
inline juce::PopupMenu::Options menuAtClick (const juce::MouseEvent& e)
{
    return juce::PopupMenu::Options().withTargetScreenArea (
        juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition()));
}

} // namespace cv::vokra
