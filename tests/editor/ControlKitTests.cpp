/*
 * Checks the editor's small controls one at a time: slot colours, knob value text, knob layout and
 * mouse handling, the master effects panel, the randomize segment row, the lockable randomize
 * button, icon button painting and the pill label. Tests that use parameters build their own
 * VokraProcessor, so the tree starts at its defaults. Mouse input is sent by calling the
 * component's mouse handlers directly or through the shared click helper, so no window is opened.
 * The layout tests list expected bounds for several sizes, including sizes too small to fit, to
 * pin down where parts shrink to zero or run off the edge.
 */
#include "editor/EditorTestSupport.h"
#include "editor/IconButtons.h"
#include "editor/Knob.h"
#include "editor/LockableRndButton.h"
#include "editor/MasterFxPanel.h"
#include "editor/PillLabel.h"
#include "editor/RndSegmentGroup.h"
#include "editor/SlotHue.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

using vokra_test::click;
using vokra_test::mouseEvent;

// Button states used as the modifiers of synthetic mouse events, so a test can choose a left or a
// right click.
const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys kRight { juce::ModifierKeys::rightButtonModifier };

// Counts host gestures on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The conditional gives a reference to one of the two counters, so one increment counts either
    // a gesture start or a gesture end; a complete gesture leaves both counts equal.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    int begun = 0, ended = 0;
};

// Each slot's card reads as one colour in four shades, and no two cards can be mistaken for each
// other; indices past the last card (and negative ones) take the last card's colours.
TEST (SlotHue, EachCardIsOneHueInFourShadesAndTheCardsAreApart)
{
    // Ordered from light to deep, so index 1 is the base shade and brightness should fall along
    // the array.
    const auto shades = [] (const SlotHue& hue) {
        return std::array<juce::Colour, 4> { hue.light, hue.base, hue.dark, hue.deep };
    };
    const auto hueDistance = [] (juce::Colour a, juce::Colour b)
    {
        // Hue runs round a circle from 0 to 1, so the shorter way round is taken: hues 0.95 and
        // 0.02 differ by 0.93 directly but by 0.07 across the wrap.
        const float d = std::abs (a.getHue() - b.getHue());
        return std::min (d, 1.0f - d);
    };

    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto row = shades (slotHue (slot));
        for (size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_TRUE (row[i].isOpaque());
            // Every shade stays within 0.05 of the base hue, so the four read as one colour.
            EXPECT_LT (hueDistance (row[i], row[1]), 0.05f) << row[i].toDisplayString (true);
            if (i > 0)
            {
                // Each shade must be at least 0.08 darker than the one before it, which keeps the
                // four clearly stepped and in order.
                EXPECT_LT (row[i].getPerceivedBrightness(),
                           row[i - 1].getPerceivedBrightness() - 0.08f);
            }
        }
        // Dark ink stays readable on the pale tint and white on the darkest shade.
        EXPECT_EQ (inkFor (row[0]), juce::Colour (VokraLookAndFeel::kDarkInk));
        EXPECT_EQ (inkFor (row[3]), juce::Colours::white);
        // Comparing each slot only with the earlier slots checks every pair of cards exactly once.
        for (int other = 0; other < slot; ++other)
            EXPECT_GT (hueDistance (slotHue (other).base, row[1]), 0.1f) << other;
    }
    // Indices past the end and negative indices must give exactly the last card's four shades.
    for (const int outside : { kNumSlots, 7, -1 })
        EXPECT_EQ (shades (slotHue (outside)), shades (slotHue (kNumSlots - 1))) << outside;
}

// Up to 1000 the text shows three significant figures (12.345 gives "12.3", 440 gives "440"), and
// small values show two decimals (0.001 gives "0.00"). The figure count follows the value before
// rounding, so 9.999 gives "10.00" and 999.6 gives "1000" rather than "1.0k". From 1000 up the
// value is divided by 1000 and "k" is added (1500 gives "1.5k", 9999 gives "10.0k", 12000 gives
// "12k"). Tiny values of either sign print as "0.0" with no minus sign.
TEST (KnobValueText, ThreeSignificantPlacesAndThousandsAsK)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" },       { 5e-10, "0.0" },    { -5e-10, "0.0" },  { 0.001, "0.00" },
        { 0.5, "0.50" },      { -3.0, "-3.00" },   { 9.999, "10.00" }, { 12.345, "12.3" },
        { 99.99, "100.0" },   { 440.0, "440" },    { 999.6, "1000" },  { 1500.0, "1.5k" },
        { -1500.0, "-1.5k" }, { 9999.0, "10.0k" }, { 12000.0, "12k" }, { 20000.0, "20k" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatValueText (c.value), c.text) << c.value;
}

