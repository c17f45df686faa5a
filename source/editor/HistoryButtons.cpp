/*
 * Draws an undo or redo glyph on the shared icon pill. paintPill fills the background and returns
 * its rectangle, and glyphBox insets that rectangle. A half-circle arc is then stroked with a
 * two-stroke arrowhead at its left end. A negative direction names the button Undo and draws it as
 * is; a positive one names it Redo and mirrors the drawing.
 */
#include "editor/HistoryButtons.h"

#include "editor/IconButtons.h"

namespace cv::vokra
{

HistoryButton::HistoryButton (int d) : juce::Button (d < 0 ? "Undo" : "Redo"), direction (d) {}

void HistoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);
    const auto box = iconbtn::glyphBox (pill);

    // Drawn as undo, mirrored for redo: an arch from the right over the top, ending in an
    // arrowhead that points down on the left.
    const auto radius = 0.38f * box.getHeight();
    // The arch lies above its centre, so the centre is lowered a tenth of the box to keep the
    // glyph nearer the middle.
    const auto centre = box.getCentre().translated (0.0f, 0.1f * box.getHeight());
    juce::Path hook;
    // Angles run clockwise from twelve o'clock, so this goes from three o'clock back over the top
    // to nine o'clock, ending at the arrow's tip.
    hook.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                        juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi,
                        true);
    const auto tip = juce::Point<float> (centre.x - radius, centre.y);
    const auto head = 0.45f * radius;
    juce::Path arrow;
    // Each leg goes 0.45 radius up and out from the tip at 45 degrees, so the two form a V that
    // points down.
    arrow.startNewSubPath (tip.translated (-head, -head));
    arrow.lineTo (tip);
    arrow.lineTo (tip.translated (head, -head));
    hook.addPath (arrow);
    if (direction > 0)
        hook.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, centre.x, centre.y));

    g.setColour (iconbtn::glyphColour (*this, highlighted));
    // At least 1.6 px wide so small buttons keep a visible line.
    g.strokePath (hook, juce::PathStrokeType (juce::jmax (0.12f * box.getHeight(), 1.6f),
                                              juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

} // namespace cv::vokra
