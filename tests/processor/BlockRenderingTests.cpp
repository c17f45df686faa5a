/*
 * These tests drive processBlock block by block and check hits and audio at the level of single
 * samples. They check that a hit lands on its note-on sample wherever it falls in a block, and
 * that only note-ons with velocity retrigger. They also cover solo and mute, mono output, the
 * audition preview and live capture playhead, and that idle skipping leaves the output
 * bit-identical. preparedProcessor puts a sample in each of the four slots, with band 3 set on
 * each, and play splits absolute event times into 512-frame blocks. Bitwise comparison through
 * identical is used wherever two renders must match exactly.
 */
#include "processor/Parameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Every channel is filled with the same value. The result defaults to stereo.
SampleBuffer::Ptr constantSample (float value, int frames, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (audio.getWritePointer (channel), value, frames);
    return new SampleBuffer (std::move (audio), kRate, "constant");
}

// A mono sine with amplitude 0.5.
SampleBuffer::Ptr sineSample (double hz, int frames)
{
    juce::AudioBuffer<float> audio (1, frames);
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i,
                         0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi *
                                                              hz * i / kRate)));
    return new SampleBuffer (std::move (audio), kRate, "sine");
}

// A processor with a sample in every slot and no crossover filtering, ready to play.
std::unique_ptr<VokraProcessor>
preparedProcessor (const std::function<SampleBuffer::Ptr (int)>& sampleFor)
{
    auto processor = std::make_unique<VokraProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    for (int slot = 0; slot < 4; ++slot)
    {
        // Band 3 is set on every slot, including slots whose sample callback returns null.
        processor->library().setSlotBand (slot, 3);
        // A null pointer from sampleFor leaves that slot empty.
        if (auto sample = sampleFor (slot))
            processor->layers().slot (static_cast<size_t> (slot)).installSample (sample);
    }
    return processor;
}

using Events = std::vector<std::pair<int, juce::MidiMessage>>; // absolute sample, message

// Plays the events through consecutive blocks and returns everything the host heard.
juce::AudioBuffer<float> play (VokraProcessor& processor, const Events& events, int numSamples,
                               int channels = 2)
{
    // all is never cleared: the blocks cover 0 to numSamples without gaps, so copyFrom writes
    // every frame. Events outside that range are dropped.
    juce::AudioBuffer<float> all (channels, numSamples);
    juce::AudioBuffer<float> block (channels, kBlock);
    for (int start = 0; start < numSamples; start += kBlock)
    {
        const int length = std::min (kBlock, numSamples - start);
        block.setSize (channels, length, false, false, true);
        juce::MidiBuffer midi;
        for (const auto& [position, message] : events)
            if (position >= start && position < start + length)
                midi.addEvent (message, position - start);
        processor.processBlock (block, midi);
        for (int channel = 0; channel < channels; ++channel)
            all.copyFrom (channel, start, block, channel, 0, length);
    }
    return all;
}

// Returns the first frame where any channel is not exactly zero, or -1 for complete silence.
int firstSound (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            if (audio.getSample (channel, i) != 0.0f)
                return i;
    return -1;
}

// The comparison is bitwise, so 0.0 and -0.0 count as different, and any difference in shape
// counts as a mismatch.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

// Velocity defaults to 100. noteOn (64, 0) builds a velocity-zero note-on.
const auto noteOn = [] (int note = 60, juce::uint8 velocity = 100)
{ return juce::MidiMessage::noteOn (1, note, velocity); };

TEST (BlockRendering, AHitStartsAtItsNoteOnSampleInEveryBlockPosition)
{
    // The envelopes open from zero on the note-on sample itself, so sound follows one sample later.
    for (const int position : { 0, 1, 100, 511, 512, 700 })
    {
        auto processor = preparedProcessor ([] (int) { return constantSample (0.25f, 48000); });
        const auto heard = play (*processor, { { position, noteOn() } }, 3 * kBlock);
        EXPECT_EQ (firstSound (heard), position + 1) << position;
        // Constant 0.25 in four slots must still peak at or below full scale.
        EXPECT_LE (heard.getMagnitude (0, heard.getNumSamples()), 1.0f);
    }

    auto delayed = preparedProcessor ([] (int) { return constantSample (0.25f, 48000); });
    for (int slot = 0; slot < 4; ++slot)
        vokra_test::setParameter (*delayed, paramId (slot, "dly"), 2.0f); // 96 samples
    // With the delay set, the first sound is expected exactly at 300 + 96, with no extra frame
    // after the delay.
    EXPECT_EQ (firstSound (play (*delayed, { { 300, noteOn() } }, 3 * kBlock)), 300 + 96);
}

