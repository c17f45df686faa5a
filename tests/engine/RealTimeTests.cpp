#include "AllocationCounter.h"
#include "engine/LayerChain.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

constexpr int kBlock = 128;
constexpr int kSlots = 4;

// The layered chain with every costly option on: bend, delay, attack, band-pass, saturation,
// bit reduction, 48 dB/oct bands, the transient shaper and a muted slot.
struct LiveChain
{
    LiveChain()
    {
        for (int s = 0; s < kSlots; ++s)
        {
            const auto id = [s] (const char* leaf) { return paramId (s, leaf); };
            values.set (id ("vol"), 0.8f);
            values.set (id ("tune"), 2.0f);
            values.set (id ("dly"), 3.0f);
            values.set (id ("atk"), 5.0f);
            values.set (id ("decay"), 0.5f);
            values.set (id ("sat"), 0.6f);
            values.set (id ("bits"), 0.4f);
            values.set (id ("bend_up"), 12.0f);
            values.set (id ("bend_down"), 7.0f);
            values.set (id ("mute"), s == 1 ? 1.0f : 0.0f);
        }
        values.set (paramId (3, "bp_freq"), 800.0f);
        values.set (paramId (3, "bp_width"), 2.0f);
        values.set ("bits_enable", 1.0f);
        values.set ("master_pitch", -3.0f);
        values.set ("xover_low", 500.0f);
        values.set ("xover_high", 4000.0f);
        values.set ("xover_slope", 2.0f);
        values.set ("master_decay", 300.0f);
        values.set ("trans_attack", 70.0f);
        values.set ("trans_sustain", -40.0f);

        chain.bindParameters (values.lookup());
        chain.prepare (kRate, kBlock);
        output.setSize (2, kBlock);
    }

    // One block with a note part-way through (or none when notePosition is kBlock).
    void renderBlock (int notePosition, int note)
    {
        const bool hasNote = notePosition < kBlock;
        chain.beginBlock (kBlock, {}, hasNote);
        if (hasNote)
            chain.noteOn (notePosition, note, 0.9f);
        chain.endBlock (output);
    }

    ParameterValues values;
    LayerChain chain;
    juce::AudioBuffer<float> output;
};

SampleBuffer::Ptr shortSample (int numChannels, double seconds, double hz)
{
    return makeSample (numChannels, samplesFor (seconds),
                       [hz] (int c, int i)
                       {
                           return 0.7f *
                                  static_cast<float> (std::sin (juce::MathConstants<double>::twoPi *
                                                                hz * (c + 1) * i / kRate));
                       });
}

TEST (RealTime, AudioThreadWorkAllocatesAndFreesNothing)
{
    if (! vokra_test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    LiveChain chain;
    int allocations = 0, frees = 0;
    float peak = 0.0f;
    const auto renderCounted = [&] (int blocks)
    {
        ScopedAllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            chain.renderBlock (b % 40 == 0 ? 37 : kBlock, 60 + b % 12);
            peak = std::max (peak, chain.output.getMagnitude (0, kBlock));
        }
        allocations += counter.allocations();
        frees += counter.frees();
    };

    for (int round = 0; round < 4; ++round)
    {
        // Samples come and go between blocks; the voices still playing the old ones end while
        // counted, after their samples have left the slots twice over.
        for (int s = 0; s < kSlots; ++s)
            chain.chain.slot (s).installSample (
                shortSample (s == 3 ? 1 : 2, 0.15 + 0.05 * s, 110.0 * (s + 1)));
        renderCounted (20);
        for (int s = 0; s < kSlots; ++s)
        {
            chain.chain.slot (s).installSample (shortSample (2, 0.1, 220.0));
            chain.chain.slot (s).dropSample();
        }
        renderCounted (200);
    }

    EXPECT_GT (peak, 0.1f);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

TEST (RealTime, AllocationCounterSeesAllocationsOnItsOwnThreadOnly)
{
    if (! vokra_test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    const auto countWhile = [] (const std::function<void()>& work)
    {
        ScopedAllocationCounter counter;
        work();
        return std::make_pair (counter.allocations(), counter.frees());
    };

    // Every allocation and free of the counting thread, exactly.
    static int* volatile sink = nullptr;
    const auto own = countWhile (
        []
        {
            for (int i = 0; i < 10; ++i)
            {
                sink = new int (i);
                delete sink;
            }
        });
    EXPECT_EQ (own, std::make_pair (10, 10));

    // None of another thread's: a thread that allocates a thousand times counts the same as one
    // that allocates nothing (starting a thread costs its starter the same either way, once the
    // process has started its first).
    std::thread ([] {}).join();
    const auto idle = countWhile ([] { std::thread ([] {}).join(); });
    const auto busy = countWhile (
        []
        {
            std::thread (
                []
                {
                    for (int i = 0; i < 1000; ++i)
                    {
                        sink = new int (i);
                        delete sink;
                    }
                })
                .join();
        });
    EXPECT_EQ (busy, idle);
}

// A sample that spoils its audio when destroyed and remembers on which thread that happened.
struct TracedSample : SampleBuffer
{
    TracedSample (int frames, std::atomic<std::thread::id>* destroyedOnAudio, std::thread::id audio)
        : SampleBuffer (juce::AudioBuffer<float> (2, frames), kRate, "traced.wav"),
          audioThreadDestroyed (destroyedOnAudio), audioThread (audio)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, frames);
    }

    ~TracedSample() override
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c),
                                               std::numeric_limits<float>::quiet_NaN(),
                                               buffer.getNumSamples());
        if (std::this_thread::get_id() == audioThread)
            audioThreadDestroyed->store (audioThread);
    }

    std::atomic<std::thread::id>* audioThreadDestroyed;
    std::thread::id audioThread;
};

