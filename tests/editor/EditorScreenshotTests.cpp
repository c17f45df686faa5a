#include "editor/EditorTestSupport.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/SoundHistory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vokra_test
{
namespace
{

// Writes the whole editor, for a person to look at: at the size it opens at, at 150 % and in a
// maximised window of another shape, where the canvas sits centred.
TEST (EditorScreenshot, FullEditorAtTheDefaultSizeAtOneAndAHalfAndMaximised)
{
    OpenEditor open;
    const struct
    {
        juce::Point<int> size;
        const char* name;
    } shots[] = { { { 1260, 932 }, "editor-default" },
                  { { 2100, 1554 }, "editor-150" },
                  { { 1920, 1170 }, "editor-maximised" } };
    for (const auto& shot : shots)
    {
        open.editor->setSize (shot.size.x, shot.size.y);
        const auto file = saveScreenshot (*open.editor, shot.name);
        ASSERT_TRUE (file.existsAsFile());

        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), shot.size.x);
        EXPECT_EQ (image.getHeight(), shot.size.y);
    }
}

// A kick-like render: a falling sine under a fast decay, after a little silence.
juce::AudioBuffer<float> kickRender (double rate)
{
    const int length = static_cast<int> (rate * 3.0);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    double phase = 0.0;
    for (int i = 600; i < length; ++i)
    {
        const double t = (i - 600) / rate;
        phase += juce::MathConstants<double>::twoPi * (45.0 + 180.0 * std::exp (-t * 30.0)) / rate;
        const auto value = static_cast<float> (0.7 * std::exp (-t * 9.0) * std::sin (phase));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, 0.9f * value);
    }
    return buffer;
}

// Four cards in their states: two playing samples, one whose folder has nothing of the sample
// type, one still adding samples; with a render in the waveform view.
TEST (EditorScreenshot, FourLoadedSlotsOneScanningOneWithoutMatch)
{
    TempFolder temp;
    const char* files[] = { "Kicks/Punchy Kick 01.wav", "Kicks/Punchy Kick 02.wav",
                            "Kicks/Punchy Kick 03.wav", "Deep/Deep Kick A.wav",
                            "Deep/Deep Kick B.wav",     "Snares/snare_crack.wav",
                            "Snares/snare_rim.wav",     "Layers/noise_tail.wav",
                            "Layers/vinyl_crackle.wav" };
    for (const auto* name : files)
        ASSERT_TRUE (writeAudioFile (temp.file (name), 48000.0, 4800, 1, sine (60.0, 48000.0)));

    OpenEditor open;
    const char* folders[] = { "Kicks", "Deep", "Snares", "Layers" };
    for (int slot = 0; slot < 4; ++slot)
        open.editor->getSlotPanel (slot).filesDropped (
            { temp.file (folders[slot]).getFullPathName() }, 5, 5);
    ASSERT_TRUE (settle (open.processor));
    for (int slot = 0; slot < 3; ++slot)
        open.processor.library().setSlotBand (slot, slot);

    auto& scanning = cv::vokra::ProcessorProbe::scanStatus (open.processor, 3);
    scanning.scanProgress = 7;
    scanning.scanTotal = 12;
    scanning.scanning = true;

    auto& waveform = open.editor->getWaveform();
    waveform.setRender (kickRender (48000.0), 48000.0, 600);
    waveform.playhead = 0.04f;

    EXPECT_EQ (
        open.editor->getSlotPanel (0).counterText().fromFirstOccurrenceOf ("/", false, false), "3");
    EXPECT_EQ (
        open.editor->getSlotPanel (1).counterText().fromFirstOccurrenceOf ("/", false, false), "2");
    EXPECT_EQ (open.editor->getSlotPanel (2).counterText(), "NO MATCH");
    EXPECT_TRUE (open.editor->getSlotPanel (3).counterText().isEmpty());

    open.editor->setSize (1400, 1036);
    const auto file = saveScreenshot (*open.editor, "editor-four-slots");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), 1400);
    scanning.scanning = false;
}

// Pixels whose colours differ by more than rounding would explain, and the box around them.
int visiblyDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int>& where)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int distance = std::abs (p.getRed() - q.getRed()) +
                                 std::abs (p.getGreen() - q.getGreen()) +
                                 std::abs (p.getBlue() - q.getBlue());
            if (distance <= 48)
                continue;
            where =
                count++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
        }
    return count;
}

// The window as the README shows it: the default size, four cards each playing its sample, a
// render in view. The picture under docs/ must be this one; when the window changes on purpose,
// scripts/refresh-screenshot.sh writes it anew.
TEST (EditorScreenshot, TheWindowTheReadmeShows)
{
    TempFolder temp;
    const char* files[] = { "Kicks/Punchy Kick 02.wav", "Deep/Deep Kick B.wav",
                            "Clicks/Kick Click Hi.wav", "Layers/Vinyl Noise.wav" };
    for (const auto* name : files)
        ASSERT_TRUE (writeAudioFile (temp.file (name), 48000.0, 4800, 1, sine (60.0, 48000.0)));

    // As a new user sees it, whatever colour, size or export format other tests left behind.
    cv::vokra::VokraSettings().save();
    OpenEditor open;
    for (int slot = 0; slot < 4; ++slot)
        open.editor->getSlotPanel (slot).filesDropped (
            { temp.file (files[slot]).getParentDirectory().getFullPathName() }, 5, 5);
    ASSERT_TRUE (settle (open.processor));
    for (int slot = 0; slot < 3; ++slot)
        open.processor.library().setSlotBand (slot, slot);
    open.processor.history().record(); // not left to the history's timer: undo shows as possible
    open.editor->getWaveform().setRender (kickRender (48000.0), 48000.0, 600);
    open.tick();

    constexpr auto zoom = cv::vokra::VokraSettings::kDefaultZoom;
    open.editor->setSize (juce::roundToInt (zoom * cv::vokra::Canvas::kWidth),
                          juce::roundToInt (zoom * cv::vokra::Canvas::kHeight));
    const auto shot = saveScreenshot (*open.editor, "window");
    const auto kept = juce::File (VOKRA_SOURCE_DIR).getChildFile ("docs/window.png");
    if (juce::SystemStats::getEnvironmentVariable ("VOKRA_REFRESH_SCREENSHOT", {}).isNotEmpty())
    {
        ASSERT_TRUE (kept.getParentDirectory().createDirectory() && shot.copyFileTo (kept));
    }

    const auto now = juce::ImageFileFormat::loadFrom (shot);
    const auto before = juce::ImageFileFormat::loadFrom (kept);
    ASSERT_TRUE (before.isValid()) << "no " << kept.getFullPathName();
    ASSERT_EQ (now.getBounds(), before.getBounds());
    juce::Rectangle<int> where;
    const int changed = visiblyDifferentPixels (now, before, where);
    EXPECT_LT (changed, now.getWidth() * now.getHeight() / 1000)
        << "the window no longer looks as docs/window.png shows it (" << changed
        << " pixels within " << where.toString()
        << "); if that is meant, run scripts/refresh-screenshot.sh";
}

} // namespace
} // namespace vokra_test
