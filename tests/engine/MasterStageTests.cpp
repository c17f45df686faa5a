#include "engine/MasterFx.h"
#include "engine/SafetyLimiter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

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
    const Case cases[]{
        { 10, 0, 0 }, { 10, 70, 0 }, { 10, 100, -100 }, { 300, 0, 0 }, { 300, 70, 50 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.decayMs) + " ms, shaper " + juce::String (c.attack) + "/" +
                      juce::String (c.sustain));
        MasterFx master;
        master.prepare (kRate);
        master.trigger ();
        auto buffer = constantBuffer (2, samplesFor (0.5), 0.5f);
        for (int start = 0; start < buffer.getNumSamples (); start += 128)
        {
            const int n = std::min (128, buffer.getNumSamples () - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers (), 2, start, n);
            master.process (block, n, params (c.decayMs, c.attack, c.sustain));
        }

        const int decay = samplesFor (c.decayMs * 0.001);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            EXPECT_EQ (x[0], 0.0f); // no attack time: the note's first sample is silent
            for (int i = 1; i <= decay; ++i)
                ASSERT_GT (x[i], 0.0f) << "at " << i;
            for (int i = decay + 1; i < buffer.getNumSamples (); ++i)
                ASSERT_EQ (x[i], 0.0f) << "at " << i;
        }
    }
}

TEST (MasterFx, SilentBeforeTheFirstNote)
{
    MasterFx master;
    master.prepare (kRate);
    auto buffer = constantBuffer (2, 512, 0.5f);
    master.process (buffer, 512, params (300, 70, 0));
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (MasterFx, NoteDuringTheDecayRestartsWithOneSilentSample)
{
    MasterFx master;
    master.prepare (kRate);
    master.trigger ();
    auto first = constantBuffer (1, 2000, 0.5f);
    master.process (first, 2000, params (100, 0, 0));
    EXPECT_LT (first.getSample (0, 1999), 0.5f);
    EXPECT_GT (first.getSample (0, 1999), 0.0f);

    master.trigger ();
    auto second = constantBuffer (1, 3, 0.5f);
    master.process (second, 3, params (100, 0, 0));
    EXPECT_EQ (second.getSample (0, 0), 0.0f);
    EXPECT_EQ (second.getSample (0, 1), 0.5f);
}

TEST (MasterFx, ShaperLiftsTheAttackOfAHitWithinItsGainBound)
{
    // A hit: loud at once, then fading steadily.
    const int length = samplesFor (0.3);
    juce::AudioBuffer<float> hit (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            hit.setSample (c, i, 0.5f * std::exp (-static_cast<float> (i) / samplesFor (0.05)));

    const auto render = [&hit, length] (float attack)
    {
        MasterFx master;
        master.prepare (kRate);
        master.trigger ();
        juce::AudioBuffer<float> out (hit);
        master.process (out, length, params (300, attack, 0));
        return out;
    };
    const auto plain = render (0), lifted = render (100);

    const int onset = samplesFor (0.001);
    EXPECT_GT (lifted.getSample (0, onset), 1.5f * plain.getSample (0, onset));
    for (int i = 0; i < length; ++i)
    {
        ASSERT_GE (lifted.getSample (0, i), plain.getSample (0, i)) << "at " << i;
        ASSERT_LE (lifted.getSample (0, i), 8.0f * plain.getSample (0, i)) << "at " << i;
    }
}

TEST (OutputStage, SoftClipAndLimiterNeverLeaveFullScale)
{
    constexpr int kBlock = 128;
    constexpr float kScales[]{ 1.0f, 2.0f, 10.0f, 1000.0f };
    juce::Random random (17);
    SafetyLimiter limiter;
    limiter.prepare (kRate, kBlock, 2);
    limiter.reset ();

    juce::AudioBuffer<float> block (2, kBlock);
    for (int round = 0; round < 2000; ++round)
    {
        const float scale = kScales[round % 4];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                // Mostly noise at the scale, with full-size spikes of either sign now and then.
                const bool spike = random.nextInt (50) == 0;
                const float value = spike ? (random.nextBool () ? 1000.0f : -1000.0f)
                                          : scale * (random.nextFloat () * 2.0f - 1.0f);
                block.setSample (c, i, value);
            }

        softClip (block, kBlock);
        ASSERT_LE (block.getMagnitude (0, kBlock), 1.1047893f);
        limiter.process (block.getArrayOfWritePointers (), 2, kBlock);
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
    EXPECT_NEAR (buffer.getSample (0, 2), 0.001f * 1.5f * 1.1047893f, 1.0e-7f);
}

TEST (OutputStage, LimiterIgnoresEmptyCallsAndChannelsBeyondTwo)
{
    SafetyLimiter limiter;
    limiter.prepare (kRate, 64, 2);
    auto buffer = constantBuffer (3, 64, 5.0f);
    limiter.process (buffer.getArrayOfWritePointers (), 0, 64);
    limiter.process (buffer.getArrayOfWritePointers (), 2, 0);
    EXPECT_EQ (buffer.getSample (0, 0), 5.0f);

    limiter.process (buffer.getArrayOfWritePointers (), 3, 64);
    EXPECT_LE (buffer.getMagnitude (0, 0, 64), 1.0f);
    EXPECT_EQ (buffer.getSample (2, 0), 5.0f);
}

TEST (OutputStage, LimiterIsTheFrameworkLimiterToTheBit)
{
    // The framework limiter set up as the safety limiter describes itself: -0.5 dB, 50 ms
    // release. Loud and quiet stretches, over blocks of odd lengths, in mono and in stereo.
    constexpr int kBlockLengths[]{ 128, 1, 37, 512, 3 };
    for (int numChannels : { 2, 1 })
    {
        SCOPED_TRACE (juce::String (numChannels) + " channels");
        SafetyLimiter ours;
        ours.prepare (kRate, 512, 2);
        ours.reset ();
        juce::dsp::Limiter<float> theirs;
        theirs.prepare ({ kRate, 512, 2 });
        theirs.setThreshold (-0.5f);
        theirs.setRelease (50.0f);
        theirs.reset ();

        juce::Random random (23);
        for (int block = 0; block < 400; ++block)
        {
            const int n = kBlockLengths[static_cast<size_t> (block) % std::size (kBlockLengths)];
            const float scale = (block / 40) % 2 == 0 ? 3.0f : 0.05f;
            juce::AudioBuffer<float> a (numChannels, n);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, scale * (random.nextFloat () * 2.0f - 1.0f));
            auto b = a;

            ours.process (a.getArrayOfWritePointers (), numChannels, n);
            juce::dsp::AudioBlock<float> frameworkBlock (b);
            theirs.process (juce::dsp::ProcessContextReplacing<float> (frameworkBlock));
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                        << "block " << block << ", channel " << c << " at " << i;
        }
    }
}

} // namespace
} // namespace cv::vokra