TEST (SampleHandOver, LoaderAndMessageThreadExchangeSamplesWhileTheAudioThreadPlays)
{
    constexpr int kExchanges = 100000;
    Slot slot;
    slot.prepare (kRate, 64, 0);

    std::atomic<bool> loaderDone { false };
    std::atomic<std::thread::id> destroyedOnAudio {};
    std::atomic<std::thread::id> audioId {};
    std::atomic<int> notesStarted { 0 }, badSamples { 0 }, audioAllocations { 0 }, audioFrees { 0 };

    std::thread audio (
        [&]
        {
            audioId.store (std::this_thread::get_id());
            juce::AudioBuffer<float> out (2, 64);
            ScopedAllocationCounter counter;
            for (int block = 0; ! loaderDone.load() || block < 1000; ++block)
            {
                if (block % 3 == 0)
                {
                    slot.trigger (60, 60, 1.0f);
                    notesStarted += slot.isActive() ? 1 : 0;
                }
                out.clear();
                slot.process (out, 0, 64, 0.0, true, false);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                    {
                        const float y = out.getSample (c, i);
                        if (! (y >= 0.0f && y <= 0.5f))
                            ++badSamples;
                    }
            }
            audioAllocations = counter.allocations();
            audioFrees = counter.frees();
        });
    while (audioId.load() == std::thread::id())
        std::this_thread::yield();

    std::thread loader (
        [&]
        {
            juce::Random random;
            for (int i = 0; i < kExchanges; ++i)
            {
                if (i % 7 == 6)
                    slot.dropSample();
                else
                    slot.installSample (new TracedSample (64 + random.nextInt (2000),
                                                          &destroyedOnAudio, audioId.load()));
            }
            loaderDone = true;
        });

    std::thread message (
        [&]
        {
            while (! loaderDone.load())
            {
                if (auto held = slot.getSample())
                {
                    EXPECT_EQ (held->buffer.getSample (0, 0), 0.5f);
                }
                slot.dropSample();
                std::this_thread::yield();
            }
        });

    loader.join();
    message.join();
    audio.join();

    EXPECT_GT (notesStarted.load(), 100);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_EQ (audioFrees.load(), 0);
    EXPECT_EQ (destroyedOnAudio.load(), std::thread::id());
}

// Counts its own destruction, so a test can see when the last holder let go.
struct CountedSample : SampleBuffer
{
    explicit CountedSample (int* destroyedCount)
        : SampleBuffer (juce::AudioBuffer<float> (1, 64), kRate, "counted.wav"),
          destroyed (destroyedCount)
    {
    }
    ~CountedSample() override { ++*destroyed; }
    int* destroyed;
};

// The cache keeps a sample that re-rolls of a small folder load again and again; each time it
// leaves the slot, the slot must still hold it only once, and let go once the cache does.
TEST (SampleHandOver, ASampleThatLeavesTwiceIsHeldOnceAndFreedWhenNobodyElseHoldsIt)
{
    int destroyedA = 0, destroyedOthers = 0;
    Slot slot;
    slot.prepare (kRate, 64, 0);

    SampleBuffer::Ptr cachedA (new CountedSample (&destroyedA));
    const auto* a = cachedA.get();
    const auto other = [&destroyedOthers]
    { return SampleBuffer::Ptr (new CountedSample (&destroyedOthers)); };

    slot.installSample (cachedA);
    slot.installSample (cachedA);
    slot.installSample (other());
    slot.installSample (other());
    EXPECT_EQ (a->getReferenceCount(), 2); // the cache's and the slot's one
    EXPECT_LE (slot.numHeldSamples(), 3);

    cachedA = nullptr; // the cache is emptied
    slot.installSample (other());
    slot.installSample (other());
    EXPECT_EQ (destroyedA, 1);
    EXPECT_LE (slot.numHeldSamples(), 3);

    // A thousand re-rolls over three cached samples keep a bounded number alive.
    const std::array<SampleBuffer::Ptr, 3> cache { other(), other(), other() };
    juce::Random random (3);
    for (int i = 0; i < 1000; ++i)
        slot.installSample (cache[static_cast<size_t> (random.nextInt (3))]);
    EXPECT_LE (slot.numHeldSamples(), 5);
}

} // namespace
} // namespace cv::vokra
