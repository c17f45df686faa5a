/*
 * Checks that the editor drives the processor's real engine. The KNOBS dice changes a parameter,
 * and the timer's render reaches the preview. The export button writes what the waveform keeps to
 * a FLAC file. Editors can be opened and closed over and over while an audio thread plays notes
 * and the loader scans. The first two tests prepare the processor at 48 kHz with one scanned kick.
 * The third runs a bare processor with its own audio thread.
 */
#include "editor/WaveformView.h"
#include "EditorTestSupport.h"
#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vokra_test
{
namespace
{

// The editor's dice and timer reach the real randomizer, offline render and preview.
TEST (EditorWiring, DiceAndTheTimerDriveTheRealEngine)
{
    TempFolder temp;
    ASSERT_TRUE (
        writeAudioFile (temp.file ("Kick_A.wav"), 48000.0, 24000, 2, sine (60.0, 48000.0)));
    OpenEditor open;
    auto& processor = open.processor;
    // The processor is prepared at 48 kHz with 256-sample blocks before the scan, so rendering and
    // preview run at that rate.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.library().beginScan (0, temp.path(), {}, true);
    ASSERT_TRUE (settle (processor));
    ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);

    setParameter (processor, "slot1_atk", 50.0f); // mid-range: a roll cannot clamp it back
    const float attack = processor.parameterTree().getParameter ("slot1_atk")->getValue();
    // At full intensity the roll is sure to move the attack away from its recorded value.
    setParameter (processor, "rnd_intensity", 100.0f);
    click (open.get<juce::Button> ("KNOBS"));
    EXPECT_NE (processor.parameterTree().getParameter ("slot1_atk")->getValue(), attack);

    // After the settle time the timer renders and hands the render to the processor's preview.
    for (int tick = 0; tick < 20 && processor.audition().playhead().length == 0; ++tick)
    {
        // Up to 20 rounds about 30 ms apart give the render its settle time. The loop stops as
        // soon as the preview has a length.
        juce::Thread::sleep (30);
        open.tick();
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        // Each block runs the processor as a host would, so the preview can take up what the timer
        // handed it.
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (processor.audition().playhead().length,
               3 * 48000); // the audition of the three-second render
}

TEST (EditorWiring, TheExportButtonWritesWhatTheWaveformKeeps)
{
    TempFolder samples, exports;
    ASSERT_TRUE (
        writeAudioFile (samples.file ("Kick_A.wav"), 48000.0, 24000, 2, sine (60.0, 48000.0)));
    OpenEditor open;
    auto& processor = open.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.userSettings().exportFolder = exports.path().getFullPathName();
    processor.userSettings().format = 2; // FLAC
    processor.library().beginScan (0, samples.path(), {}, true);
    ASSERT_TRUE (settle (processor));

    auto& waveform = open.get<cv::vokra::WaveformView> ("waveform");
    // The render is made at once rather than waiting for the timer's settle time.
    open.editor->actions.renderOfflineToWaveform();
    EXPECT_EQ (waveform.buffer.getNumSamples(), 3 * 48000);
    waveform.crop = 1.0f;
    click (waveform.getExportButton());

    const auto written =
        exports.path().findChildFiles (juce::File::findFiles, false, "KICK_*.flac");
    ASSERT_EQ (written.size(), 1);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (written[0]));
    ASSERT_NE (reader, nullptr);
    // All of the three seconds after the first audible sample, at 44.1 kHz.
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples),
                 std::ceil ((3 * 48000 - waveform.startSample) * 44100.0 / 48000.0), 1.0);
}

TEST (EditorWiring, OpeningAndClosingWhileNotesPlayAndTheLoaderWorksIsClean)
{
    TempFolder temp;
    // Kicks for the first three slots, percussion for the fourth, which never takes kicks.
    for (const juce::String name : { "Kick_0", "Kick_1", "Perc_2", "Perc_3" })
        ASSERT_TRUE (writeAudioFile (temp.file (name + ".wav"), 44100.0, 8000, 2,
                                     sine (50.0 + name.length(), 44100.0)));

    cv::vokra::VokraProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    // Atomic because the audio thread reads it while the main thread clears it.
    std::atomic<bool> playing { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            // Blocks run until the flag is cleared, with a note-on at the start of every 50th
            // block, so voices sound throughout the rounds.
            for (int i = 0; playing; ++i)
            {
                juce::MidiBuffer midi;
                if (i % 50 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                processor.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    // Each of the 100 rounds scans slot round % 4, so every slot is scanned 25 times while editors
    // come and go.
    for (int round = 0; round < 100; ++round)
    {
        auto editor = std::make_unique<cv::vokra::VokraEditor> (processor);
        processor.library().beginScan (round % 4, temp.path(), {}, true);
        processor.dice().reloadSamples();
        // One tick of the editor runs at once, so the editor reads the scan and the dice reload
        // while they are still in flight.
        static_cast<juce::Timer&> (*editor).timerCallback();
        runMessagesUntil ([] { return true; });
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    // The loader must finish before the audio thread stops, so the last scans still overlap with
    // playback.
    EXPECT_TRUE (settle (processor));
    playing = false;
    audio.join();
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
        EXPECT_NE (processor.layers().slot (slot).getSample(), nullptr);
}

} // namespace
} // namespace vokra_test
