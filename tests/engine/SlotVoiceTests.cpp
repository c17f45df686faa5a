/*
 * Drives one Slot voice through the VoiceRig helper and checks its output sample by sample: pitch
 * bend, start delay, envelope, melodic tuning, channel handling, bit reduction, saturation,
 * retriggering, end of sample, block-size independence and the fourth slot's band-pass. Each test
 * sets knobs on the rig, installs a sample, triggers a note and renders. Results are compared with
 * a closed-form value, a measured frequency, or a second rig expected to produce the very same
 * floats. Exact float equality is used wherever muting, block sizes or a reference filter should
 * not change a single bit.
 */
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

// Every test triggers this note with this same value as its second argument unless it checks pitch
// tracking.
constexpr int kRoot = 60;
constexpr double kBaseHz = 400.0;

// Writes the same sine to every channel, generated at kRate for the given length in seconds.
SampleBuffer::Ptr sineSample (double hz, double seconds, int numChannels = 1,
                              float amplitude = 0.8f)
{
    return makeSample (numChannels, samplesFor (seconds),
                       [=] (int, int i)
                       {
                           return amplitude *
                                  static_cast<float> (std::sin (juce::MathConstants<double>::twoPi *
                                                                hz * i / kRate));
                       });
}

TEST (SlotVoice, BendFallsOverTwoQuarterSecondSegmentsCountedFromTheEndOfTheDelay)
{
    struct Case
    {
        // bendUp and bendDown are in semitones; the measured frequency window runs from fromMs to
        // toMs.
        float bendUp, bendDown;
        double fromMs, toMs; // after the start delay
        double expectedRatio, tolerance;
    };
    // Worked numbers: 12 semitones up is a ratio of 2, half of it (6 semitones) is the square root
    // of 2, and 12 down from the base is 0.5; tolerances scale with the expected ratio.
    const Case cases[] {
        { 12, 0, 0, 4, 2.0, 0.02 },                 // starts an octave up
        { 12, 0, 120, 130, std::sqrt (2.0), 0.01 }, // half way down in semitones at 125 ms
        { 12, 0, 250, 400, 1.0, 0.002 },            // base pitch from a quarter second on
        { 24, 0, 0, 3, 4.0, 0.03 },
        { 12, 12, 370, 380, 1.0 / std::sqrt (2.0), 0.01 },
        { 12, 12, 500, 800, 0.5, 0.002 }, // bend_down below the base from half a second on
    };
    constexpr float kDelayMs = 10.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bendUp) + "/" + juce::String (c.bendDown) + " at " +
                      juce::String (c.fromMs) + " ms");
        VoiceRig rig;
        rig.set ("bend_up", c.bendUp);
        rig.set ("bend_down", c.bendDown);
        rig.set ("dly", kDelayMs);
        rig.slot.installSample (sineSample (kBaseHz, 2.0));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        const auto out = rig.render (samplesFor (0.9));

        // The first delay samples must be exactly zero on the left channel, and the measuring
        // window is shifted past them.
        const int delay = samplesFor (kDelayMs * 0.001);
        const float* left = out.getReadPointer (0);
        EXPECT_EQ (juce::FloatVectorOperations::findMaximum (left, delay), 0.0f);
        EXPECT_EQ (juce::FloatVectorOperations::findMinimum (left, delay), 0.0f);

        const double hz = measureHz (left, delay + samplesFor (c.fromMs * 0.001),
                                     delay + samplesFor (c.toMs * 0.001));
        EXPECT_NEAR (hz / kBaseHz, c.expectedRatio, c.expectedRatio * c.tolerance);
    }
}

