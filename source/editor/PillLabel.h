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

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void()> onClick;
};

} // namespace cv::vokra
