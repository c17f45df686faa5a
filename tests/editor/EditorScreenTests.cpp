#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PresetBar.h"
#include "editor/WindowTestSupport.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// Below this share of stale pixels a card shows what it paints (a few edge pixels may round
// otherwise).
constexpr float kStaleShare = 0.005f;
// How long a card may take to show a finished load on screen, in ticks of the window.
constexpr int kMaxTicksToShow = 30;

// Three kick layers from files, and a fourth slot that takes no kick: a folder scan for it ends
// with no file.
void loadKickLayers (cv::vokra::VokraProcessor& processor, const TempFolder& temp)
{
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
    {
        const auto file = temp.file ("layers/Kick_" + juce::String (slot) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, 48000.0, 9600, 1, decayingSine (60.0, 48000.0)));
        processor.library().setSlotFolder (slot, file.getParentDirectory().getFullPathName());
        processor.library().setSlotFile (slot, file.getFullPathName());
        processor.library().beginScan (slot, file.getParentDirectory(), file, false);
    }
    ASSERT_TRUE (settle (processor));
}

// A preset load repaints the window while its scans run; a scan may start and end between two
// ticks of the window. Each card on screen then shows its file (or that it has none), never
// the scan that is over.
TEST (EditorScreen, CardsShowTheirFileOnScreenOnceAPresetHasLoaded)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TempFolder temp;
    WindowedEditor shown;
    auto& bar = shown.editor->getPresetBar();
    bar.usePresetStore (std::make_unique<PresetManager> (temp.file ("presets")));
    loadKickLayers (shown.processor, temp);
    bar.saveCurrentAs ("Drums", "First");
    bar.saveCurrentAs ("Drums", "Second");

    // Stepping with < and > as the user does, each load finished before the next.
    for (const int delta : { -1, 1, -1, 1 })
    {
        // The scans start and end between two ticks of the window, which paints the load at
        // once, while they run.
        auto& tick = static_cast<juce::Timer&> (*shown.editor);
        tick.stopTimer();
        press (delta < 0 ? static_cast<juce::Button&> (bar.prevButton) : bar.nextButton);
        shown.window.getPeer()->performAnyPendingRepaintsNow();
        ASSERT_TRUE (settle (shown.processor));
        tick.startTimer (cv::vokra::VokraEditor::kTimerIntervalMs);
        const auto staleOf = [&shown] (const juce::Image& screen, int slot)
        {
            auto& card = shown.editor->getSlotPanel (slot);
            return staleShare (*shown.editor, screen,
                               shown.editor->getLocalArea (&card, card.getLocalBounds()));
        };
        // A card catches up within a few ticks (a debug build paints slowly); a stuck one never.
        juce::Image screen;
        for (int ticks = 0; ticks < kMaxTicksToShow; ++ticks)
        {
            runMessagesFor (cv::vokra::VokraEditor::kTimerIntervalMs);
            screen = screenOf (*shown.editor);
            ASSERT_TRUE (screen.isValid());
            bool allShown = true;
            for (int slot = 0; slot < cv::vokra::kNumSlots && allShown; ++slot)
                allShown = staleOf (screen, slot) < kStaleShare;
            if (allShown)
                break;
        }
        for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
        {
            EXPECT_FALSE (shown.processor.library().scanProgress (slot).scanning.load());
            EXPECT_LT (staleOf (screen, slot), kStaleShare)
                << "slot " << slot << " should show "
                << shown.editor->getSlotPanel (slot).sampleText();
        }
    }
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (shown.editor->getSlotPanel (slot).sampleText(),
                   "KICK_" + juce::String (slot) + ".WAV");
}

// The zoom menu's steps with their actions; a step's value is read from its text.
struct ZoomStep
{
    float zoom;
    bool enabled;
    std::function<void()> choose;
};

std::vector<ZoomStep> zoomSteps (cv::vokra::VokraEditor& editor)
{
    std::vector<ZoomStep> steps;
    const auto menu = editor.zoomMenu();
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        if (item.getItem().action)
            steps.push_back ({ item.getItem().text.getFloatValue() / 100.0f,
                               item.getItem().isEnabled, item.getItem().action });
    return steps;
}

