/*
 * Tests the master stage (MasterFx's envelope and transient shaper) and the output stage (softClip
 * and SafetyLimiter). Each MasterFx is prepared and triggered, then fed blocks, mostly of 128
 * samples cut from one buffer in place, so state carries across block edges. Results are checked
 * against fixed bounds and against twoFollowerReference, a per-sample shaper that the stage must
 * match to the bit when sustain is 0. The limiter is compared bit for bit with juce::dsp::Limiter
 * set to the same threshold and release. Other tests inject non-finite samples and check that the
 * stages recover, and compare the single finishEndedBlock pass with the separate steps it
 * replaces.
 */
#include "engine/MasterFx.h"
#include "engine/SafetyLimiter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

// Fills every sample of every channel with value.
juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

// Sets only the decay and the shaper's two amounts; the other Params members keep their defaults.
MasterFx::Params params (float decayMs, float attack, float sustain)
{
    MasterFx::Params p;
    p.decayMs = decayMs;
    p.transientAttack = attack;
    p.transientSustain = sustain;
    return p;
}

TEST (MasterFx, OutputFallsSilentOnceTheDecayHasRun)
{
    struct Case
    {
        float decayMs, attack, sustain;
    };
    // Short and long decays with the shaper off, at full attack with full negative sustain, and
    // with both amounts on.
    const Case cases[] {
        { 10, 0, 0 }, { 10, 70, 0 }, { 10, 100, -100 }, { 300, 0, 0 }, { 300, 70, 50 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.decayMs) + " ms, shaper " + juce::String (c.attack) + "/" +
                      juce::String (c.sustain));
        MasterFx master;
        master.prepare (kRate);
        master.trigger();
        // Half a second (24000 samples) of constant 0.5, longer than the 300 ms decay, so every
        // case has a silent tail to check.
        auto buffer = constantBuffer (2, samplesFor (0.5), 0.5f);
        for (int start = 0; start < buffer.getNumSamples(); start += 128)
        {
            const int n = std::min (128, buffer.getNumSamples() - start);
            // The block refers to the buffer's own memory from start, so processing writes into
            // buffer in place.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
            master.process (block, n, params (c.decayMs, c.attack, c.sustain));
        }

        // Decay length in samples; e.g. 10 ms at 48 kHz gives 480, so samples 1 to 480 must sound
        // and every sample from 481 on must be exactly zero.
        const int decay = samplesFor (c.decayMs * 0.001);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            EXPECT_EQ (x[0], 0.0f); // no attack time: the note's first sample is silent
            for (int i = 1; i <= decay; ++i)
                ASSERT_GT (x[i], 0.0f) << "at " << i;
            for (int i = decay + 1; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (x[i], 0.0f) << "at " << i;
        }
    }
}

