#include "editor/EditorTestSupport.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vokra_test
{
namespace
{

// Writes the whole editor at its opening size and at the design size, for a person to look at.
TEST (EditorScreenshot, FullEditorAtOpeningAndDesignSizes)
{
    OpenEditor open;
    for (const auto size : { juce::Point<int> (1092, 808), juce::Point<int> (1400, 1036) })
    {
        open.editor->setSize (size.x, size.y);
        const auto file = saveScreenshot (*open.editor, "editor-" + juce::String (size.x) + "x" +
                                                            juce::String (size.y));
        ASSERT_TRUE (file.existsAsFile());

        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), size.x);
        EXPECT_EQ (image.getHeight(), size.y);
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
        open.processor.setSlotBand (slot, slot);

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

} // namespace
} // namespace vokra_test