juce::Rectangle<int> usableArea (juce::Component& window)
{
    return juce::Desktop::getInstance()
        .getDisplays()
        .getDisplayForRect (window.getScreenBounds())
        ->userArea;
}

// Every step the menu offers gives a window inside the screen's usable area, frame included; a
// step it disables would not fit there.
TEST (EditorScreen, TheWindowNeverExceedsTheScreenAtAnyZoomStep)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    WindowedEditor shown;
    const auto usable = usableArea (shown.window);
    const auto frame = juce::Point<int> (shown.window.getWidth() - shown.editor->getWidth(),
                                         shown.window.getHeight() - shown.editor->getHeight());

    const auto steps = zoomSteps (*shown.editor);
    ASSERT_EQ (steps.size(), cv::vokra::VokraEditor::kZoomSteps.size());
    int offered = 0;
    for (const auto& step : steps)
    {
        const auto designed = juce::Point<int> (juce::roundToInt (1400.0f * step.zoom),
                                                juce::roundToInt (1036.0f * step.zoom));
        if (! step.enabled)
        {
            EXPECT_TRUE (designed.x + frame.x > usable.getWidth() ||
                         designed.y + frame.y > usable.getHeight())
                << step.zoom << " is disabled though it fits";
            continue;
        }
        ++offered;
        step.choose();
        EXPECT_EQ (shown.editor->getWidth(), designed.x) << step.zoom;
        EXPECT_EQ (shown.editor->getHeight(), designed.y) << step.zoom;
        EXPECT_LE (shown.window.getWidth(), usable.getWidth()) << step.zoom;
        EXPECT_LE (shown.window.getHeight(), usable.getHeight()) << step.zoom;
    }
    EXPECT_GT (offered, 0);
    // Asked for more than fits, the window takes the largest step that does.
    shown.editor->setZoom (cv::vokra::VokraSettings::kMaxZoom);
    EXPECT_LE (shown.window.getWidth(), usable.getWidth());
    EXPECT_LE (shown.window.getHeight(), usable.getHeight());
}

// The remembered zoom stays the user's choice; a window that the screen cannot hold at it opens
// at the largest step that fits.
TEST (EditorScreen, ARememberedZoomThatNoLongerFitsOpensAtTheLargestStepThatDoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    const auto usable = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (const float remembered : { 0.75f, 1.0f, 1.5f, 2.0f })
    {
        float expected = 0.0f;
        for (const float step : cv::vokra::VokraEditor::kZoomSteps)
            if (step <= remembered && 1400.0f * step <= static_cast<float> (usable.getWidth()) &&
                1036.0f * step <= static_cast<float> (usable.getHeight()))
                expected = step;

        cv::vokra::VokraProcessor processor;
        processor.userSettings().zoom = remembered;
        cv::vokra::VokraEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (1400.0f * expected)) << remembered;
        EXPECT_FLOAT_EQ (processor.userSettings().zoom, remembered);
        processor.editorBeingDeleted (&editor);
    }
}

// The visible desktop windows other than the editor's: menus, dialogs, message boxes.
std::vector<juce::Component*> otherWindows (const juce::Component& window)
{
    std::vector<juce::Component*> others;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &window && c->isVisible())
            others.push_back (c);
    return others;
}

// The share of an image's pixels that are black: the window draws no black of its own.
float blackShare (const juce::Image& image)
{
    int black = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            black += image.getPixelAt (x, y).getBrightness() < 0.05f ? 1 : 0;
    return static_cast<float> (black) / static_cast<float> (image.getWidth() * image.getHeight());
}

// A window that opens over the editor and closes without the mouse moving.
struct Cover
{
    const char* what;
    std::function<void (cv::vokra::VokraEditor&)> open, close;
};

