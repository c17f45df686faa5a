/*
 * Runs processBlock on a thread of its own while other threads change what it reads, and counts
 * heap allocations and frees inside each block with ScopedAllocationCounter. The first test swaps
 * samples from a loader thread while feeding note-ons, SysEx, keyboard notes, solo and tag changes
 * and preview playback. The second keeps blocks running while folder scans analyse sounds on the
 * loader. Both skip when the counter is unavailable, and both expect zero allocations and zero
 * frees.
 */
#include "engine/AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace cv::vokra
{
namespace
{

// Builds a 48 kHz stereo buffer of uniform noise in -0.5..0.5, seeded so each slot and each swap
// gets different but repeatable content.
SampleBuffer::Ptr noiseSample (int frames, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (2, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, random.nextFloat() - 0.5f);
    return new SampleBuffer (std::move (audio), 48000.0, "noise");
}

// After prepareToPlay the audio thread allocates nothing and frees nothing: through note-ons
// from the host and from the editor's keyboard, long SysEx messages, host automation of the
// sample type, solo changes, samples swapped by another thread, preview playback and the
// playhead capture. The blocks run on a thread of their own, as in a host, so that nothing can
// take the message thread's shortcuts.
TEST (RealTimeProcessor, ProcessBlockNeverAllocates)
{
    if (! vokra_test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    for (size_t slot = 0; slot < 4; ++slot)
        processor.layers().slot (slot).installSample (noiseSample (2400, static_cast<int> (slot)));
    vokra_test::setParameter (processor, "bits_enable", 1.0f);
    vokra_test::setParameter (processor, "slot0_sat", 0.5f);
    vokra_test::setParameter (processor, "slot1_bits", 0.5f);
    vokra_test::setParameter (processor, "xover_slope", 2.0f);

    juce::AudioBuffer<float> preview (2, 20000);
    preview.clear();
    processor.audition().setBuffer (preview);

    // The swap buffers are built before the threads start, so the loader only cycles through these
    // existing pointers.
    std::vector<SampleBuffer::Ptr> swaps;
    for (int i = 0; i < 8; ++i)
        swaps.push_back (noiseSample (1000 + 100 * i, 10 + i));

    std::atomic<bool> running { true };
    std::thread loader (
        [&]
        {
            // Installs swap i % 8 into slot i % 4 every 200 microseconds until the audio thread
            // has finished.
            for (int i = 0; running; ++i)
            {
                processor.layers()
                    .slot (static_cast<size_t> (i % 4))
                    .installSample (swaps[static_cast<size_t> (i) % swaps.size()]);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // A 300-byte SysEx message framed by the F0 start and F7 end status bytes.
    std::vector<juce::uint8> sysEx (300, 0x11);
    sysEx.front() = 0xf0;
    sysEx.back() = 0xf7;
    auto* tag = processor.parameterTree().getParameter ("global_tag");

    int allocations = 0, frees = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            juce::MidiBuffer midi;
            // Reserving 4096 bytes up front lets addEvent store a note and the 300-byte SysEx
            // without growing the buffer.
            midi.ensureSize (4096);
            for (int i = 0; i < 3000; ++i)
            {
                midi.clear();
                // Every 40th block carries a note-on whose pitch cycles through 48..71 and whose
                // sample position cycles through 0..127 of the 128-frame block.
                if (i % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8)110),
                                   i % 128);
                if (i % 50 == 0)
                    midi.addEvent (sysEx.data(), static_cast<int> (sysEx.size()), 5);
                if (i % 97 == 0)
                    processor.keyboard().noteOn (1, 60, 0.8f);
                // Every 300th block sets solo on slot (i / 300) % 4: on for even multiples, off
                // for odd. Block 300 turns slot 1 off, and block 600 turns slot 2 on.
                if (i % 300 == 0)
                    vokra_test::setParameter (processor,
                                              "slot" + juce::String (i / 300 % 4) + "_solo",
                                              (i / 300) % 2 == 0 ? 1.0f : 0.0f);
                if (i % 500 == 0)
                    processor.audition().start();

                // Only the tag change and processBlock fall inside the counter's scope. The tag
                // cycles through raw values 0..12, changing every 200 blocks.
                vokra_test::ScopedAllocationCounter counter;
                // As the host's wrapper applies automation: in the audio callback.
                if (i % 200 == 0)
                    tag->setValueNotifyingHost (
                        tag->convertTo0to1 (static_cast<float> (i / 200 % 13)));
                processor.processBlock (block, midi);
                allocations += counter.allocations();
                frees += counter.frees();
            }
        });
    audio.join();
    // The loader stops only after the audio thread ends, so swaps go on through all 3000 blocks.
    running = false;
    loader.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    // A playhead past zero shows the preview actually played during the blocks.
    EXPECT_GT (processor.audition().playhead().position, 0);
}

// Sounds analysed on the loader while the host plays: the audio thread still allocates nothing.
TEST (RealTimeProcessor, ProcessBlockAllocatesNothingWhileSoundsAreAnalysed)
{
    if (! vokra_test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    constexpr int kHits = 60;
    const vokra_test::TempFolder temp;
    for (int i = 0; i < kHits; ++i)
    {
        juce::Random random (i);
        ASSERT_TRUE (vokra_test::writeAudioFile (
            temp.file ("take " + juce::String (i) + ".wav"), 48000.0, 24000, 2,
            [&random] (int, int n)
            { return (random.nextFloat() - 0.5f) * std::exp (-n / 4000.0f); }));
    }

    VokraProcessor processor;
    // Keeps this test's settings from being written to disk.
    processor.userSettings().persistent = false;
    processor.prepareToPlay (48000.0, 128);
    // Sound matching makes the scans analyse each file's audio, which gives the loader work to do
    // during playback.
    processor.setMatching (tags::Matching::sound);
    for (int slot = 0; slot < 4; ++slot)
        processor.library().beginScan (slot, temp.path(), {}, true);

    int allocations = 0, frees = 0, blocksDuringAnalysis = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            // Blocks stop as soon as the loader has no work left, with a cap of 20000.
            for (int i = 0; i < 20000 && processor.library().hasBackgroundWork(); ++i)
            {
                midi.clear();
                if (i % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                vokra_test::ScopedAllocationCounter counter;
                processor.processBlock (block, midi);
                allocations += counter.allocations();
                frees += counter.frees();
                ++blocksDuringAnalysis;
            }
        });
    audio.join();
    // Lets the posted completions run on the message thread until the loader is idle.
    ASSERT_TRUE (
        vokra_test::runMessagesUntil ([&] { return ! processor.library().hasBackgroundWork(); }));

    EXPECT_GT (blocksDuringAnalysis, 0);
    // Every one of the 60 files has been analysed for slot 0.
    EXPECT_EQ (processor.library().scanProgress (0).analysed.load(), kHits);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

} // namespace
} // namespace cv::vokra
