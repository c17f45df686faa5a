#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// The pill that holds the randomize buttons: a red cap at each end and equal segments between
// them, separated by hairlines. It lays out components it does not own. Message thread only.
class RndSegmentGroup : public juce::Component
{
public:
    static constexpr int kEndWidth = 64;
    static constexpr juce::uint32 kEndColour = 0xfff49a9a;
    static constexpr float kDividerInset = 4.5f;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component* leftEnd = nullptr;
    juce::Array<juce::Component*> segments;
    juce::Component* rightEnd = nullptr;
};

} // namespace cv::vokra