TEST (BlockRendering, OnlyNoteOnsWithVelocityRetrigger)
{
    const auto render = [] (const Events& events)
    {
        // Each render uses a fresh processor, with slot sines at 110, 220, 330 and 440 Hz over 8
        // blocks (4096 frames).
        auto processor =
            preparedProcessor ([] (int slot) { return sineSample (110.0 * (slot + 1), 48000); });
        return play (*processor, events, 8 * kBlock);
    };

    const auto reference = render ({ { 10, noteOn() } });
    // A note-off, a velocity-zero note-on, a controller and a pitch-wheel message must leave the
    // output bit-identical to a single hit.
    EXPECT_TRUE (
        identical (reference, render ({ { 10, noteOn() },
                                        { 900, juce::MidiMessage::noteOff (1, 60) },
                                        { 1000, noteOn (64, 0) },
                                        { 1100, juce::MidiMessage::controllerEvent (1, 7, 20) },
                                        { 1200, juce::MidiMessage::pitchWheel (1, 0) } })));
    // Two note-ons on the same frame sound exactly like one.
    EXPECT_TRUE (identical (reference, render ({ { 10, noteOn (50) }, { 10, noteOn() } })));
    // A second note-on at 2000, inside the still-sounding 4096 frames, must change the output.
    EXPECT_FALSE (identical (reference, render ({ { 10, noteOn() }, { 2000, noteOn() } })));
}

TEST (BlockRendering, SoloAndMuteChooseTheAudibleSlots)
{
    const auto render = [] (const std::function<SampleBuffer::Ptr (int)>& samples,
                            const std::vector<std::pair<juce::String, float>>& switches)
    {
        auto processor = preparedProcessor (samples);
        for (const auto& [id, value] : switches)
            vokra_test::setParameter (*processor, id, value);
        return play (*processor, { { 0, noteOn() } }, 4 * kBlock);
    };
    // Slots 0 to 3 get sines at 100, 150, 200 and 250 Hz.
    const auto all = [] (int slot) { return sineSample (100.0 + 50.0 * slot, 48000); };
    // only (n) builds a sample callback that fills slot n and leaves every other slot empty.
    const auto only = [&] (int wanted)
    { return [=] (int slot) { return slot == wanted ? all (slot) : nullptr; }; };

    // Slot 2 is soloed and also muted, with slot 0 muted too. The result must equal slot 2 playing
    // alone, so the solo keeps slot 2 audible despite its own mute.
    EXPECT_TRUE (identical (
        render (only (2), {}),
        render (all, { { "slot2_solo", 1.0f }, { "slot2_mute", 1.0f }, { "slot0_mute", 1.0f } })));
    // With no solo, muting slots 0 to 2 leaves exactly slot 3.
    EXPECT_TRUE (identical (
        render (only (3), {}),
        render (all, { { "slot0_mute", 1.0f }, { "slot1_mute", 1.0f }, { "slot2_mute", 1.0f } })));
}

TEST (BlockRendering, MonoOutputHearsTheLeftChannelOnly)
{
    const auto oneSided = [] (int silentChannel)
    {
        // Every slot gets a constant 0.2 stereo sample with one channel cleared through its
        // buffer.
        return [=] (int)
        {
            auto sample = constantSample (0.2f, 48000);
            sample->buffer.clear (silentChannel, 0, 48000);
            return sample;
        };
    };
    auto leftOnly = preparedProcessor (oneSided (1));
    auto rightOnly = preparedProcessor (oneSided (0));
    // Passing 1 as the channel count gives the processor a one-channel block.
    const auto fromLeft = play (*leftOnly, { { 5, noteOn() } }, 2 * kBlock, 1);
    const auto fromRight = play (*rightOnly, { { 5, noteOn() } }, 2 * kBlock, 1);
    EXPECT_GT (fromLeft.getMagnitude (0, 0, fromLeft.getNumSamples()), 0.1f);
    EXPECT_LE (fromLeft.getMagnitude (0, 0, fromLeft.getNumSamples()), 1.0f);
    // The right-only samples must give exact zeros, not merely quiet output.
    EXPECT_EQ (fromRight.getMagnitude (0, 0, fromRight.getNumSamples()), 0.0f);
}