// The caption is at most 58 wide, followed by an 8-pixel gap, and the slider takes the rest. The
// value zone covers the right-hand 58 pixels of the slider: at width 264 the slider spans 66 to
// 264 and the zone starts at 264 - 58 = 206. At width 100 the slider is only 34 wide, so the zone
// shrinks to fill it. At 62 both are empty at x 62, and at 40 the caption itself is cut to 40.
TEST (Knob, CaptionSliderAndValueZoneShareTheWidth)
{
    vokra::VokraProcessor processor;
    Knob knob (processor.parameterTree(), "master_decay", "dcy", slotHue (0), {},
               juce::Colours::white);
    const struct
    {
        int width;
        juce::Rectangle<int> caption, slider, zone;
    } cases[] = {
        { 264, { 0, 0, 58, 33 }, { 66, 0, 198, 33 }, { 206, 0, 58, 33 } },
        { 100, { 0, 0, 58, 33 }, { 66, 0, 34, 33 }, { 66, 0, 34, 33 } },
        { 62, { 0, 0, 58, 33 }, { 62, 0, 0, 33 }, { 62, 0, 0, 33 } },
        { 40, { 0, 0, 40, 33 }, { 40, 0, 0, 33 }, { 40, 0, 0, 33 } },
    };
    for (const auto& c : cases)
    {
        knob.setSize (c.width, 33);
        EXPECT_EQ (knob.getCaption().getBounds(), c.caption) << c.width;
        EXPECT_EQ (knob.getSlider().getBounds(), c.slider) << c.width;
        EXPECT_EQ (knob.getValueZone().getBounds(), c.zone) << c.width;
    }
    // The caption is shown in capitals whatever case it was given in.
    EXPECT_EQ (knob.getCaption().getText(), "DCY");
}

TEST (Knob, ShowsItsOwnValueTextAndFollowsTheParameter)
{
    vokra::VokraProcessor processor;
    Knob knob (processor.parameterTree(), "master_decay", "DCY", slotHue (0), "tip",
               juce::Colours::white);
    // The slider formats its text with the same rules as formatValueText: 300 gives "300" and 12
    // gives "12.0".
    EXPECT_EQ (knob.getSlider().getTextFromValue (300.0), "300");
    EXPECT_EQ (knob.getSlider().getTextFromValue (12.0), "12.0");
    EXPECT_EQ (knob.getSlider().getTooltip(), "tip");

    auto* parameter = processor.parameterTree().getParameter ("master_decay");
    // A change made on the host's side must reach the slider by the time this call returns,
    // because the test reads the slider straight after it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (150.0f));
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 150.0);

    // Typed text: a number is read, anything without one leaves the value where it is.
    for (const char* text : { " ", "", "abc", "ms" })
        EXPECT_DOUBLE_EQ (knob.getSlider().getValueFromText (text), 150.0) << text;
    // Only text that holds a number changes the value; empty, blank or unit-only text returns the
    // current 150.
    EXPECT_DOUBLE_EQ (knob.getSlider().getValueFromText ("42"), 42.0);
}

