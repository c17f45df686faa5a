/*
 * Drives WaveformView through its layout, crop arithmetic, mouse gestures, drag-out file writing,
 * menu and painting. ViewFixture sizes the view like the editor and records each callback as a
 * short string and each external drag's file list. It deletes the dragged files when destroyed.
 * Its render helper loads a decaying tone that differs per channel, and gesture sends a press,
 * drags and a release as one sequence. Tests compare the recorded calls and files with the
 * expected outcome: a strip drag changes only the crop, a short press on the wave plays, and a
 * longer drag writes the kept range to one WAV.
 */
#include "editor/EditorTestSupport.h"
#include "editor/WaveformView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vokra_test
{
namespace
{

using cv::vokra::WaveformView;

const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
// A fixed tag returned through tagText, so the drag-out file name can be checked by its prefix and
// length.
const juce::String kTestTag { "WAVEVIEWTEST" };

// A view at the editor's size whose callbacks and external drags are recorded.
struct ViewFixture
{
    ViewFixture()
    {
        view.setSize (524, 216);
        view.onExport = [this] { calls.push_back ("export"); };
        view.onRrExportToggled = [this] (bool on) { calls.push_back (on ? "rr on" : "rr off"); };
        view.onSummaryClick = [this] { calls.push_back ("summary"); };
        view.onPlayClick = [this] { calls.push_back ("play"); };
        view.tagText = [] { return kTestTag; };
        // Records the files instead of starting a drag, and checks that the view names itself as
        // the source.
        view.startExternalDrag = [this] (const juce::StringArray& files, juce::Component& source)
        {
            dragged.push_back (files);
            EXPECT_EQ (&source, &view);
        };
    }

    // Deletes every file a drag wrote, so repeated runs don't pile files up in the drag-out
    // folder.
    ~ViewFixture()
    {
        for (const auto& files : dragged)
            for (const auto& path : files)
                juce::File (path).deleteFile();
    }

    // A decaying tone, different on each channel, so the written range can be checked.
    void render (int numSamples, int startSample, int channels = 2)
    {
        // Channel 0 scales the sine by 0.5 and channel 1 by -0.25, so swapped or mixed channels
        // show in the read-back. The envelope is exp(-2t), with t in seconds at 48000 Hz.
        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i,
                                  (channel == 0 ? 0.5f : -0.25f) *
                                      std::sin (0.01f * static_cast<float> (i)) *
                                      std::exp (-2.0f * static_cast<float> (i) / 48000.0f));
        // startSample is the first audible sample; the kept length is measured from it.
        view.setRender (buffer, 48000.0, startSample);
    }

    // Press at `from`, drag through each of `path`, release at the last point.
    void gesture (juce::Point<float> from, const std::vector<juce::Point<float>>& path,
                  int clicks = 1)
    {
        view.mouseDown (mouseEvent (view, kLeft, from, from, clicks));
        auto last = from;
        for (const auto& point : path)
        {
            // Each drag event carries the press point as its down position, so the view can
            // measure the distance travelled from the press.
            view.mouseDrag (mouseEvent (view, kLeft, point, from, clicks));
            last = point;
        }
        // The release has no buttons held and lands on the last dragged point.
        view.mouseUp (mouseEvent (view, juce::ModifierKeys(), last, from, clicks));
    }

    WaveformView view;
    std::vector<juce::String> calls;
    std::vector<juce::StringArray> dragged;
};

TEST (WaveformView, EditorSizedViewPlacesWaveStripAndButtons)
{
    WaveformView view;
    view.setSize (524, 216);
    const struct
    {
        const char* area;
        juce::Rectangle<int> actual, expected;
    } cases[] = {
        { "title", view.titleArea(), { 18, 15, 376, 22 } },
        { "wave", view.waveArea(), { 18, 45, 488, 140 } },
        { "crop strip", view.cropStrip(), { 18, 45, 488, 26 } },
        { "foot", view.footArea(), { 18, 185, 488, 16 } },
        { "export", view.getExportButton().getBounds(), { 484, 15, 22, 22 } },
        { "RR EXPORT", view.getRrExportButton().getBounds(), { 394, 15, 84, 22 } },
    };
    // The layout keeps 18-pixel margins: 18 + 488 = 506 = 524 - 18. The strip is the wave's top 26
    // rows, the foot starts at 185 where the wave ends, and RR EXPORT ends at 478, 6 pixels before
    // the export button.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.area;

    EXPECT_EQ (view.getExportButton().getName(), "Export");
    EXPECT_EQ (view.getRrExportButton().getName(), "RR EXPORT");
    // A fresh view starts cropped to 13%.
    EXPECT_FLOAT_EQ (view.crop, 0.13f);
}

TEST (WaveformView, TinyViewsPaintWithoutErrors)
{
    // Sizes smaller than the margins, down to zero, must still paint and never give the wave a
    // negative height.
    for (const auto size :
         { juce::Point<int> (36, 30), juce::Point<int> (60, 50), juce::Point<int> (0, 0) })
    {
        ViewFixture fixture;
        fixture.render (4800, 0);
        fixture.view.setSize (size.x, size.y);
        EXPECT_TRUE (paintOf (fixture.view).isValid());
        EXPECT_GE (fixture.view.waveArea().getHeight(), 0);
    }
}

TEST (WaveformView, CropStripTextShowsThePercentUntilAlmostFull)
{
    // The separator character, built from its UTF-8 bytes.
    const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");
    const struct
    {
        float crop;
        juce::String text;
    } cases[] = {
        { 1.0f, "DRAG UP / DOWN HERE TO ZOOM / CROP" },
        { 0.999f, "DRAG UP / DOWN HERE TO ZOOM / CROP" },
        { 0.998f, "CROP 100%  " + dot + "  DRAG UP / DOWN TO ZOOM" },
        { 0.13f, "CROP 13%  " + dot + "  DRAG UP / DOWN TO ZOOM" },
    };
    // At 0.998 the rounded percentage already reads 100%, while 0.999 shows only the hint, so the
    // cut-off lies between those two values.
    WaveformView view;
    for (const auto& c : cases)
    {
        view.crop = c.crop;
        EXPECT_EQ (view.cropStripText(), c.text) << c.crop;
    }
}

TEST (WaveformView, KeptLengthAndPlayheadFollowTheCrop)
{
    const struct
    {
        int length, start;
        float crop, playhead;
        int visible;
        float fraction;
    } cases[] = {
        { 144000, 0, 0.13f, 0.05f, 18720, 0.05f / 0.13f },
        { 144000, 0, 1.0f, 0.5f, 144000, 0.5f },
        { 144000, 0, 0.13f, 0.6f, 18720, 1.0f },  // waits at the end of the kept part
        { 48000, 43200, 0.13f, 0.0f, 624, 0.0f }, // silence: the last tenth, cropped
        { 0, 0, 0.5f, 0.2f, 0, 0.4f },
        { 100, 400, 0.5f, 0.0f, 0, 0.0f },
    };
    // Visible length is crop times what follows the start: 144000 × 0.13 = 18720, and with start
    // 43200 of 48000, 4800 × 0.13 = 624. The playhead fraction is rescaled to the kept part: 0.05
    // / 0.13 ≈ 0.385, and it stops at 1 past the end. An empty render still rescales: 0.2 / 0.5 =
    // 0.4. A start past the buffer's end leaves nothing visible.
    for (const auto& c : cases)
    {
        WaveformView view;
        view.setRender (juce::AudioBuffer<float> (1, c.length), 48000.0, c.start);
        view.crop = c.crop;
        view.playhead = c.playhead;
        EXPECT_EQ (view.visibleLength(), c.visible) << c.length << " " << c.start;
        EXPECT_NEAR (view.playheadFraction(), c.fraction, 1e-5f) << c.playhead;
    }
}

TEST (WaveformView, DraggingInTheStripCropsWithinLimitsAndNeverDragsOut)
{
    ViewFixture fixture;
    fixture.render (48000, 0);
    const juce::Point<float> press { 200.0f, 55.0f }; // inside the strip
    const struct
    {
        float dx, dy;
        float crop;
    } cases[] = {
        { 0.0f, 70.0f, 0.13f + 70.0f / 140.0f }, // the wave's height spans the whole range
        { 0.0f, 1000.0f, 1.0f },
        { 0.0f, -1000.0f, 0.05f },
        { 250.0f, 0.0f, 0.13f }, // sideways changes nothing and exports nothing
    };
    // The wave's 140-pixel height spans the whole crop range, so moving 70 pixels down adds 0.5,
    // giving 0.63. Large moves clamp to 1.0 and 0.05.
    for (const auto& c : cases)
    {
        // Reset before each case, so every drag starts from the same crop.
        fixture.view.crop = 0.13f;
        fixture.gesture (press, { press + juce::Point<float> (c.dx / 2, c.dy / 2),
                                  press + juce::Point<float> (c.dx, c.dy) });
        EXPECT_NEAR (fixture.view.crop, c.crop, 1e-5f) << c.dy;
    }
    EXPECT_TRUE (fixture.dragged.empty());
    EXPECT_TRUE (fixture.calls.empty()); // nor does it play

    fixture.view.crop = 0.7f;
    // A double click in the strip restores the default 13%.
    fixture.view.mouseDoubleClick (mouseEvent (fixture.view, kLeft, press, press, 2));
    EXPECT_FLOAT_EQ (fixture.view.crop, 0.13f);
}

TEST (WaveformView, DragElsewhereWritesTheKeptRangeAsTemporary24BitWav)
{
    ViewFixture fixture;
    fixture.render (48000, 1000);
    fixture.view.crop = 0.5f;
    const juce::Point<float> press { 200.0f, 120.0f }; // on the wave, under the strip

    // A 6-pixel move counts as a click, so it plays and writes nothing.
    fixture.gesture (press, { press + juce::Point<float> (6.0f, 0.0f) });
    EXPECT_TRUE (fixture.dragged.empty());
    EXPECT_EQ (fixture.calls, std::vector<juce::String> { "play" }); // short: a click

    fixture.calls.clear();
    // The first step already moves 7 pixels and the drag then continues, yet only one file is
    // written.
    fixture.gesture (press, { press + juce::Point<float> (0.0f, 7.0f),
                              press + juce::Point<float> (40.0f, 30.0f) });
    ASSERT_EQ (fixture.dragged.size(), 1u); // once per gesture
    EXPECT_TRUE (fixture.calls.empty());
    ASSERT_EQ (fixture.dragged[0].size(), 1);

    const juce::File file (fixture.dragged[0][0]);
    EXPECT_EQ (file.getParentDirectory(), WaveformView::dragOutFolder());
    EXPECT_TRUE (file.getFileName().startsWith (kTestTag + "_"));
    EXPECT_TRUE (file.getFileName().endsWith (".wav"));
    // Tag, underscore, 13 more characters, then the 4-character extension.
    EXPECT_EQ (file.getFileName().length(), kTestTag.length() + 1 + 13 + 4);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);
    // Worked: (48000 - 1000) × 0.5 = 23500.
    EXPECT_EQ (reader->lengthInSamples, 23500); // half of what follows the first audible sample

    juce::AudioBuffer<float> written (2, 23500);
    reader->read (&written, 0, 23500, 0, true, true);
    // Samples at the start, the middle and 240 before the end match the source offset by 1000. The
    // last 240 samples, 5 ms at 48000 Hz, are left out because the fade changes them.
    for (const int i : { 0, 1234, 23499 - 240 })
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (written.getSample (channel, i),
                         fixture.view.buffer.getSample (channel, 1000 + i), 1e-6f);
    // Cut inside the sound, the file fades to silence over its last 5 ms instead of clicking.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (std::abs (written.getSample (channel, 23499)), 0.001f);
}

