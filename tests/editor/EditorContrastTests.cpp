#include "editor/EditorTestSupport.h"
#include "editor/FocusRing.h"
#include "editor/SlotHue.h"
#include "editor/VokraLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace vokra_test
{
namespace
{

constexpr float kLeastContrast = 3.0f;

// Every slot's colours, black, white, a mid-grey and the colour the window comes in.
std::vector<juce::Colour> backgroundTable()
{
    std::vector<juce::Colour> backgrounds {
        juce::Colours::black, juce::Colours::white, juce::Colour (0xff808080),
        juce::Colour (cv::vokra::VokraLookAndFeel::kInitialAccent)
    };
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto hue = cv::vokra::slotHue (slot);
        for (const auto colour : { hue.base, hue.light, hue.dark, hue.deep })
            backgrounds.push_back (colour);
    }
    return backgrounds;
}

// The contrast of a glyph's most solid pixel with the background it is painted on.
float strongestContrast (const juce::Image& glyph, juce::Colour background)
{
    float strongest = 1.0f;
    for (int y = 0; y < glyph.getHeight(); ++y)
        for (int x = 0; x < glyph.getWidth(); ++x)
            strongest = juce::jmax (
                strongest, cv::vokra::contrastRatio (
                               background.overlaidWith (glyph.getPixelAt (x, y)), background));
    return strongest;
}

// Whatever colour the user gives the window, every text keeps a contrast of at least 3:1 with
// what it is drawn on, and so does each card's padlock, open or locked.
TEST (EditorContrast, EveryTextStandsOutOnAnyBackgroundColour)
{
    for (const auto background : backgroundTable())
    {
        cv::vokra::VokraProcessor processor;
        processor.userSettings().accent = background.getARGB();
        cv::vokra::VokraEditor editor (processor);
        editor.setSize (1400, 1036);
        for (const auto& finding : faintTexts (editor, kLeastContrast))
            ADD_FAILURE() << background.toDisplayString (false) << ": " << finding;
        for (int slot = 0; slot < 4; ++slot)
            for (const bool locked : { false, true })
            {
                auto& padlock = editor.getSlotPanel (slot).getLockButton();
                padlock.setToggleState (locked, juce::dontSendNotification);
                EXPECT_GE (strongestContrast (paintOf (padlock), background), kLeastContrast)
                    << "padlock of slot " << slot << (locked ? ", locked, " : ", open, ") << "on "
                    << background.toDisplayString (false);
            }
        processor.editorBeingDeleted (&editor);
    }
}

// A knob's value box, typed into after Tab reached it, is a field of the theme whose text stands
// out from it; the ring around it stands out from the window.
TEST (EditorContrast, TheFocusedValueBoxAndItsRingStandOut)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    for (const auto background : backgroundTable())
    {
        cv::vokra::VokraProcessor processor;
        processor.userSettings().accent = background.getARGB();
        cv::vokra::VokraEditor editor (processor);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        auto& slider = editor.getSlotPanel (0).getKnobs()[0]->getSlider();
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        const auto fill = field->findColour (juce::TextEditor::backgroundColourId);
        EXPECT_TRUE (fill.isOpaque()) << background.toDisplayString (false);
        EXPECT_GE (
            cv::vokra::contrastRatio (field->findColour (juce::TextEditor::textColourId), fill),
            kLeastContrast)
            << background.toDisplayString (false);

        auto* ring = editor.findChildWithID ("focusRing");
        ASSERT_NE (ring, nullptr);
        ring->setVisible (false);
        // What the framework's notice of the moved focus does, a moment after it moved.
        dynamic_cast<cv::vokra::FocusRing&> (*ring).follow (field);
        EXPECT_TRUE (ring->isVisible());
        EXPECT_TRUE (
            ring->getBounds().contains (editor.getLocalArea (field, field->getLocalBounds())));
        EXPECT_GE (strongestContrast (paintOf (*ring), background), kLeastContrast);
        box->hideEditor (true);
        editor.removeFromDesktop();
        processor.editorBeingDeleted (&editor);
    }
}

} // namespace
} // namespace vokra_test