// The cases imply a range of -36 to 36 for this parameter. A 180-pixel drag upward covers all 72,
// so 90 pixels covers half (-36 + 36 = 0). With Shift, 180 pixels moves a quarter of the range
// (-36 + 18 = -18). Dragging 400 pixels down stops at the minimum.
TEST (Knob, DraggingTheValueTextCoversTheRangeIn180PixelsOrAQuarterWithShift)
{
    vokra::VokraProcessor processor;
    Knob knob (processor.parameterTree(), "master_pitch", "TUN", slotHue (1), {},
               juce::Colours::white);
    knob.setSize (264, 33);
    auto& zone = knob.getValueZone();
    auto& slider = knob.getSlider();
    const struct
    {
        juce::ModifierKeys mods;
        float dragY;
        double expected;
    } cases[] = {
        { kLeft, -180.0f, 36.0 }, // whole range upward
        { kLeft, -90.0f, 0.0 },   // half of it
        { kLeft, 400.0f, -36.0 }, // clamped at the minimum
        { kLeft.withFlags (juce::ModifierKeys::shiftModifier), -180.0f, -18.0 }, // a quarter
    };
    for (const auto& c : cases)
    {
        // Each case starts from the minimum, so every expected value is measured from the same
        // point.
        slider.setValue (-36.0, juce::sendNotificationSync);
        const juce::Point<float> start { 20.0f, 10.0f };
        zone.mouseDown (mouseEvent (zone, c.mods, start, start));
        zone.mouseDrag (mouseEvent (zone, c.mods, start.translated (0.0f, c.dragY), start));
        // The release carries no buttons, as a real mouse-up would, which ends the drag.
        zone.mouseUp (mouseEvent (zone, c.mods.withoutMouseButtons(),
                                  start.translated (0.0f, c.dragY), start));
        EXPECT_NEAR (slider.getValue(), c.expected, 0.005) << c.dragY;
        // The stored parameter must match the slider too, so a drag reaches the host value as well
        // as the widget.
        EXPECT_NEAR (processor.parameterTree().getRawParameterValue ("master_pitch")->load(),
                     c.expected, 0.005);
    }
}

// A knob bound to a parameter goes back to that parameter's default of 300. A knob whose ID is not
// in the tree falls back to 0 within its own range.
TEST (Knob, DoubleClickOnTheValueTextRestoresTheDefault)
{
    vokra::VokraProcessor processor;
    Knob bound (processor.parameterTree(), "master_decay", "DCY", slotHue (0), {},
                juce::Colours::white);
    Knob unbound (processor.parameterTree(), "no_such_parameter", "X", slotHue (0), {},
                  juce::Colours::white);
    // The unbound knob has no parameter to give it a range, so one is set here, wide enough to
    // hold 5 and 0.
    unbound.getSlider().setRange (-10.0, 10.0);

    bound.getSlider().setValue (42.0, juce::sendNotificationSync);
    unbound.getSlider().setValue (5.0, juce::sendNotificationSync);
    for (auto* knob : { &bound, &unbound })
        knob->getValueZone().mouseDoubleClick (mouseEvent (knob->getValueZone(), kLeft));

    EXPECT_DOUBLE_EQ (bound.getSlider().getValue(), 300.0);
    EXPECT_FLOAT_EQ (processor.parameterTree().getRawParameterValue ("master_decay")->load(),
                     300.0f);
    EXPECT_DOUBLE_EQ (unbound.getSlider().getValue(), 0.0);
}

// The margins are 18 pixels. The chip is 104 by 22 at the right end of the header: 300 - 18 - 104
// = 178. The knob rows are 33 high, 8 apart, and start at y 53 (53 + 33 + 8 = 94). A taller panel
// adds no space between rows. At width 36 the rows are empty and the chip's x goes negative (36 -
// 18 - 104 = -34). At height 120 the rows are cut off at y 105, so the second row keeps 11 pixels
// and the third has none.
TEST (MasterFxPanel, ChipInTheHeaderAndKnobRowsBelowIt)
{
    vokra::VokraProcessor processor;
    MasterFxPanel panel (processor.parameterTree());
    const juce::Rectangle<int> none;
    const struct
    {
        int width, height;
        juce::Rectangle<int> chip, row1, row2, row3;
    } cases[] = {
        { 300,
          216,
          { 178, 16, 104, 22 },
          { 18, 53, 264, 33 },
          { 18, 94, 264, 33 },
          { 18, 135, 264, 33 } },
        { 300,
          300,
          { 178, 16, 104, 22 },
          { 18, 53, 264, 33 },
          { 18, 94, 264, 33 },
          { 18, 135, 264, 33 } },
        { 36, 216, { -34, 16, 104, 22 }, { 18, 53, 0, 33 }, { 18, 94, 0, 33 }, { 18, 135, 0, 33 } },
        { 300,
          120,
          { 178, 16, 104, 22 },
          { 18, 53, 264, 33 },
          { 18, 94, 264, 11 },
          { 18, 105, 264, 0 } },
    };
    for (const auto& c : cases)
    {
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getChip().getBounds(), c.chip) << c.width << "x" << c.height;
        const auto& knobs = panel.getKnobs();
        // This assertion stops the test before the indexing below can run on a shorter array.
        ASSERT_EQ (knobs.size(), 3);
        EXPECT_EQ (knobs[0]->getBounds(), c.row1) << c.width << "x" << c.height;
        EXPECT_EQ (knobs[1]->getBounds(), c.row2) << c.width << "x" << c.height;
        EXPECT_EQ (knobs[2]->getBounds(), c.row3) << c.width << "x" << c.height;
    }
}