TEST (MasterFx, SilentBeforeTheFirstNote)
{
    MasterFx master;
    master.prepare (kRate);
    auto buffer = constantBuffer (2, 512, 0.5f);
    // No trigger came before process, so the whole block must come out zeroed.
    master.process (buffer, 512, params (300, 70, 0));
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (MasterFx, NoteDuringTheDecayRestartsWithOneSilentSample)
{
    MasterFx master;
    master.prepare (kRate);
    master.trigger();
    auto first = constantBuffer (1, 2000, 0.5f);
    master.process (first, 2000, params (100, 0, 0));
    // 2000 samples into a 100 ms (4800-sample) decay, the level must be partway down: below 0.5
    // and above 0.
    EXPECT_LT (first.getSample (0, 1999), 0.5f);
    EXPECT_GT (first.getSample (0, 1999), 0.0f);

    master.trigger();
    auto second = constantBuffer (1, 3, 0.5f);
    master.process (second, 3, params (100, 0, 0));
    // The new trigger restarts the envelope: sample 0 is silent and sample 1 is back at the full
    // 0.5, since the shaper is off.
    EXPECT_EQ (second.getSample (0, 0), 0.0f);
    EXPECT_EQ (second.getSample (0, 1), 0.5f);
}

TEST (MasterFx, ShaperLiftsTheAttackOfAHitWithinItsGainBound)
{
    // A hit: loud at once, then fading steadily.
    const int length = samplesFor (0.3);
    // Decays with a time constant of 0.05 s, which is 2400 samples.
    juce::AudioBuffer<float> hit (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            hit.setSample (c, i, 0.5f * std::exp (-static_cast<float> (i) / samplesFor (0.05)));

    const auto render = [&hit, length] (float attack)
    {
        MasterFx master;
        master.prepare (kRate);
        master.trigger();
        juce::AudioBuffer<float> out (hit);
        master.process (out, length, params (300, attack, 0));
        return out;
    };
    // The same hit with the shaper's attack at 0 and at 100; the first is the baseline.
    const auto plain = render (0), lifted = render (100);

    // 1 ms (48 samples) into the hit, the lifted output must exceed 1.5 times the baseline.
    const int onset = samplesFor (0.001);
    EXPECT_GT (lifted.getSample (0, onset), 1.5f * plain.getSample (0, onset));
    for (int i = 0; i < length; ++i)
    {
        ASSERT_GE (lifted.getSample (0, i), plain.getSample (0, i)) << "at " << i;
        // Over the whole hit, the shaper may only raise each sample, and by at most 8 times.
        ASSERT_LE (lifted.getSample (0, i), 8.0f * plain.getSample (0, i)) << "at " << i;
    }
}

TEST (OutputStage, SoftClipAndLimiterNeverLeaveFullScale)
{
    constexpr int kBlock = 128;
    constexpr float kScales[] { 1.0f, 2.0f, 10.0f, 1000.0f };
    juce::Random random (17);
    SafetyLimiter limiter;
    limiter.prepare (kRate, kBlock, 2);
    limiter.reset();

    juce::AudioBuffer<float> block (2, kBlock);
    for (int round = 0; round < 2000; ++round)
    {
        // The scale cycles through 1, 2, 10 and 1000 from round to round.
        const float scale = kScales[round % 4];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                // Mostly noise at the scale, with full-size spikes of either sign now and then.
                const bool spike = random.nextInt (50) == 0;
                const float value = spike ? (random.nextBool() ? 1000.0f : -1000.0f)
                                          : scale * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (c, i, value);
            }

        softClip (block, kBlock);
        // Soft clip alone may pass full scale slightly; 1.1047893 is its ceiling here, the same
        // factor as in the small-signal slope checked below.
        ASSERT_LE (block.getMagnitude (0, kBlock), 1.1047893f);
        // The limiter then has to bring every sample to at most 1 in magnitude.
        limiter.process (block.getArrayOfWritePointers(), 2, kBlock);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const float y = block.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y));
                ASSERT_LE (std::abs (y), 1.0f);
            }
    }
}

TEST (OutputStage, SoftClipKeepsFullScaleNearFullScaleAndSmallSignalsSmooth)
{
    juce::AudioBuffer<float> buffer (1, 3);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (0, 1, -1.0f);
    buffer.setSample (0, 2, 0.001f);
    softClip (buffer, 3);
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (0, 1), -1.0f, 1.0e-5f);
    // Near zero the slope is 1.5 × 1.1047893 ≈ 1.657, so 0.001 becomes about 0.001657.
    EXPECT_NEAR (buffer.getSample (0, 2), 0.001f * 1.5f * 1.1047893f, 1.0e-7f);
}

TEST (OutputStage, LimiterIgnoresEmptyCallsAndChannelsBeyondTwo)
{
    SafetyLimiter limiter;
    limiter.prepare (kRate, 64, 2);
    auto buffer = constantBuffer (3, 64, 5.0f);
    // Zero channels or zero samples must each leave the buffer untouched, so 5.0 stays.
    limiter.process (buffer.getArrayOfWritePointers(), 0, 64);
    limiter.process (buffer.getArrayOfWritePointers(), 2, 0);
    EXPECT_EQ (buffer.getSample (0, 0), 5.0f);

    // Three channels given to a limiter prepared for two: the first two are limited and the third
    // keeps 5.0.
    limiter.process (buffer.getArrayOfWritePointers(), 3, 64);
    EXPECT_LE (buffer.getMagnitude (0, 0, 64), 1.0f);
    EXPECT_EQ (buffer.getSample (2, 0), 5.0f);
}

