/*
 * Paints a family of icon buttons from paths and rectangles alone. Each paintButton first calls
 * paintPill, which fills the bounds with the theme accent and returns the pill rectangle; the
 * accent is darkened slightly when the button is hovered or pressed. The glyph is then drawn
 * inside glyphBox, or centred on the pill, in the colour from glyphColour. drawDiskette and
 * drawExport are static and take any area, so SaveOverButton can draw the disk at a smaller size.
 * CogwheelButton sends popup-menu clicks to onMenu instead of the normal click handling.
 */
#include "editor/IconButtons.h"

#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{
namespace
{
// Divisors above 1 darken the accent, so a pressed button is darker than a hovered one.
constexpr float kPressedDivisor = 1.07f;
constexpr float kHoveredDivisor = 1.03f;
constexpr float kDisabledGlyphAlpha = 0.3f;
constexpr float kIdleGlyphAlpha = 0.85f;
constexpr float kGlyphInset = 0.3f;

juce::Colour darkened (juce::Colour colour, float divisor)
{
    // Each colour channel is divided and rounded, and alpha is kept: 200 / 1.07 is about 186.9,
    // which becomes 187.
    const auto channel = [divisor] (juce::uint8 c)
    { return static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (c / divisor))); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()),
                         channel (colour.getBlue()), colour.getAlpha());
}

juce::Rectangle<float> centredSquare (juce::Rectangle<float> area, float side)
{
    // The square may overhang the area when side is larger than the area's shorter side.
    return juce::Rectangle<float> (side, side).withCentre (area.getCentre());
}

juce::Rectangle<float> centredSquare (juce::Rectangle<float> area)
{
    return centredSquare (area, juce::jmin (area.getWidth(), area.getHeight()));
}

// Clockwise from twelve o'clock, as the framework's arcs measure angles.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angleFromRight)
{
    // The added quarter turn moves angle zero from twelve o'clock to three o'clock, so that tooth
    // 0 points right and angles grow clockwise on screen.
    return centre.getPointOnCircumference (radius,
                                           angleFromRight + juce::MathConstants<float>::halfPi);
}

juce::Path cogwheel (juce::Point<float> centre, float outerRadius)
{
    constexpr int kTeeth = 8;
    // Widths are in radians. The tip (0.22) is narrower than the root (0.41), so the teeth taper.
    constexpr float kTipWidth = 0.22f;
    constexpr float kRootWidth = 0.41f;
    constexpr float kBodyShare = 0.78f;
    constexpr float kHoleShare = 0.5f;
    const auto bodyRadius = kBodyShare * outerRadius;
    // With eight teeth the step is a quarter pi, about 0.785 rad.
    const auto step = juce::MathConstants<float>::twoPi / kTeeth;

    juce::Path path;
    for (int tooth = 0; tooth < kTeeth; ++tooth)
    {
        const auto angle = static_cast<float> (tooth) * step;
        const auto rootStart = pointOnCircle (centre, bodyRadius, angle - kRootWidth / 2.0f);
        // Only the first tooth opens the outline; every later one continues from where the
        // previous arc ended.
        if (tooth == 0)
            path.startNewSubPath (rootStart);
        else
            path.lineTo (rootStart);
        path.lineTo (pointOnCircle (centre, outerRadius, angle - kTipWidth / 2.0f));
        path.lineTo (pointOnCircle (centre, outerRadius, angle + kTipWidth / 2.0f));
        path.lineTo (pointOnCircle (centre, bodyRadius, angle + kRootWidth / 2.0f));
        // Along the body to the next tooth.
        const auto arcStart = angle + kRootWidth / 2.0f + juce::MathConstants<float>::halfPi;
        path.addCentredArc (centre.x, centre.y, bodyRadius, bodyRadius, 0.0f, arcStart,
                            arcStart + step - kRootWidth, false);
    }
    // Closes the last arc back to the first tooth's root.
    path.closeSubPath();
    path.addEllipse (
        juce::Rectangle<float> (2.0f * kHoleShare * outerRadius, 2.0f * kHoleShare * outerRadius)
            .withCentre (centre));
    // Even-odd filling makes the centre hole a cutout whichever way the ellipse winds.
    path.setUsingNonZeroWinding (false);
    return path;
}
} // namespace