// The knobs appear in the order decay, pitch, transient attack. The chip switches "bits_enable" on
// and then off again, one step per click.
TEST (MasterFxPanel, BindsDecayTuningTransientAndBitcrush)
{
    vokra::VokraProcessor processor;
    MasterFxPanel panel (processor.parameterTree());
    const auto& knobs = panel.getKnobs();
    EXPECT_EQ (knobs[0]->getParamId(), "master_decay");
    EXPECT_EQ (knobs[1]->getParamId(), "master_pitch");
    EXPECT_EQ (knobs[2]->getParamId(), "trans_attack");
    EXPECT_EQ (knobs[2]->getSlider().getTooltip(),
               "Transient shaper - adds 'punch' to the new sample.");

    auto& chip = panel.getChip().getButton();
    EXPECT_EQ (chip.getButtonText(), "BITCRUSH");
    click (chip);
    EXPECT_FLOAT_EQ (processor.parameterTree().getRawParameterValue ("bits_enable")->load(), 1.0f);
    click (chip);
    EXPECT_FLOAT_EQ (processor.parameterTree().getRawParameterValue ("bits_enable")->load(), 0.0f);
}

// Each end cap is 64 pixels wide. At width 328 the four segments share 328 - 128 = 200, which is
// 50 each. At 331 the 3 spare pixels all go to the last segment, making it 53. At 100 there is no
// room left, so every segment is empty at x 64.
TEST (RndSegmentGroup, SegmentsShareTheWidthBetweenTwoCapsTheLastTakesTheRest)
{
    juce::Component left, right;
    std::array<juce::Component, 4> parts;
    RndSegmentGroup group;
    group.leftEnd = &left;
    group.rightEnd = &right;
    for (auto& part : parts)
        group.segments.add (&part);

    const struct
    {
        int width;
        std::array<int, 4> xs, widths;
    } cases[] = {
        { 328, { 64, 114, 164, 214 }, { 50, 50, 50, 50 } },
        { 331, { 64, 114, 164, 214 }, { 50, 50, 50, 53 } },
        { 100, { 64, 64, 64, 64 }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        group.setSize (c.width, 34);
        EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (0, 0, 64, 34));
        // The right cap stays against the group's right edge, whatever the width.
        EXPECT_EQ (right.getBounds().getRight(), c.width);
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_EQ (parts[i].getX(), c.xs[i]) << c.width << " segment " << i;
            EXPECT_EQ (parts[i].getWidth(), c.widths[i]) << c.width << " segment " << i;
        }
    }
}

// A randomize button bound to "rnd_lock_bands" that counts its clicks.
struct LockableFixture
{
    // Binds the button to the parameter tree and to the stored value of its lock parameter, and
    // registers the gesture counter on that parameter. The destructor removes the counter in its
    // body, before any member is destroyed.
    LockableFixture()
    {
        button.valueStateTree = &processor.parameterTree();
        button.lockParamId = "rnd_lock_bands";
        button.lockValue = processor.parameterTree().getRawParameterValue ("rnd_lock_bands");
        button.onClick = [this] { ++clicks; };
        button.setBounds (0, 0, 100, 34);
        button.setVisible (true);
        processor.parameterTree().getParameter ("rnd_lock_bands")->addListener (&gestures);
    }
    ~LockableFixture()
    {
        processor.parameterTree().getParameter ("rnd_lock_bands")->removeListener (&gestures);
    }

    // Declared first, so it is built before the button and counter and destroyed after them.
    vokra::VokraProcessor processor;
    LockableRndButton button { "BANDS" };
    GestureCounter gestures;
    int clicks = 0;
};