TEST (WaveformView, EmptyRenderIgnoresDragOut)
{
    ViewFixture fixture;
    const juce::Point<float> press { 200.0f, 120.0f };
    // With no render there is nothing to write, so even a 60-pixel drag starts nothing.
    fixture.gesture (press, { press + juce::Point<float> (0.0f, 60.0f) });
    EXPECT_TRUE (fixture.dragged.empty());
}

// For hosts that take no file drag, the right-click menu hands over the same file by its path.
TEST (WaveformView, TheMenuCopiesTheDragOutFilesPathOnlyWithARender)
{
    ViewFixture fixture;
    const auto items = [&fixture]
    {
        std::vector<juce::PopupMenu::Item> found;
        const auto menu = fixture.view.dragOutMenu();
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            found.push_back (item.getItem());
        return found;
    };
    // Whatever the menu holds before any render must be disabled.
    for (const auto& item : items())
        EXPECT_FALSE (item.isEnabled) << item.text;

    fixture.render (48000, 1000);
    const auto withRender = items();
    ASSERT_EQ (withRender.size(), 2u);
    EXPECT_EQ (withRender[0].text, "Copy file path");
    EXPECT_EQ (withRender[1].text, "Show in file manager");
    for (const auto& item : withRender)
        EXPECT_TRUE (item.isEnabled) << item.text;

    // Cleared first, so a leftover path can't satisfy the checks below.
    juce::SystemClipboard::copyTextToClipboard ({});
    // Running the item's action directly copies the path without showing the menu, and the file it
    // names must exist.
    withRender[0].action();
    const juce::File copied (juce::SystemClipboard::getTextFromClipboard());
    EXPECT_TRUE (copied.existsAsFile()) << copied.getFullPathName();
    EXPECT_EQ (copied.getParentDirectory(), WaveformView::dragOutFolder());
    copied.deleteFile();

    // A right-click opens the menu; it neither plays nor drags out.
    fixture.calls.clear();
    const juce::Point<float> press { 200.0f, 120.0f };
    fixture.view.mouseDown (vokra_test::mouseEvent (
        fixture.view, juce::ModifierKeys::rightButtonModifier, press, press));
    fixture.view.mouseDrag (
        vokra_test::mouseEvent (fixture.view, juce::ModifierKeys::rightButtonModifier,
                                press + juce::Point<float> (40.0f, 30.0f), press));
    fixture.view.mouseUp (
        vokra_test::mouseEvent (fixture.view, juce::ModifierKeys::rightButtonModifier,
                                press + juce::Point<float> (40.0f, 30.0f), press));
    // Closes the menu the right-click opened, so it doesn't outlive the test.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (fixture.calls.empty());
    EXPECT_TRUE (fixture.dragged.empty());
}