TEST (SlotVoice, EnvelopeRampsUpOverAttackAndDownOverDecay)
{
    struct Case
    {
        float attackMs, decaySeconds;
    };
    // From an attack of zero to one long enough that rise and fall each take many samples.
    const Case cases[] { { 0.0f, 1.0f }, { 10.0f, 0.1f }, { 100.0f, 0.01f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attackMs) + " ms / " + juce::String (c.decaySeconds) + " s");
        VoiceRig rig;
        rig.set ("atk", c.attackMs);
        rig.set ("decay", c.decaySeconds);
        // A constant 1.0 sample longer than the render, so the envelope and not the end of the
        // sample silences the voice.
        rig.slot.installSample (makeConstantSample (1, samplesFor (1.5), 1.0f));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        const auto out = rig.render (samplesFor (1.2));
        const float* e = out.getReadPointer (0);

        // A zero attack is treated as one sample, so e[0] is 0 and e[1] already full; with attack
        // 1, e[attack/2] is e[0], hence the expected 0.
        const int attack = std::max (1, samplesFor (c.attackMs * 0.001));
        const int decay = samplesFor (c.decaySeconds);
        EXPECT_EQ (e[0], 0.0f);
        EXPECT_NEAR (e[attack / 2], attack > 1 ? 0.5f : 0.0f, 0.01f);
        EXPECT_FLOAT_EQ (e[attack], 1.0f);
        // Half way through the decay the straight fall reaches 0.5.
        EXPECT_NEAR (e[attack + decay / 2], 0.5f, 0.01f);
        EXPECT_GT (e[attack + decay - 1], 0.0f);
        // The fall ends at attack plus decay; every later value must be exactly zero.
        EXPECT_NEAR (e[attack + decay], 0.0f, 1.0e-6f);
        for (int i = attack + decay + 1; i < out.getNumSamples(); ++i)
            ASSERT_EQ (e[i], 0.0f) << "at " << i;
    }
}

TEST (SlotVoice, WithoutAttackTheFirstValueIsZeroAndTheSecondFull)
{
    VoiceRig rig;
    rig.slot.installSample (makeConstantSample (2, 1000, 1.0f));
    rig.slot.trigger (kRoot, kRoot, 1.0f);
    const auto out = rig.render (4);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (out.getSample (c, 0), 0.0f);
        EXPECT_EQ (out.getSample (c, 1), 1.0f);
    }
}

TEST (SlotVoice, DelayLongerThanAttackPlusDecayIsSilent)
{
    // Attack 0 and decay 10 ms run from the trigger, so a 15 ms delay hides all of it while a 5 ms
    // delay leaves about 5 ms audible.
    for (const float delayMs : { 15.0f, 5.0f })
    {
        VoiceRig rig;
        rig.set ("dly", delayMs);
        rig.set ("atk", 0.0f);
        rig.set ("decay", 0.01f);
        rig.slot.installSample (sineSample (kBaseHz, 1.0));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        const auto out = rig.render (samplesFor (1.0));
        const bool silent = out.getMagnitude (0, out.getNumSamples()) == 0.0f;
        EXPECT_EQ (silent, delayMs > 10.0f) << delayMs << " ms";
    }
}

TEST (SlotVoice, MelodicModeTunesToTheSampleAndIgnoresTuneAndMasterPitch)
{
    constexpr double kShift = 3.0;
    // Builds a rig with the given tune, a sample marked 3 semitones from its pitch reference, and
    // renders with the given master pitch and melodic flag.
    const auto render = [] (float tune, double masterPitch, int note, bool melodic)
    {
        VoiceRig rig;
        rig.set ("tune", tune);
        auto sample = sineSample (kBaseHz, 1.0);
        sample->semitonesToC = kShift;
        sample->hasPitch = true;
        rig.slot.installSample (sample);
        rig.slot.trigger (note, kRoot, 1.0f);
        return rig.render (samplesFor (0.5), masterPitch, true, melodic);
    };
    // Measures from 50 ms onward to the end of the render.
    const auto hz = [] (const juce::AudioBuffer<float>& out)
    { return measureHz (out.getReadPointer (0), samplesFor (0.05), out.getNumSamples()); };

    // In melodic mode tune 5 and master pitch 7 must change nothing, down to the last float.
    const auto plain = render (0.0f, 0.0, kRoot, true);
    const auto retuned = render (5.0f, 7.0, kRoot, true);
    for (int i = 0; i < plain.getNumSamples(); ++i)
        ASSERT_EQ (plain.getSample (0, i), retuned.getSample (0, i)) << "at " << i;

    // The 3-semitone shift gives 400 * 2^(3/12), about 475.7 Hz; a note one octave higher doubles
    // it.
    const double shifted = kBaseHz * std::pow (2.0, kShift / 12.0);
    EXPECT_NEAR (hz (plain), shifted, shifted * 0.002);
    EXPECT_NEAR (hz (render (5.0f, 7.0, kRoot + 12, true)), 2.0 * shifted, 2.0 * shifted * 0.002);
    // Outside melodic mode tune and master pitch do move the voice, and the sample's shift does
    // not.
    EXPECT_NEAR (hz (render (5.0f, 7.0, kRoot, false)), 2.0 * kBaseHz, 2.0 * kBaseHz * 0.002);
}

