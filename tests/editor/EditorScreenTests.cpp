#include "editor/DialogTestSupport.h"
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

// Three kick layers from files, and a fourth slot that takes no kick: a folder scan for it ends
// with no file.
void loadKickLayers (cv::vokra::VokraProcessor& processor, const TempFolder& temp)
{
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
    {
        const auto file = temp.file ("layers/Kick_" + juce::String (slot) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, 48000.0, 9600, 1, decayingSine (60.0, 48000.0)));
        processor.setSlotFolder (slot, file.getParentDirectory().getFullPathName());
        processor.setSlotFile (slot, file.getFullPathName());
        processor.beginScan (slot, file.getParentDirectory(), file, false);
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
        runMessagesFor (3 * cv::vokra::VokraEditor::kTimerIntervalMs);
        const auto screen = screenOf (*shown.editor);
        ASSERT_TRUE (screen.isValid());
        for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
        {
            auto& card = shown.editor->getSlotPanel (slot);
            EXPECT_FALSE (shown.processor.scanProgress (slot).scanning.load());
            EXPECT_LT (staleShare (*shown.editor, screen,
                                   shown.editor->getLocalArea (&card, card.getLocalBounds())),
                       kStaleShare)
                << "slot " << slot << " should show " << card.sampleText();
        }
    }
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (shown.editor->getSlotPanel (slot).sampleText(),
                   "KICK_" + juce::String (slot) + ".WAV");
}

} // namespace
} // namespace vokra_test