// A right click flips the lock, wraps the change in exactly one begin/end gesture pair, and never
// calls onClick.
TEST (LockableRndButton, RightClickTogglesTheLockAsOneGestureWithoutFiring)
{
    LockableFixture f;
    click (f.button, kRight);
    EXPECT_TRUE (f.button.isLocked());
    EXPECT_EQ (f.clicks, 0);
    EXPECT_EQ (f.gestures.begun, 1);
    EXPECT_EQ (f.gestures.ended, 1);

    click (f.button, kRight);
    EXPECT_FALSE (f.button.isLocked());
    EXPECT_EQ (f.clicks, 0);
    EXPECT_EQ (f.gestures.begun, 2);
    EXPECT_EQ (f.gestures.ended, 2);
}

// Once a right click has locked the button, a left click no longer calls onClick.
TEST (LockableRndButton, LockedButtonIgnoresLeftClicksUnlockedOneFires)
{
    LockableFixture f;
    click (f.button, kLeft);
    EXPECT_EQ (f.clicks, 1);

    click (f.button, kRight);
    click (f.button, kLeft);
    EXPECT_EQ (f.clicks, 1);
}

// With no lock parameter a right click acts as an ordinary press and calls onClick. With an
// unknown lock ID it neither calls onClick (the count stays 1) nor locks.
TEST (LockableRndButton, WithoutALockParameterRightClickIsAPress)
{
    vokra::VokraProcessor processor;
    int clicks = 0;

    LockableRndButton noLock ("RR");
    noLock.valueStateTree = &processor.parameterTree();
    noLock.onClick = [&clicks] { ++clicks; };
    noLock.setBounds (0, 0, 100, 34);
    noLock.setVisible (true);
    click (noLock, kRight);
    EXPECT_EQ (clicks, 1);

    // A lock parameter the state does not hold is ignored and never locks.
    LockableRndButton unknown ("X");
    unknown.valueStateTree = &processor.parameterTree();
    unknown.lockParamId = "rnd_lock_nothing";
    unknown.onClick = [&clicks] { ++clicks; };
    unknown.setBounds (0, 0, 100, 34);
    unknown.setVisible (true);
    click (unknown, kRight);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (unknown.isLocked());
}

TEST (IconButtons, GlyphIsFadedWhenDisabledAndFullOnlyWhenHovered)
{
    DisketteButton button;
    juce::Component parent;
    parent.addAndMakeVisible (button);
    EXPECT_EQ (iconbtn::glyphColour (button, false).getAlpha(), 217);
    EXPECT_EQ (iconbtn::glyphColour (button, true).getAlpha(), 255);
    // Disabling the parent is enough, because a component counts as disabled when any of its
    // parents is.
    parent.setEnabled (false);
    EXPECT_EQ (iconbtn::glyphColour (button, true).getAlpha(), 76); // 76.5, rounded to even
    EXPECT_EQ (iconbtn::glyphColour (button, false).withAlpha (1.0f), juce::Colour (0xff2b2723));
}

// A 44 by 30 button gives a pill at 0.5, 0.5 sized 43 by 29. The glyph box is the pill inset by
// 0.3 times its height: 0.3 × 29 = 8.7 on each side.
TEST (IconButtons, PillIsTheBoundsInsetByHalfAPixel)
{
    ChevronButton button (1);
    button.setSize (44, 30);
    juce::Image image (juce::Image::ARGB, 44, 30, true);
    juce::Graphics g (image);
    juce::Rectangle<float> pill;
    iconbtn::paintPill (g, button, pill, false, false);
    EXPECT_EQ (pill, juce::Rectangle<float> (0.5f, 0.5f, 43.0f, 29.0f));
    EXPECT_EQ (iconbtn::glyphBox (pill), pill.reduced (0.3f * 29.0f));
    // Under a foreign look the accent is opaque white.
    EXPECT_EQ (image.getPixelAt (22, 15), juce::Colours::white);
}

TEST (PillLabel, MouseDownCallsOnClickWhenSet)
{
    PillLabel label;
    label.setSize (100, 30);
    // With no callback set, mouseDown must do nothing and not fail.
    label.mouseDown (mouseEvent (label, kLeft)); // no callback: nothing happens
    int clicks = 0;
    label.onClick = [&clicks] { ++clicks; };
    label.mouseDown (mouseEvent (label, kLeft));
    EXPECT_EQ (clicks, 1);
}

} // namespace
} // namespace cv::vokra