TEST (SlotVoice, MonoSamplePlaysTheSameOnBothChannelsAndMonoOutputGetsTheLeft)
{
    VoiceRig stereo, mono;
    // The bend moves the read position between frames, so both outputs go through the same
    // fractional reads, not just a plain copy.
    stereo.set ("bend_up", 12.0f);
    mono.set ("bend_up", 12.0f);
    const auto sample = sineSample (kBaseHz, 0.5);
    for (auto* rig : { &stereo, &mono })
    {
        rig->slot.installSample (sample);
        rig->slot.trigger (kRoot + 3, kRoot, 0.7f);
    }
    const auto both = stereo.render (samplesFor (0.4));
    // The last argument renders into a single output channel.
    const auto single = mono.render (samplesFor (0.4), 0.0, true, false, 1);

    ASSERT_GT (both.getMagnitude (0, 0, both.getNumSamples()), 0.1f);
    for (int i = 0; i < both.getNumSamples(); ++i)
    {
        ASSERT_EQ (both.getSample (0, i), both.getSample (1, i)) << "at " << i;
        ASSERT_EQ (single.getSample (0, i), both.getSample (0, i)) << "at " << i;
    }
}

TEST (SlotVoice, InaudibleSlotKeepsAdvancingButWritesZeros)
{
    VoiceRig muted, reference;
    const auto sample = sineSample (kBaseHz, 1.0, 2);
    for (auto* rig : { &muted, &reference })
    {
        rig->slot.installSample (sample);
        rig->slot.trigger (kRoot, kRoot, 1.0f);
    }
    const int half = samplesFor (0.2);

    // The third argument marks the slot inaudible; the reference renders the same stretch so both
    // voices stand at the same point afterwards.
    const auto silent = muted.render (half, 0.0, false);
    EXPECT_EQ (silent.getMagnitude (0, half), 0.0f);
    reference.render (half);

    // Once audible again the muted voice must match the reference float for float, which holds
    // only if position and envelope kept moving while it was silent.
    const auto resumed = muted.render (half);
    const auto expected = reference.render (half);
    ASSERT_GT (expected.getMagnitude (0, half), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < half; ++i)
            ASSERT_EQ (resumed.getSample (c, i), expected.getSample (c, i)) << "at " << i;
}

TEST (SlotVoice, FullBitReductionGivesEightLevelsHeldFor24Samples)
{
    constexpr int kBlock = 512;
    constexpr int kHold = 24;
    // Renders one 512-sample block with the given bits value and bits_enable switch, set by its
    // bare id.
    const auto render = [] (float bits, float enabled)
    {
        VoiceRig rig (0, kBlock);
        rig.set ("bits", bits);
        rig.values.set ("bits_enable", enabled);
        rig.slot.installSample (sineSample (90.0, 1.0, 2, 0.9f));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        return rig.render (kBlock); // one call: the hold restarts with every call
    };

    // With bits at 1 the number of levels is 2^(16 - 13) = 8, so every value is a multiple of 1/8.
    const auto crushed = render (1.0f, 1.0f);
    juce::SortedSet<float> levels;
    for (int c = 0; c < 2; ++c)
    {
        const float* x = crushed.getReadPointer (c);
        for (int i = 0; i < kBlock; ++i)
        {
            ASSERT_EQ (x[i] * 8.0f, std::round (x[i] * 8.0f)) << "at " << i;
            levels.add (x[i]);
            // A fresh value is taken at the first sample and then whenever the counter wraps.
            if (i > 0 && (i + 1) % kHold != 0)
            {
                ASSERT_EQ (x[i], x[i - 1]) << "at " << i;
            }
        }
    }
    // A 90 Hz sine at 0.9 over one block must cover at least five of the eight steps.
    EXPECT_GE (levels.size(), 5);

    // The test expects bits at zero with reduction enabled to sound exactly like reduction
    // switched off.
    const auto off = render (1.0f, 0.0f);
    const auto none = render (0.0f, 1.0f);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ (off.getSample (0, i), none.getSample (0, i)) << "at " << i;
}

TEST (SlotVoice, SaturationSwitchesOnAboveItsThresholdWithAGainOfOneOverTanhOne)
{
    struct Case
    {
        float sat, expectedGain, tolerance;
    };
    // The first case sits below the switch-on threshold and must pass the level unchanged.
    const Case cases[] { { 0.0001f, 1.0f, 1.0e-6f }, { 0.0002f, 1.313f, 0.004f } };
    // At this small level tanh is almost linear, so the gain is drive / tanh(drive); with drive
    // just above 1 that is about 1 / tanh(1), roughly 1.313.
    constexpr float kLevel = 0.001f;

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("sat", c.sat);
        rig.slot.installSample (makeConstantSample (1, 1000, kLevel));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        const auto out = rig.render (4);
        EXPECT_NEAR (out.getSample (0, 1) / kLevel, c.expectedGain, c.tolerance) << "sat " << c.sat;
    }
}

