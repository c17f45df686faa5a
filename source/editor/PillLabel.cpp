#include "editor/PillLabel.h"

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
    g.setFont (VokraLookAndFeel::inter (kFontHeight, true));
    g.drawText (getText().toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}

void PillLabel::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

} // namespace cv::vokra