// What a menu, a call-out or a message box covered shows again as soon as it closes, the mouse
// never moving; no part of a call-out is black.
TEST (EditorScreen, WhatADialogOrMenuCoveredRepaintsAsItCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    const Cover covers[] {
        { "menu",
          [] (cv::vokra::VokraEditor& editor)
          {
              editor.getSlotPanel (0).sourceMenu().showMenuAsync (
                  juce::PopupMenu::Options().withTargetComponent (&editor.getSlotPanel (1)));
          },
          [] (cv::vokra::VokraEditor&) { juce::PopupMenu::dismissAllActiveMenus(); } },
        { "save dialog",
          [] (cv::vokra::VokraEditor& editor) { editor.getPresetBar().openSaveDialog(); },
          [] (cv::vokra::VokraEditor& editor) { editor.getPresetBar().closeDialogs(); } },
        { "browser",
          [] (cv::vokra::VokraEditor& editor) { editor.getPresetBar().openPresetBrowser(); },
          [] (cv::vokra::VokraEditor& editor) { editor.getPresetBar().closeDialogs(); } },
        { "message box",
          [] (cv::vokra::VokraEditor&)
          {
              juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                      "Covering", "A message over the window");
          },
          [] (cv::vokra::VokraEditor&) { closeAlerts(); } },
    };
    TempFolder temp;
    WindowedEditor shown;
    shown.editor->getPresetBar().usePresetStore (
        std::make_unique<PresetManager> (temp.file ("presets")));
    for (const auto& cover : covers)
    {
        cover.open (*shown.editor);
        EXPECT_TRUE (runMessagesUntil (
            [&]
            {
                return juce::Component::getCurrentlyModalComponent() != nullptr ||
                       ! otherWindows (shown.window).empty();
            },
            2000))
            << "the " << cover.what << " is not open";
        runMessagesFor (300);
        EXPECT_LT (blackShare (screenOf (*shown.editor)), 0.01f) << cover.what;

        cover.close (*shown.editor);
        runMessagesFor (300);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << cover.what;
        EXPECT_LT (
            staleShare (*shown.editor, screenOf (*shown.editor), shown.editor->getLocalBounds()),
            kStaleShare)
            << "under the " << cover.what;
    }
}

// A right-click on a card's sample box or on the waveform opens its menu at the click, whatever
// the canvas's scale. The editor stands alone on the desktop, where no window manager sizes it.
TEST (EditorScreen, ARightClickMenuOpensAtTheClickAtEveryZoom)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    // The menu's nearest edge lies within this many pixels of the click.
    constexpr float kReach = 8.0f;
    OpenEditor open;
    auto& editor = *open.editor;
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    editor.toFront (true);
    runMessagesFor (300);

    for (const float zoom : { 0.75f, 0.9f, 1.0f })
    {
        editor.setZoom (zoom);
        runMessagesFor (100);
        auto& card = editor.getSlotPanel (1);
        auto& waveform = editor.getWaveform();
        const std::pair<juce::Component*, juce::Point<float>> targets[] {
            { &card, card.sampleBoxArea().getCentre().toFloat() },
            { &waveform, waveform.getLocalBounds().getCentre().toFloat() },
        };
        for (const auto& [target, where] : targets)
        {
            const auto click = target->localPointToGlobal (where);
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
            target->mouseDown (mouseEvent (*target, mods, where, where));
            ASSERT_TRUE (runMessagesUntil ([&] { return ! otherWindows (editor).empty(); }, 2000))
                << zoom;
            const auto menu = otherWindows (editor).front()->getScreenBounds().toFloat();
            EXPECT_LE (click.getDistanceFrom (menu.getConstrainedPoint (click)), kReach)
                << "zoom " << zoom << ": click at " << click.toString() << ", menu at "
                << menu.toString();
            target->mouseUp (mouseEvent (*target, mods.withoutMouseButtons(), where, where));
            juce::PopupMenu::dismissAllActiveMenus();
            runMessagesUntil ([&] { return otherWindows (editor).empty(); }, 2000);
        }
    }
    editor.removeFromDesktop();
}

} // namespace
} // namespace vokra_test