namespace iconbtn
{
void paintPill (juce::Graphics& g, juce::Component& button, juce::Rectangle<float>& bounds,
                bool highlighted, bool down)
{
    // Inset by half a pixel so the one-pixel outline lies wholly inside the component. A corner
    // radius of half the shorter side gives round ends.
    bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;

    auto fill = themeAccent (button);
    // Pressed wins over hovered.
    if (down)
        fill = darkened (fill, kPressedDivisor);
    else if (highlighted)
        fill = darkened (fill, kHoveredDivisor);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, corner);

    g.setColour (themeInk (button).withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.drawRoundedRectangle (bounds, corner, 1.0f);
}

juce::Colour glyphColour (juce::Component& button, bool highlighted)
{
    const auto ink = themeInk (button);
    // Checked first, so a disabled button stays faded even while hovered.
    if (! button.isEnabled())
        return ink.withAlpha (kDisabledGlyphAlpha);
    if (highlighted)
        return ink.withAlpha (1.0f);
    return ink.withAlpha (kIdleGlyphAlpha);
}

juce::Rectangle<float> glyphBox (juce::Rectangle<float> pill)
{
    // Example: a 30 px high pill is inset 9 px on every side, leaving a 12 px high box.
    return pill.reduced (kGlyphInset * pill.getHeight());
}
} // namespace iconbtn

void DisketteButton::drawDiskette (juce::Graphics& g, juce::Rectangle<float> area,
                                   juce::Colour glyph, juce::Colour cutout)
{
    // All measures below are fractions of the square's side s. The body is the square with its
    // top-right corner cut off at 0.26 s.
    const auto square = centredSquare (area);
    const auto s = square.getWidth();
    const auto x = square.getX();
    const auto y = square.getY();
    constexpr float kCornerCut = 0.26f;
    constexpr float kShutterX = 0.16f, kShutterW = 0.42f, kShutterH = 0.3f;

    juce::Path body;
    body.startNewSubPath (x, y);
    body.lineTo (x + (1.0f - kCornerCut) * s, y);
    body.lineTo (x + s, y + kCornerCut * s);
    body.lineTo (x + s, y + s);
    body.lineTo (x, y + s);
    body.closeSubPath();
    g.setColour (glyph);
    g.fillPath (body);

    // The cutout colour knocks out the shutter at the top and the label area lower down.
    g.setColour (cutout);
    g.fillRect (x + kShutterX * s, y, kShutterW * s, kShutterH * s);
    g.fillRect (x + 0.18f * s, y + 0.54f * s, 0.64f * s, 0.34f * s);

    // A slot of the glyph colour is drawn inside the shutter cutout.
    g.setColour (glyph);
    g.fillRect (x + kShutterX * s + 0.62f * kShutterW * s, y + 0.18f * kShutterH * s,
                0.16f * kShutterW * s, 0.62f * kShutterH * s);
}

void DisketteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);
    drawDiskette (g, iconbtn::glyphBox (pill), iconbtn::glyphColour (*this, highlighted),
                  themeAccent (*this));
}

void SaveOverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);
    const auto box = iconbtn::glyphBox (pill);
    const auto glyph = iconbtn::glyphColour (*this, highlighted);
    const auto accent = themeAccent (*this);

    // The disk shrinks to 0.86 of the box to leave room for the badge at its lower right.
    const auto disk = centredSquare (box, 0.86f * juce::jmin (box.getWidth(), box.getHeight()));
    DisketteButton::drawDiskette (g, disk, glyph, accent);

    const auto side = disk.getWidth();
    const auto r = 0.3f * side;
    // The badge is centred 0.105 of the side in from the disk's bottom-right corner with a radius
    // of 0.3 side, so it overhangs the disk. Its accent fill separates the arrow from the disk.
    const auto centre = disk.getBottomRight() - juce::Point<float> (0.105f * side, 0.105f * side);
    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));

    // A circular arrow with its gap at the top and its head at the lower right.
    const auto a = 0.58f * r;
    juce::Path arc;
    // Runs from 45 to 315 degrees clockwise from twelve o'clock, which leaves a 90-degree gap at
    // the top.
    arc.addCentredArc (centre.x, centre.y, a, a, 0.0f, juce::degreesToRadians (45.0f),
                       juce::degreesToRadians (315.0f), true);
    g.setColour (glyph);
    g.strokePath (arc, juce::PathStrokeType (0.34f * r, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));

    // 0.707 is cos 45 degrees, so the head sits on the arc at its lower-right point.
    const auto tip = centre + juce::Point<float> (0.707f * a, 0.707f * a);
    juce::Path head;
    head.addTriangle (tip.x, tip.y - 0.45f * r, tip.x, tip.y + 0.25f * r, tip.x + 0.55f * r,
                      tip.y - 0.1f * r);
    g.fillPath (head);
}