TEST (SlotVoice, SaturatedBitReductionTakesTheStepsOfTheLibraryTanh)
{
    // Under bit reduction only the samples that take a fresh value are saturated. Each must land
    // on the step that the library's tanh rounds to: near a rounding boundary the last place of
    // the saturated value decides a whole step.
    constexpr int kLength = 48000;
    struct Case
    {
        float sat, bits;
    };
    // Worked levels: bits 0.4 gives 2^(16 - 5.2), about 1783 steps; sat 0.5 gives a drive of 13.
    const Case cases[] { { 0.5f, 0.0002f }, { 0.05f, 0.02f }, { 1.0f, 0.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("sat ") + juce::String (c.sat) + ", bits " +
                      juce::String (c.bits));
        const auto render = [&c] (float sat, float bitsEnabled)
        {
            VoiceRig rig (0, kLength);
            rig.set ("sat", sat);
            rig.set ("bits", c.bits);
            rig.values.set ("bits_enable", bitsEnabled);
            rig.slot.installSample (sineSample (31.0, 1.0, 2, 0.9f));
            rig.slot.trigger (kRoot, kRoot, 1.0f);
            return rig.render (kLength); // one call: the hold restarts with every call
        };
        // The clean render has neither saturation nor reduction, so it is the input that the
        // crushed render saturates and rounds.
        const auto clean = render (0.0f, 0.0f);
        const auto crushed = render (c.sat, 1.0f);

        // Rebuilds the expected value with the library tanh: saturate, normalise by tanh(drive),
        // round to the step grid.
        const float drive = 24.0f * c.sat + 1.0f, norm = std::tanh (drive);
        const float levels = std::exp2 (16.0f - 13.0f * c.bits);
        int fresh = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kLength; ++i)
            {
                const float y = crushed.getSample (ch, i);
                const float exact =
                    std::round (std::tanh (clean.getSample (ch, i) * drive) / norm * levels) /
                    levels;
                fresh += y == exact ? 1 : 0;
                // Each sample either takes a fresh value or holds the one before it.
                ASSERT_TRUE (y == exact || (i > 0 && y == crushed.getSample (ch, i - 1)))
                    << "channel " << ch << " at " << i << ": " << y << " instead of " << exact;
            }
        // A voice that only ever held its value would pass the check above, so at least as many
        // fresh matches as one channel's holds are required: 48000 / 24 = 2000.
        EXPECT_GT (fresh, kLength / 24);
    }
}

