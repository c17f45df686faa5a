#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

namespace iconbtn
{
// Draws the accent pill behind an icon (darker when pressed or hovered, with a faint outline)
// and returns the pill's rectangle through bounds.
void paintPill (juce::Graphics& g, juce::Component& button, juce::Rectangle<float>& bounds,
                bool highlighted, bool down);

// The glyph colour: the theme ink, faded when disabled and full only while hovered.
juce::Colour glyphColour (juce::Component& button, bool highlighted);

// The glyph box inside a pill: the pill inset by 0.3 of its height on every side.
juce::Rectangle<float> glyphBox (juce::Rectangle<float> pill);
} // namespace iconbtn

// Icon buttons drawn entirely in code on the theme pill. They own no state beyond the button's;
// message thread only.

// Save: a floppy disk.
class DisketteButton : public juce::Button
{
public:
    DisketteButton() : juce::Button ("Save") {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // A disk filling the square `area`, the windows knocked out in `cutout`.
    static void drawDiskette (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour glyph,
                              juce::Colour cutout);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisketteButton)
};

// Save over the current preset: the disk with a circular-arrow badge.
class SaveOverButton : public juce::Button
{
public:
    SaveOverButton() : juce::Button ("Save over") {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveOverButton)
};

// Export: an open tray with an upward arrow.
class ExportButton : public juce::Button
{
public:
    ExportButton() : juce::Button ("Export") {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // The glyph inside the square centred in `area`.
    static void drawExport (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour glyph);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButton)
};

// Previous / next: a chevron pointing in `direction` (+1 right, -1 left).
class ChevronButton : public juce::Button
{
public:
    explicit ChevronButton (int pointing) : juce::Button ("Chevron"), direction (pointing) {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    int direction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChevronButton)
};

// Options: an eight-toothed cogwheel.
class CogwheelButton : public juce::Button
{
public:
    CogwheelButton() : juce::Button ("Options") {}

    // A right-click opens this instead of clicking.
    std::function<void()> onMenu;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CogwheelButton)
};

} // namespace cv::vokra
