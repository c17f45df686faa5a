#include "editor/EditorTestSupport.h"
#include "editor/IntensityDragger.h"
#include "editor/MultibandVisualizer.h"
#include <iostream>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vokra_test
{
namespace
{

using Role = juce::AccessibilityRole;

// Handlers exist only for a component inside a window on screen.
struct EditorOnScreen : OpenEditor
{
    EditorOnScreen()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    ~EditorOnScreen() { editor->removeFromDesktop(); }
};

void collectControls (juce::Component& component, std::vector<juce::Component*>& controls)
{
    if (! component.isVisible())
        return;
    if (auto* handler = component.getAccessibilityHandler();
        handler != nullptr && ! handler->isIgnored())
    {
        // A group counts when it acts or tells something: the cards, the waveform, the bands.
        static const std::set<Role> interactive { Role::button,      Role::toggleButton,
                                                  Role::radioButton, Role::slider,
                                                  Role::comboBox,    Role::editableText };
        const bool tellingGroup =
            handler->getRole() == Role::group &&
            (handler->getActions().contains (juce::AccessibilityActionType::press) ||
             handler->getDescription().isNotEmpty());
        if (interactive.count (handler->getRole()) > 0 || tellingGroup)
            controls.push_back (&component);
    }
    for (auto* child : component.getChildren())
        collectControls (*child, controls);
}

juce::String nameOf (juce::Component& component)
{
    return component.getComponentID().isNotEmpty() ? component.getComponentID()
                                                   : juce::String (typeid (component).name());
}

// Every control a screen reader reaches says what it is, each under its own name, and every one
// that holds a value says which; the custom ones (the value sliders, the intensity, the band-pass,
// the switches, the cards, the waveform) are among them.
TEST (EditorAccessibility, EveryControlHasANameAndEveryValueIsRead)
{
    EditorOnScreen open;
    std::vector<juce::Component*> controls;
    collectControls (*open.editor, controls);

    std::set<juce::String> titles;
    int sliders = 0;
    for (auto* control : controls)
    {
        auto& handler = *control->getAccessibilityHandler();
        const auto title = handler.getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << nameOf (*control);
        EXPECT_TRUE (titles.insert (title).second) << title << " twice";

        if (auto* value = handler.getValueInterface())
        {
            EXPECT_TRUE (value->getCurrentValueAsString().isNotEmpty()) << title;
        }
        if (handler.getRole() == Role::slider)
            ++sliders;
    }
    for (const auto* expected :
         { "Slot 1 Vol", "Slot 4 Bits", "Master Decay", "Randomize Intensity", "Slot 2 Mute",
           "Slot 3 Solo", "Slot 1 Lock", "Slot 4 Band-pass", "Output Sample", "KICK 1 SUB", "OTHER",
           "Multiband", "Crossover Low", "Crossover High", "Previous Preset" })
        EXPECT_EQ (titles.count (expected), 1u) << expected;
    // Pressing a card opens the chooser, as a click on its sample box does.
    int chooserOpened = 0;
    open.editor->getSlotPanel (1).launchChooser = [&] (int) { ++chooserOpened; };
    open.editor->getSlotPanel (1).getAccessibilityHandler()->getActions().invoke (
        juce::AccessibilityActionType::press);
    EXPECT_EQ (chooserOpened, 1);

    // Six per card and three in the master panel, the intensity, the band-pass and the two
    // crossovers.
    EXPECT_EQ (sliders, 4 * 6 + 3 + 1 + 1 + 2);
}

// A focused value slider moves a hundredth of its range per arrow key (a thousandth with Shift),
// and the intensity one percent (ten with Shift).
TEST (EditorAccessibility, ArrowKeysMoveAFocusedKnobAndTheIntensity)
{
    EditorOnScreen open;
    auto* knob = open.editor->getSlotPanel (0).findKnob (cv::vokra::paramId (0, "vol"));
    ASSERT_NE (knob, nullptr);
    auto& slider = knob->getSlider();
    EXPECT_TRUE (slider.getWantsKeyboardFocus());

    const auto id = cv::vokra::paramId (0, "vol");
    const float before = open.rawValue (id);
    const auto step = (slider.getMaximum() - slider.getMinimum()) / 100.0;
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (open.rawValue (id), before + step, 1e-4);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_NEAR (open.rawValue (id), before - step, 1e-4);
    EXPECT_TRUE (slider.keyPressed (
        juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (open.rawValue (id), before - 1.1 * step, 1e-4);
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a'))); // the key still plays its note

    auto& intensity = open.get<cv::vokra::IntensityDragger> ("intensity");
    const float start = open.rawValue ("rnd_intensity");
    EXPECT_TRUE (intensity.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ (open.rawValue ("rnd_intensity"), start + 1.0f);
    EXPECT_TRUE (intensity.keyPressed (
        juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (open.rawValue ("rnd_intensity"), start + 11.0f);
    EXPECT_FALSE (intensity.keyPressed (juce::KeyPress ('a')));

    auto& bandpass = *open.editor->getSlotPanel (3).getBandpassView();
    const auto hz = bandpass.freqHz(), octaves = bandpass.widthOct();
    EXPECT_TRUE (bandpass.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (bandpass.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_NEAR (bandpass.freqHz(), hz * std::exp2 (0.01 * std::log2 (1000.0)), 0.5);
    EXPECT_NEAR (bandpass.widthOct(), octaves + 0.1f, 1e-3f);

    // The crossovers move along their handles' track, evenly on the log axis.
    auto& bands = open.get<cv::vokra::MultibandVisualizer> ("bandView");
    auto& low = bands.getHandleSlider (0);
    const auto lowBefore = open.rawValue ("xover_low");
    EXPECT_TRUE (low.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    const auto lowAfter = open.rawValue ("xover_low");
    EXPECT_GT (lowAfter, lowBefore);
    EXPECT_LT (lowAfter, lowBefore * 1.2f);
    EXPECT_EQ (low.getTextFromValue (500.0), "500Hz");

    auto* handler = intensity.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    handler->getValueInterface()->setValue (40.0);
    EXPECT_FLOAT_EQ (open.rawValue ("rnd_intensity"), 40.0f);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "40%");
}

} // namespace
} // namespace vokra_test