// The shaper as it was built first, with two followers and the sustain term on their gap, kept
// here as the reference the current stage must match wherever sustain is 0.
juce::AudioBuffer<float> twoFollowerReference (const juce::AudioBuffer<float>& input, float decayMs,
                                               float attack)
{
    // Each coefficient is exp(-1 / time constant in samples): 40 ms (1920 samples) for the slow
    // follower and 2 ms (96 samples) for the fast one.
    const auto sr = static_cast<float> (kRate);
    const float slow = std::exp (-1.0f / std::max (0.04f * sr, 1.0f));
    const float fast = std::exp (-1.0f / std::max (0.002f * sr, 1.0f));
    // At least one sample, so the envelope never divides by zero.
    const double decaySamples = std::max (kRate * decayMs * 0.001, 1.0);
    float fastEnv = 0.0f, slowEnv = 0.0f;
    juce::AudioBuffer<float> out (input);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto c = static_cast<double> (i);
        // The envelope is 0 at sample 0, 1 at sample 1, then falls linearly to 0 over
        // decaySamples; e.g. at 300 ms (14400 samples), sample 7201 gives 1 - 7200/14400 = 0.5.
        const double envelope =
            c < 1.0 ? c : (c < 1.0 + decaySamples ? 1.0 - (c - 1.0) / decaySamples : 0.0);
        const float level =
            (std::abs (out.getSample (0, i)) + std::abs (out.getSample (1, i))) / 2.0f;
        // The fast follower rises with the fast coefficient and falls with the slow one, while the
        // slow follower always uses the slow one.
        fastEnv = level + (level > fastEnv ? fast : slow) * (fastEnv - level);
        slowEnv = level + slow * (slowEnv - level);
        const float d = fastEnv - slowEnv;
        // The gain is 1 plus 8 × the attack fraction × the positive gap, clamped to [0, 8]; the
        // term on the negative gap is weighted 0, as sustain is 0. E.g. attack 70 and a gap of 0.1
        // give 1 + 8 · 0.7 · 0.1 = 1.56.
        const float g = juce::jlimit (0.0f, 8.0f,
                                      1.0f + 8.0f * (attack * 0.01f) * std::max (d, 0.0f) +
                                          4.0f * 0.0f * std::max (-d, 0.0f));
        const float e = static_cast<float> (envelope) * g;
        for (int ch = 0; ch < 2; ++ch)
            out.setSample (ch, i, out.getSample (ch, i) * e);
    }
    return out;
}

juce::AudioBuffer<float> decayingTone (double seconds)
{
    juce::AudioBuffer<float> tone (2, samplesFor (seconds));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            // A 1 kHz sine at 0.6 that falls with a 60 ms time constant.
            const double t = i / kRate;
            tone.setSample (
                c, i,
                static_cast<float> (0.6 * std::exp (-t / 0.06) *
                                    std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
        }
    return tone;
}

juce::AudioBuffer<float> shaped (const juce::AudioBuffer<float>& input, float decayMs, float attack,
                                 float sustain)
{
    MasterFx master;
    master.prepare (kRate);
    master.trigger();
    juce::AudioBuffer<float> out (input);
    // Processed in 128-sample blocks while the reference runs sample by sample, so a bitwise match
    // also shows that block edges change nothing.
    for (int start = 0; start < out.getNumSamples(); start += 128)
    {
        const int n = std::min (128, out.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
        master.process (block, n, params (decayMs, attack, sustain));
    }
    return out;
}

// Sum of squares over [from, to) on channel 0 only.
double energy (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (audio.getSample (0, i)) * audio.getSample (0, i);
    return sum;
}

TEST (MasterFx, SustainCutsOrLiftsTheTailAndAtZeroChangesNothing)
{
    const auto tone = decayingTone (0.3);
    // The tail is counted from 30 ms (1440 samples) to the end.
    const int tailStart = samplesFor (0.03), end = tone.getNumSamples();

    for (const float attack : { 0.0f, 70.0f, 100.0f })
    {
        SCOPED_TRACE (attack);
        const auto cut = shaped (tone, 300.0f, attack, -100.0f);
        const auto neutral = shaped (tone, 300.0f, attack, 0.0f);
        const auto lifted = shaped (tone, 300.0f, attack, 100.0f);
        // Sustain -100 must remove more than 1% of the tail's energy, and +100 must add more than
        // 1%.
        EXPECT_LT (energy (cut, tailStart, end), 0.99 * energy (neutral, tailStart, end));
        EXPECT_GT (energy (lifted, tailStart, end), 1.01 * energy (neutral, tailStart, end));

        const auto reference = twoFollowerReference (tone, 300.0f, attack);
        // At sustain 0, each channel must equal the reference byte for byte.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (neutral.getReadPointer (c), reference.getReadPointer (c),
                                    sizeof (float) * static_cast<size_t> (end)),
                       0);
    }
}