TEST (BlockRendering, MonoPreviewIsHeardOnBothChannelsAndDrivesThePlayhead)
{
    // All slots are empty, so only the audition preview can sound.
    auto processor = preparedProcessor ([] (int) { return nullptr; });
    juce::AudioBuffer<float> preview (1, 1000);
    for (int i = 0; i < preview.getNumSamples(); ++i)
        preview.setSample (0, i, 0.001f * static_cast<float> (i % 100));
    processor->audition().setBuffer (preview);
    processor->audition().start();

    const auto heard = play (*processor, {}, kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        // Exact equality means the preview passes unchanged to both channels, with no gain or
        // smoothing.
        ASSERT_EQ (heard.getSample (0, i), preview.getSample (0, i));
        ASSERT_EQ (heard.getSample (1, i), preview.getSample (0, i));
    }
    EXPECT_EQ (processor->audition().playhead().position, kBlock);
    EXPECT_EQ (processor->audition().playhead().length, 1000);

    const auto rest = play (*processor, {}, 2 * kBlock);
    // The second call starts at preview frame 512, so the preview's last frame, 999, lands at
    // index 487 and index 488 is the first silent one.
    EXPECT_EQ (rest.getSample (0, 1000 - kBlock - 1), preview.getSample (0, 999));
    EXPECT_EQ (rest.getSample (0, 1000 - kBlock), 0.0f); // the preview has ended
    EXPECT_EQ (processor->audition().playhead().position, 1000);
}

TEST (BlockRendering, CaptureFollowsALiveHitForThreeSeconds)
{
    // The 4800-frame sample is 0.1 s at 48000.
    auto processor = preparedProcessor ([] (int) { return sineSample (200.0, 4800); }); // 0.1 s
    // A live hit starts a capture, and the playhead follows it one block at a time.
    play (*processor, { { 0, noteOn() } }, kBlock);
    EXPECT_EQ (processor->audition().playhead().position, kBlock);
    play (*processor, {}, kBlock);
    EXPECT_EQ (processor->audition().playhead().position, 2 * kBlock);

    play (*processor, {}, 3 * 48000);
    // 145024 frames have been played by now, but the position stops at 144000, three seconds.
    EXPECT_EQ (processor->audition().playhead().position, 3 * 48000);
    const int length = processor->audition().playhead().length;
    // The slots end with their 0.1 s samples, sooner for the default bend that starts an octave up.
    EXPECT_GT (length, 2000);
    EXPECT_LE (length, 4800);
}

TEST (BlockRendering, SkippingTheIdleChainKeepsTheOutputBitIdentical)
{
    // Slot sines at 70, 140, 210 and 280 Hz, each 9600 frames (0.2 s).
    const auto samples = [] (int slot) { return sineSample (70.0 * (slot + 1), 9600); };
    auto skipping = preparedProcessor (samples);
    auto full = preparedProcessor (samples);
    // The processor without idle skipping is the reference. Both receive identical settings and
    // events.
    full->layers().setIdleSkipping (false);
    for (auto* processor : { skipping.get(), full.get() })
    {
        // Slots 0 to 2 get bands 0, 1 and 2, while slot 3 keeps band 3.
        processor->library().setSlotBand (0, 0); // real filter tails on three slots
        processor->library().setSlotBand (1, 1);
        processor->library().setSlotBand (2, 2);
        processor->setOutputGainTarget (0.5f);
        // Without the transient shaper, nothing but the limiter's own tail holds the chain awake.
        vokra_test::setParameter (*processor, "trans_attack", 0.0f);
    }

    // Each processor writes into its own buffer, reused across blocks without clearing.
    juce::AudioBuffer<float> block (2, kBlock), reference (2, kBlock);
    juce::AudioBuffer<float> preview (1, 3000);
    for (int i = 0; i < 3000; ++i)
        preview.setSample (0, i, 0.1f);
    int skipped = 0;
    for (int i = 0; i < 1200; ++i) // about 12.8 s
    {
        juce::MidiBuffer midi;
        // Hits land at offset 17 in blocks 0, 700 and 1100. The quiet stretches between them are
        // where skipping can happen.
        if (i == 0 || i == 700 || i == 1100)
            midi.addEvent (noteOn(), 17);
        // At block 900 a gain change and a preview start without any note. Both must wake the
        // skipping chain exactly as they affect the full one.
        if (i == 900)
            for (auto* processor : { skipping.get(), full.get() })
            {
                processor->setOutputGainTarget (1.5f);
                processor->audition().setBuffer (preview);
                processor->audition().start();
            }
        // processBlock takes the MIDI buffer by non-const reference, so each processor gets its
        // own copy of the same events.
        auto midiCopy = midi;
        skipping->processBlock (block, midi);
        full->processBlock (reference, midiCopy);
        skipped += skipping->layers().skippedLastBlock() ? 1 : 0;
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (block.getReadPointer (channel),
                                    reference.getReadPointer (channel), sizeof (float) * kBlock),
                       0)
                << "block " << i;
    }
    // More than 300 of the 1200 blocks must have been skipped.
    EXPECT_GT (skipped, 300); // the quiet stretches were really skipped
}

} // namespace
} // namespace cv::vokra