TEST (WaveformView, ClicksPlayOrOpenThePreferences)
{
    const struct
    {
        juce::Point<float> at;
        bool summaryHandler;
        std::vector<juce::String> calls;
    } cases[] = {
        { { 200.0f, 150.0f }, true, { "play" } },   // on the wave
        { { 200.0f, 195.0f }, true, { "play" } },   // on the foot line
        { { 40.0f, 25.0f }, true, { "summary" } },  // on the title
        { { 300.0f, 25.0f }, true, { "summary" } }, // on the summary
        { { 40.0f, 25.0f }, false, { "play" } },    // the title plays when nothing opens
        { { 200.0f, 50.0f }, true, {} },            // in the crop strip
    };
    for (const auto& c : cases)
    {
        ViewFixture fixture;
        fixture.render (4800, 0);
        // Without a summary handler, a click on the title falls through to play.
        if (! c.summaryHandler)
            fixture.view.onSummaryClick = nullptr;
        // A 3-pixel move stays a click, so each case tests only where the press lands.
        fixture.gesture (c.at, { c.at + juce::Point<float> (3.0f, 3.0f) });
        EXPECT_EQ (fixture.calls, c.calls) << c.at.toString();
    }
}

TEST (WaveformView, ExportButtonAndRrToggleCallTheirCallbacks)
{
    ViewFixture fixture;
    click (fixture.view.getExportButton());
    click (fixture.view.getRrExportButton());
    click (fixture.view.getRrExportButton());
    EXPECT_EQ (fixture.calls, (std::vector<juce::String> { "export", "rr on", "rr off" }));

    WaveformView unconnected; // callbacks that are not set are skipped
    click (unconnected.getExportButton());
    click (unconnected.getRrExportButton());
    // The toggle still flips on a click when no callback is set.
    EXPECT_TRUE (unconnected.getRrExportButton().getToggleState());
}

