/*
 * Paints a label as a rounded pill filled with the theme accent tinted slightly toward its ink,
 * with a faint outline and upper-cased text shortened by fitted to fit, and forwards each mouse
 * press to onClick.
 */
#include "editor/PillLabel.h"

#include "editor/UpperCase.h"
#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{

void PillLabel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = bounds.getHeight() / 2.0f;
    const auto accent = themeAccent (*this);
    const auto ink = inkFor (accent);

    g.setColour (accent.interpolatedWith (ink, kInkShare));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    g.setColour (ink);
    const auto face = VokraLookAndFeel::inter (kFontHeight, true);
    g.setFont (face);
    // Leaves the corner radius free in all, half of it beside each rounded end.
    const auto text =
        fitted (upperCased (getText()), face, static_cast<float> (getWidth()) - corner);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

juce::String PillLabel::fitted (const juce::String& text, const juce::Font& font, float width)
{
    // Text that fits, or that lacks the mark, comes back whole.
    if (font.getStringWidthFloat (text) <= width || ! text.endsWith (kKeptMark))
        return text;
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto tail = ellipsis + kKeptMark;
    auto name = text.dropLastCharacters (juce::String (kKeptMark).length()).trimEnd();
    // Drops one character at a time until the name, an ellipsis and the mark fit: "KICK LOOP *"
    // might become "KICK LO… *". If nothing fits, only the ellipsis and the mark remain.
    while (name.isNotEmpty() && font.getStringWidthFloat (name + tail) > width)
        name = name.dropLastCharacters (1);
    return name.trimEnd() + tail;
}

void PillLabel::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

} // namespace cv::vokra