TEST (SlotVoice, RetriggerRestartsAtTheFirstFrameWithTheNewVelocity)
{
    constexpr int kFrames = 10000;
    VoiceRig rig;
    // A ramp sample whose frame i holds i / 10000, so each output shows which frame was read.
    rig.slot.installSample (
        makeSample (1, kFrames, [] (int, int i) { return static_cast<float> (i) / kFrames; }));
    rig.slot.trigger (kRoot, kRoot, 1.0f);
    const auto before = rig.render (1000);
    // Output 999 reads frame 999 at full velocity, 998 samples into the default one-second decay.
    EXPECT_FLOAT_EQ (before.getSample (0, 999),
                     999.0f / kFrames * (1.0f - 998.0f / samplesFor (1.0)));

    rig.slot.trigger (kRoot, kRoot, 0.5f);
    const auto after = rig.render (3);
    // After the retrigger the envelope starts from zero again, then frame 1 plays at the new
    // velocity of 0.5.
    EXPECT_EQ (after.getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (after.getSample (0, 1), 0.5f * 1.0f / kFrames);
    EXPECT_FLOAT_EQ (after.getSample (0, 2),
                     0.5f * 2.0f / kFrames * (1.0f - 1.0f / samplesFor (1.0)));
}

TEST (SlotVoice, VoiceEndsOnTheLastFrameAndEmptySamplesNeverStart)
{
    struct Case
    {
        int frames;
        bool starts;
        // lastSounding is the last output index expected above zero.
        int lastSounding; // -1: never sounds
    };
    // A 1000-frame sample sounds up to output 998: the voice ends when it reaches frame 999. A
    // 1-frame sample starts but ends before its envelope opens; an empty one never starts.
    const Case cases[] { { 1000, true, 998 }, { 1, true, -1 }, { 0, false, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        VoiceRig rig;
        rig.slot.installSample (makeConstantSample (2, c.frames, 1.0f));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        EXPECT_EQ (rig.slot.isActive(), c.starts);

        const auto out = rig.render (2000);
        EXPECT_FALSE (rig.slot.isActive());
        for (int i = 1; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i) > 0.0f, i <= c.lastSounding) << "at " << i;
    }
}

TEST (SlotVoice, ASilencedVoiceEndsOnTheSameSampleWhateverTheBlockSizes)
{
    // The envelope ends after 10 ms, long before the sample does; from then on the voice only
    // moves through its sample. Taken one sample at a time it can never move more than one step
    // at once, so it is the measure for the same voice in long blocks. Rates that sum exactly and
    // rates that do not; the sample is long enough to cross the binades at 2^15 and 2^16 frames.
    struct Case
    {
        // Slot 3 is included with tune of plus and minus an octave, and a 44100 Hz sample gives a
        // rate that does not divide evenly.
        int slotIndex;
        float tune;
        double sampleRate;
    };
    const Case cases[] { { 0, 0.0f, kRate },
                         { 3, 12.0f, kRate },
                         { 3, -12.0f, kRate },
                         { 0, 1.0f, kRate },
                         { 0, 0.0f, 44100.0 } };
    constexpr int kFrames = 100000;
    constexpr int kLongBlock = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tune) + " st, " + juce::String (c.sampleRate) + " Hz");
        const auto sample = makeSample (
            2, kFrames, [] (int channel, int i) { return 0.5f * std::sin (0.01f * i + channel); },
            c.sampleRate);
        // Plays long blocks while a whole one fits under longBlocksUntil, then single samples
        // until the voice stops, and returns the number of samples played.
        const auto endOf = [&] (int longBlocksUntil)
        {
            VoiceRig rig (c.slotIndex, kLongBlock);
            rig.set ("tune", c.tune);
            rig.set ("decay", 0.01f);
            rig.slot.installSample (sample);
            rig.slot.trigger (kRoot, kRoot, 1.0f);
            juce::AudioBuffer<float> out (2, kLongBlock);
            int played = 0;
            for (; played + kLongBlock <= longBlocksUntil && rig.slot.isActive();
                 played += kLongBlock)
                rig.slot.process (out, 0, kLongBlock, 0.0, true, false);
            for (; rig.slot.isActive(); ++played)
                rig.slot.process (out, 0, 1, 0.0, true, false);
            return played;
        };

        const int oneByOne = endOf (0);
        EXPECT_GT (oneByOne, kFrames / 4);
        // The last long block ends between 256 and 768 samples before the one-by-one end, so the
        // long blocks cover almost all of the silent stretch.
        EXPECT_EQ (endOf (oneByOne - kLongBlock / 2), oneByOne);
    }
}

TEST (SlotVoice, TriggerWithoutASampleLeavesThePlayingVoiceAlone)
{
    VoiceRig dropped, reference;
    const auto sample = sineSample (kBaseHz, 1.0);
    for (auto* rig : { &dropped, &reference })
    {
        rig->slot.installSample (sample);
        rig->slot.trigger (kRoot, kRoot, 1.0f);
        rig->render (1000);
    }

    // With no sample installed the trigger is expected to be ignored: the voice keeps playing as
    // if it never came.
    dropped.slot.dropSample();
    dropped.slot.trigger (kRoot + 7, kRoot, 0.2f);
    EXPECT_TRUE (dropped.slot.isActive());
    const auto out = dropped.render (1000);
    const auto expected = reference.render (1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), expected.getSample (0, i)) << "at " << i;
}

