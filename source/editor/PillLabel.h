#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cv::vokra
{

// A label drawn as a tinted pill in upper case that reports clicks. Message thread only.
class PillLabel : public juce::Label
{
public:
    static constexpr float kInkShare = 0.08f;
    static constexpr float kFontHeight = 23.0f;

    // A text ending in this mark keeps it when it is too long for the pill: the rest is cut.
    static constexpr const char* kKeptMark = " *";

    // What the pill shows of text in width: all of it, or the start with an ellipsis and the mark.
    static juce::String fitted (const juce::String& text, const juce::Font& font, float width);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void()> onClick;
};

} // namespace cv::vokra