TEST (WaveformView, PaintsTheWaveOnlyWhereThereIsSound)
{
    ViewFixture fixture;
    fixture.view.summaryText = [] { return juce::String ("WAV - 24-BIT - 44.1 KHZ"); };
    const auto darkPixelsInWave = [&fixture]
    {
        const auto image = fixture.view.createComponentSnapshot (fixture.view.getLocalBounds());
        int dark = 0;
        // Skips the top 30 rows, which cover the 26-row crop strip, and the bottom 5, so strip and
        // foot text don't count as wave.
        const auto wave = fixture.view.waveArea().withTrimmedTop (30).withTrimmedBottom (5);
        for (int y = wave.getY(); y < wave.getBottom(); ++y)
            for (int x = wave.getX(); x < wave.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                    ++dark;
        return dark;
    };

    EXPECT_EQ (darkPixelsInWave(), 0); // the empty state is only a faint line of text
    fixture.render (48000, 0);
    EXPECT_GT (darkPixelsInWave(), 1000);
}

// With RR EXPORT on, the export button says that it re-rolls first.
TEST (WaveformView, TheExportButtonSaysWhenItReRollsFirst)
{
    cv::vokra::WaveformView view;
    EXPECT_FALSE (view.getExportButton().getTooltip().containsIgnoreCase ("re-roll"));
    view.getRrExportButton().triggerClick();
    // triggerClick delivers its click through the message loop, so the loop is run with a
    // condition that never holds before the toggle state is read.
    runMessagesUntil ([] { return false; }, 50);
    EXPECT_TRUE (view.getRrExportButton().getToggleState());
    EXPECT_TRUE (view.getExportButton().getTooltip().containsIgnoreCase ("re-roll"));
}

// After an export the foot names the file and its folder, and a click on it shows the file; a
// failed export says why and shows nothing.
TEST (WaveformView, TheFootSaysWhereTheExportWentAndShowsItOnAClick)
{
    cv::vokra::WaveformView view;
    view.setSize (524, 216);
    std::vector<juce::File> shown;
    view.onShowExport = [&] (const juce::File& file) { shown.push_back (file); };
    const auto file = juce::File ("/home/user/Music/VOKRA EXPORTS/Kick_0001.wav");
    view.showExport (file, {});
    // The foot shows the file name in capitals, so the check uses the upper-cased name.
    EXPECT_TRUE (view.footText().contains ("KICK_0001.WAV"));
    EXPECT_TRUE (view.footText().contains ("VOKRA EXPORTS"));

    const auto foot = view.footArea().getCentre().toFloat();
    ASSERT_FALSE (view.footArea().isEmpty());
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // A press and release on the same point in the foot counts as a click there.
    view.mouseDown (mouseEvent (view, mods, foot, foot));
    view.mouseUp (mouseEvent (view, mods.withoutMouseButtons(), foot, foot));
    EXPECT_EQ (shown, std::vector<juce::File> { file });

    // An empty file with a message replaces the earlier export, and after that a click on the foot
    // calls onShowExport no more.
    view.showExport ({}, "the disk is full");
    EXPECT_TRUE (view.footText().contains ("the disk is full"));
    view.mouseDown (mouseEvent (view, mods, foot, foot));
    view.mouseUp (mouseEvent (view, mods.withoutMouseButtons(), foot, foot));
    EXPECT_EQ (shown.size(), 1u);
}

} // namespace
} // namespace vokra_test
