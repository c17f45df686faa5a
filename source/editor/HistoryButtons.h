#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// Undo (direction -1) or redo (+1): a hooked arrow on the theme pill, like the preset bar's
// icons. Message thread only.
class HistoryButton : public juce::Button
{
public:
    explicit HistoryButton (int direction);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    int direction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButton)
};

} // namespace cv::vokra