// One bad block must not leave the stage stuck: the next note sounds as if it never happened.
TEST (OutputStage, NonFiniteInputLeavesNoTraceInTheMasterStageOrTheLimiter)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    const auto tone = decayingTone (0.3);

    // Plays one note through the master stage, soft clip and limiter in 128-sample blocks, keeping
    // the state of the stages it is given.
    const auto play = [&tone] (MasterFx& master, SafetyLimiter& limiter)
    {
        juce::AudioBuffer<float> out (tone);
        master.trigger();
        for (int start = 0; start < out.getNumSamples(); start += 128)
        {
            const int n = std::min (128, out.getNumSamples() - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
            master.process (block, n, params (300.0f, 70.0f, 50.0f));
            softClip (block, n);
            limiter.process (block.getArrayOfWritePointers(), 2, n);
        }
        return out;
    };

    MasterFx cleanMaster;
    SafetyLimiter cleanLimiter;
    cleanMaster.prepare (kRate);
    cleanLimiter.prepare (kRate, 128, 2);
    // The baseline comes from fresh stages that never saw a bad sample.
    const auto expected = play (cleanMaster, cleanLimiter);

    for (const float value : bad)
    {
        SCOPED_TRACE (value);
        MasterFx master;
        SafetyLimiter limiter;
        master.prepare (kRate);
        limiter.prepare (kRate, 128, 2);

        auto poisoned = constantBuffer (2, 128, 0.5f);
        // One non-finite sample at frame 40 of the left channel.
        poisoned.setSample (0, 40, value);
        master.trigger();
        master.process (poisoned, 128, params (300.0f, 70.0f, 50.0f));
        softClip (poisoned, 128);
        limiter.process (poisoned.getArrayOfWritePointers(), 2, 128);
        // Even the poisoned block must come out finite and within full scale.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (poisoned.getSample (c, i)) &&
                             std::abs (poisoned.getSample (c, i)) <= 1.0f);

        // A second of silence lets the limiter recover, as it would after any loud block.
        auto silence = constantBuffer (2, samplesFor (1.0), 0.0f);
        master.process (silence, silence.getNumSamples(), params (300.0f, 70.0f, 50.0f));
        limiter.process (silence.getArrayOfWritePointers(), 2, silence.getNumSamples());
        // The silence must stay exactly silent: nothing from the bad value reaches the output.
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

        const auto after = play (master, limiter);
        // Channel 0 of the next note must be within 1e-3 of the clean run.
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_NEAR (after.getSample (0, i), expected.getSample (0, i), 1.0e-3f) << "at " << i;
    }
}

TEST (OutputStage, LimiterIsTheFrameworkLimiterToTheBit)
{
    // The framework limiter set up as the safety limiter describes itself: -0.5 dB, 50 ms
    // release. Loud and quiet stretches, over blocks of odd lengths, in mono and in stereo.
    constexpr int kBlockLengths[] { 128, 1, 37, 512, 3 };
    for (int numChannels : { 2, 1 })
    {
        SCOPED_TRACE (juce::String (numChannels) + " channels");
        SafetyLimiter ours;
        ours.prepare (kRate, 512, 2);
        ours.reset();
        juce::dsp::Limiter<float> theirs;
        // Set up with the same rate, block size and channel count as ours.
        theirs.prepare ({ kRate, 512, 2 });
        theirs.setThreshold (-0.5f);
        theirs.setRelease (50.0f);
        theirs.reset();

        juce::Random random (23);
        for (int block = 0; block < 400; ++block)
        {
            // Block lengths cycle through 128, 1, 37, 512 and 3, so block edges fall at many
            // different offsets.
            const int n = kBlockLengths[static_cast<size_t> (block) % std::size (kBlockLengths)];
            // The level switches every 40 blocks between 3.0, far over the threshold, and 0.05,
            // below it.
            const float scale = (block / 40) % 2 == 0 ? 3.0f : 0.05f;
            juce::AudioBuffer<float> a (numChannels, n);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, scale * (random.nextFloat() * 2.0f - 1.0f));
            auto b = a;

            ours.process (a.getArrayOfWritePointers(), numChannels, n);
            juce::dsp::AudioBlock<float> frameworkBlock (b);
            theirs.process (juce::dsp::ProcessContextReplacing<float> (frameworkBlock));
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                        << "block " << block << ", channel " << c << " at " << i;
        }
    }
}

