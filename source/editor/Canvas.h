#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// The fixed 1400 x 1036 design surface that every panel of the editor sits on; the editor scales
// it to the window. Paints the theme background, its grain, the hairlines, the product mark and
// the maker's name. Message thread only.
class Canvas : public juce::Component
{
public:
    static constexpr int kWidth = 1400;
    static constexpr int kHeight = 1036;
    static constexpr float kMarkFontHeight = 56.0f;
    static constexpr float kMarkRightMargin = 24.0f;

    Canvas();

    void paint (juce::Graphics& g) override;

    // The product mark's width in design units; the logo button covers the mark.
    static float productMarkWidth();

private:
    void paintHairlines (juce::Graphics& g, juce::Colour ink);
    void paintProductMark (juce::Graphics& g, juce::Colour ink, float markWidth);
    void paintMakerLine (juce::Graphics& g, juce::Colour colour, float markWidth);

    // The accent under the texture, composed once per size and colour: filling a million
    // pixels with a tiled, blended texture on every paint costs most of a frame.
    const juce::Image& backgroundFor (juce::Colour accent);

    juce::Image texture;
    juce::Image background;
    juce::Colour backgroundAccent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};

} // namespace cv::vokra
