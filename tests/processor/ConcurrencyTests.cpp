/*
 * Two stress tests run the processor on several threads at once, checking final state only after
 * every worker thread has stopped. The first races 2000 load requests from the test thread against
 * an audio thread playing notes and a host thread saving state, then requires each slot to hold
 * its last requested file. The second races folder and format changes against state saves, then
 * requires a final save to carry the last folder chosen. A shared atomic flag stops the worker
 * loops, and each thread is joined before its results are read.
 */
#include "editor/PreferencesPanel.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace cv::vokra
{
namespace
{

// Dice-style requests as fast as the message thread can make them, while the audio thread
// plays notes and a host thread saves the state. Built to be run under ThreadSanitizer too.
TEST (Concurrency, RapidLoadRequestsWhilePlayingAndSavingEndOnTheLastRequest)
{
    vokra_test::TempFolder temp;
    juce::Array<juce::File> files;
    // Six files with distinct frequencies and lengths, from 2205 frames (0.05 s) up to 13230
    // frames at 44100 Hz, so each path and its audio differ.
    for (int i = 0; i < 6; ++i)
    {
        files.add (temp.file ("Kick_" + juce::String (i) + ".wav"));
        ASSERT_TRUE (vokra_test::writeAudioFile (files.getLast(), 44100.0, 2205 * (i + 1), 2,
                                                 vokra_test::sine (50.0 + i, 44100.0)));
    }

    VokraProcessor processor;
    // The processor runs at 48000 Hz while the files are written at 44100 Hz.
    processor.prepareToPlay (48000.0, 128);
    std::atomic<bool> running { true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            // Every seventh block gets a note-on at offset i % 128 with notes 60 to 71, so hits
            // keep retriggering while samples are swapped.
            for (int i = 0; running; ++i)
            {
                juce::MidiBuffer midi;
                if (i % 7 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8)100),
                                   i % 128);
                processor.processBlock (block, midi);
            }
        });
    std::thread host (
        [&]
        {
            while (running)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
            }
        });

    // A fixed seed makes the same sequence of requests on every run.
    juce::Random random (42);
    std::array<juce::File, 4> lastRequested;
    // Requests cycle through slots 0 to 3, 500 each. lastRequested keeps only the final file per
    // slot, which is what every slot must end on.
    for (int request = 0; request < 2000; ++request)
    {
        const int slot = request % 4;
        lastRequested[static_cast<size_t> (slot)] = files[random.nextInt (files.size())];
        // The library's slot file is set before the load is queued, matching the final check on
        // both.
        processor.library().setSlotFile (
            slot, lastRequested[static_cast<size_t> (slot)].getFullPathName());
        processor.library().enqueueLoad (slot, lastRequested[static_cast<size_t> (slot)], true);
        // Every 50 requests, queued message-thread work runs once, so deliveries interleave with
        // new requests.
        if (request % 50 == 0)
            vokra_test::runMessagesUntil ([] { return true; });
    }

    // Settling must succeed before the flag stops the workers, so the slots are checked only after
    // the loads have finished.
    EXPECT_TRUE (vokra_test::settle (processor, 60000));
    running = false;
    audio.join();
    host.join();

    for (size_t slot = 0; slot < 4; ++slot)
    {
        const auto sample = processor.layers().slot (slot).getSample();
        ASSERT_NE (sample, nullptr) << slot;
        EXPECT_EQ (sample->path, lastRequested[slot].getFullPathName()) << slot;
        EXPECT_EQ (processor.library().slotState (slot).file, lastRequested[slot].getFullPathName())
            << slot;
    }
}

// The preferences window changes the export choices on the message thread while a host thread
// saves the session, which copies them. Built to be run under ThreadSanitizer.
TEST (Concurrency, ExportChoicesChangeWhileAHostThreadSaves)
{
    VokraProcessor processor;
    SettingsPage page (processor.userSettings());
    vokra_test::TempFolder temp;
    const juce::File folders[] {
        temp.file ("a"), temp.file ("a much longer folder name that needs its own storage")
    };

    std::atomic<bool> running { true };
    std::thread host (
        [&]
        {
            while (running)
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
            }
        });
    // The last iteration, 1999, is odd, so folders[1] is the final choice, and the format ends at
    // 1999 % 3 = 1.
    for (int i = 0; i < 2000; ++i)
    {
        page.folderChosen (folders[i % 2]);
        processor.userSettings().setFormat (i % 3);
    }
    running = false;
    host.join();

    // This save runs after the host thread is joined, so it must reflect the last choice.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("ExportSettings")->getStringAttribute ("folder"),
               folders[1].getFullPathName());
}

} // namespace
} // namespace cv::vokra