// The one-pass ending leaves every state where the three passes it stands for leave them: the
// followers (heard through the next note), the other lanes and the buffer, to the bit.
TEST (MasterFx, EndingInOnePassIsTheSeparatePassesToTheBit)
{
    juce::Random random (3);
    // Four lane values, one of them tiny, with a per-sample factor for each lane.
    const auto others = Float4::lanes (0.9f, 0.5f, 0.25f, 1.0e-30f);
    const auto factors = Float4::lanes (0.999f, 0.99f, 0.9f, 0.5f);
    for (const auto& p : { params (20, 70, 0), params (20, 100, -80), params (20, 0, 0) })
        for (int channels : { 1, 2 })
            for (bool cleared : { false, true })
            {
                MasterFx oneByOne, together;
                for (auto* fx : { &oneByOne, &together })
                {
                    fx->prepare (kRate);
                    fx->trigger();
                    auto note = constantBuffer (2, 2000, 0.5f);
                    fx->process (note, note.getNumSamples(), p);
                    // 2000 samples exceed a 20 ms (960-sample) decay, so the envelope has ended
                    // before the tail arrives.
                    ASSERT_TRUE (fx->envelopeHasEnded());
                }

                juce::AudioBuffer<float> tail (channels, 300);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < tail.getNumSamples(); ++i)
                        tail.setSample (c, i, random.nextFloat() - 0.5f);
                // The cleared variant follows the path where the buffer is flagged as cleared and
                // skips zeroing.
                if (cleared)
                    tail.clear();
                juce::AudioBuffer<float> copy;
                copy.makeCopyOf (tail);

                // The separate passes: feed the followers, zero the tail unless it is flagged as
                // cleared, then decay the lanes with decayLanes.
                oneByOne.followEndedEnvelope (tail, tail.getNumSamples(), p);
                if (! tail.hasBeenCleared())
                    for (int c = 0; c < channels; ++c)
                        juce::FloatVectorOperations::multiply (tail.getWritePointer (c), 0.0f,
                                                               tail.getNumSamples());
                const auto expected = decayLanes (others, factors, tail.getNumSamples());
                auto lanes = others;
                // One call does all three on copy and updates lanes in place.
                together.finishEndedBlock (copy, channels, copy.getNumSamples(), p, lanes, factors);

                // The tail buffers of the two paths must match to the bit.
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (
                        std::memcmp (tail.getReadPointer (c), copy.getReadPointer (c),
                                     sizeof (float) * static_cast<size_t> (tail.getNumSamples())),
                        0);
                // Each lane after the single pass must equal decayLanes' result exactly.
                for (const auto& [a, b] : { std::pair { expected.lane0(), lanes.lane0() },
                                            std::pair { expected.lane1(), lanes.lane1() },
                                            std::pair { expected.lane2(), lanes.lane2() },
                                            std::pair { expected.lane3(), lanes.lane3() } })
                    EXPECT_EQ (a, b);

                // The followers are heard through the next note.
                auto first = constantBuffer (2, 400, 0.3f);
                juce::AudioBuffer<float> second;
                second.makeCopyOf (first);
                oneByOne.trigger();
                together.trigger();
                // The next note goes through both; equal outputs show the followers were left in
                // the same state.
                oneByOne.process (first, first.getNumSamples(), p);
                together.process (second, second.getNumSamples(), p);
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (
                        std::memcmp (first.getReadPointer (c), second.getReadPointer (c),
                                     sizeof (float) * static_cast<size_t> (first.getNumSamples())),
                        0);
            }
}

} // namespace
} // namespace cv::vokra