void ExportButton::drawExport (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour glyph)
{
    const auto square = centredSquare (area);
    const auto s = square.getWidth();
    // Maps fractions of the square to points, so (0.5, 0.04) is near the top centre.
    const auto at = [&square, s] (float fx, float fy)
    { return square.getTopLeft() + juce::Point<float> (fx * s, fy * s); };
    const auto lineWidth = 0.12f * s;

    juce::Path tray;
    // An open-topped tray from 0.46 to 0.94 of the height; the arrow's shaft rises from inside it
    // to 0.04.
    tray.startNewSubPath (at (0.1f, 0.46f));
    tray.lineTo (at (0.1f, 0.94f));
    tray.lineTo (at (0.9f, 0.94f));
    tray.lineTo (at (0.9f, 0.46f));

    juce::Path arrow;
    arrow.startNewSubPath (at (0.5f, 0.6f));
    arrow.lineTo (at (0.5f, 0.04f));
    arrow.startNewSubPath (at (0.5f - 0.22f, 0.26f));
    arrow.lineTo (at (0.5f, 0.04f));
    arrow.lineTo (at (0.5f + 0.22f, 0.26f));

    g.setColour (glyph);
    // Mitered joins and square caps give the tray sharp corners; the arrow is stroked with round
    // ends.
    g.strokePath (tray, juce::PathStrokeType (lineWidth, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::square));
    g.strokePath (arrow, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

void ExportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);
    drawExport (g, iconbtn::glyphBox (pill), iconbtn::glyphColour (*this, highlighted));
}

void ChevronButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);

    const auto dir = static_cast<float> (direction);
    // Example: a 30 px high pill gives d = 7.8, so the arms span 15.6 px in height and 7.8 px in
    // width. dir flips the apex side, and the whole shape shifts 0.12 d toward it.
    const auto d = 0.26f * pill.getHeight();
    const auto cx = pill.getCentreX() + 0.12f * d * dir;
    const auto cy = pill.getCentreY();
    juce::Path chevron;
    chevron.startNewSubPath (cx - dir * d / 2.0f, cy - d);
    chevron.lineTo (cx + dir * d / 2.0f, cy);
    chevron.lineTo (cx - dir * d / 2.0f, cy + d);

    g.setColour (iconbtn::glyphColour (*this, highlighted));
    g.strokePath (chevron,
                  juce::PathStrokeType (juce::jmax (0.28f * d, 1.6f), juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded));
}

void CogwheelButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, *this, pill, highlighted, down);

    // Example: a 30 x 30 pill gives (30 - 13.8) / 2 = 8.1 px as the outer radius.
    const auto radius =
        (juce::jmin (pill.getWidth(), pill.getHeight()) - 0.46f * pill.getHeight()) / 2.0f;
    g.setColour (iconbtn::glyphColour (*this, highlighted));
    g.fillPath (cogwheel (pill.getCentre(), radius));
}

void CogwheelButton::mouseDown (const juce::MouseEvent& e)
{
    // Popup clicks skip the button's own press, so the button never goes down or clicks. onMenu
    // runs on press, and nothing happens if it is empty.
    if (! e.mods.isPopupMenu())
        juce::Button::mouseDown (e);
    else if (onMenu)
        onMenu();
}

void CogwheelButton::mouseUp (const juce::MouseEvent& e)
{
    // Skipped for popup clicks as well, so that releasing the mouse fires no click.
    if (! e.mods.isPopupMenu())
        juce::Button::mouseUp (e);
}

} // namespace cv::vokra