TEST (SlotVoice, BlockLongerThanPreparedPlaysAsIfPreparedForIt)
{
    constexpr int kLength = 3000;
    // Both rigs use the band-pass slot with bend and saturation, so every stage sees the oversized
    // block.
    VoiceRig small (kBandpassSlot, 64), large (kBandpassSlot, kLength);
    const auto sample = sineSample (kBaseHz, 1.0, 2);
    for (auto* rig : { &small, &large })
    {
        rig->set ("bend_up", 12.0f);
        rig->set ("sat", 0.3f);
        rig->slot.installSample (sample);
        rig->slot.trigger (kRoot, kRoot, 1.0f);
    }

    juce::AudioBuffer<float> out (2, kLength);
    out.clear();
    // One 3000-sample call on a slot prepared for 64 must equal the slot prepared for 3000.
    small.slot.process (out, 0, kLength, 0.0, true, false);
    const auto expected = large.render (kLength);
    ASSERT_GT (expected.getMagnitude (0, kLength), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLength; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "at " << i;
}

TEST (SlotVoice, FourthSlotBandPassIsTheFrameworkFilterToTheBit)
{
    // One octave wide is a Q of the square root of two; blocks of an odd length.
    constexpr int kBlock = 101, kLength = 24000;
    constexpr float kHz = 1500.0f;
    // A fixed seed makes the noise, and with it the comparison, the same on every run.
    juce::Random random (4);
    const auto noise = makeSample (
        2, 2 * kLength, [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });

    // The unfiltered slot's output is fed to the reference filter, so envelope and gains match and
    // only the filters can differ.
    VoiceRig plain (0, kBlock), filtered (kBandpassSlot, kBlock);
    filtered.values.set (paramId (kBandpassSlot, "bp_freq"), kHz);
    for (auto* rig : { &plain, &filtered })
    {
        rig->slot.installSample (noise);
        rig->slot.trigger (kRoot, kRoot, 1.0f);
    }
    const auto input = plain.render (kLength);
    const auto ours = filtered.render (kLength);

    juce::dsp::StateVariableTPTFilter<float> framework;
    framework.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 2 });
    framework.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    framework.setCutoffFrequency (kHz);
    framework.setResonance (std::sqrt (2.0f));
    auto theirs = input;
    // 24000 samples in blocks of 101 give 237 full blocks and a last one of 63, the same split the
    // filtered rig uses.
    for (int start = 0; start < kLength; start += kBlock)
    {
        juce::dsp::AudioBlock<float> block (
            theirs.getArrayOfWritePointers(), 2, static_cast<size_t> (start),
            static_cast<size_t> (std::min (kBlock, kLength - start)));
        framework.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    ASSERT_GT (ours.getMagnitude (0, kLength), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLength; ++i)
            ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i))
                << "channel " << c << " at " << i;
}

// Nothing installed or triggered: process must not write at all, so the buffer still counts as
// cleared.
TEST (SlotVoice, IdleSlotLeavesTheOutputUntouched)
{
    VoiceRig rig;
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    rig.slot.process (out, 0, 64, 0.0, true, false);
    EXPECT_TRUE (out.hasBeenCleared());
}

// A sample still at the rate it was loaded at (the engine's rate changed since) plays at its
// own speed until its reload lands, so a restored session never plays sharp.
TEST (SlotVoice, ASampleAtAnotherRatePlaysAtItsOwnSpeed)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        VoiceRig rig;
        // Frames equal the sample's own rate, so each sample lasts one second at that rate.
        rig.slot.installSample (
            makeSample (1, static_cast<int> (sampleRate), sine (440.0, sampleRate), sampleRate));
        rig.slot.trigger (kRoot, kRoot, 1.0f);
        const auto out = rig.render (samplesFor (0.5));
        EXPECT_NEAR (measureHz (out.getReadPointer (0), samplesFor (0.05), out.getNumSamples()),
                     440.0, 0.5);
    }
}

// Hosts can send NaN or infinity for any parameter; the voice must neither read outside its
// sample nor turn the value into sound.
TEST (SlotVoice, NonFiniteKnobValuesFallBackInsteadOfReachingTheReadPosition)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    // Each knob gets each bad value in turn, and the band-pass knobs and the master pitch get the
    // same value every time.
    for (const char* leaf :
         { "tune", "bend_up", "bend_down", "dly", "atk", "decay", "vol", "sat", "bits" })
        for (const float value : bad)
        {
            SCOPED_TRACE (juce::String (leaf) + " = " + juce::String (value));
            // Slot 3 with bit reduction enabled puts the band-pass and the crusher in the path as
            // well.
            VoiceRig rig (3);
            rig.values.set ("bits_enable", 1.0f);
            rig.set (leaf, value);
            rig.values.set (paramId (3, "bp_freq"), value);
            rig.values.set (paramId (3, "bp_width"), value);
            rig.slot.installSample (sineSample (kBaseHz, 0.2));
            rig.slot.trigger (kRoot, kRoot, 1.0f);
            const auto out = rig.render (samplesFor (0.3), static_cast<double> (value));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "at " << i;
            // Falling back to a usable value means the voice still sounds, not just that it stays
            // finite.
            EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
        }
}

} // namespace
} // namespace cv::vokra
