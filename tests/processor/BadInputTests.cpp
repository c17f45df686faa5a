// What real sample folders and hosts send: float files holding NaN, infinity or absurd values,
// and parameters set to NaN. None of it may reach the speakers.
#include "engine/OfflineComposite.h"
#include "processor/Parameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace cv::vokra
{
namespace
{

using vokra_test::TempFolder;

// Besides the rate, this doubles as one second in frames, so 1.5 * kRate asks for 72000 frames and
// the written files share the processor's rate.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr float kInf = std::numeric_limits<float>::infinity();

// A decaying 200 Hz tone of half a second; bad (frame) replaces the frames it chooses to.
std::function<float (int, int)> toneWith (const std::function<bool (int)>& isBad, float badValue)
{
    // The channel argument is ignored, so both channels carry the same signal. isBad and badValue
    // are captured by copy, so the returned function can outlive the caller's arguments. The clean
    // tone decays as exp(-6t), so by frame 24000 (t = 0.5) its envelope is 0.5 * e^-3, about
    // 0.025.
    return [=] (int, int i)
    {
        if (isBad (i))
            return badValue;
        const double t = i / kRate;
        return static_cast<float> (0.5 * std::exp (-6.0 * t) *
                                   std::sin (juce::MathConstants<double>::twoPi * 200.0 * t));
    };
}

// The note-on goes only into the first block, at offset 0. The last block shrinks to the
// remainder: 72000 frames are 281 blocks of 256 and one of 64.
juce::AudioBuffer<float> playNote (VokraProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> all (2, numSamples), block (2, kBlock);
    for (int start = 0; start < numSamples; start += kBlock)
    {
        const int length = std::min (kBlock, numSamples - start);
        block.setSize (2, length, false, false, true);
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        processor.processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            all.copyFrom (channel, start, block, channel, 0, length);
    }
    return all;
}

// The parameter callback hands out the live tree's raw values, so the offline render sees exactly
// the values the live processor holds, including any non-finite one stored by a test. Band and
// sample are copied from each of the four slots, and one second (kRate frames) is rendered.
juce::AudioBuffer<float> renderOffline (VokraProcessor& processor)
{
    CompositeSetup setup;
    setup.parameters = [&processor] (const juce::String& id)
    { return processor.parameterTree().getRawParameterValue (id); };
    for (size_t i = 0; i < 4; ++i)
    {
        setup.bands[i] = static_cast<Band> (processor.library().slotState (i).band.load());
        setup.samples[i] = processor.layers().slot (i).getSample();
    }
    OfflineComposite composite;
    juce::AudioBuffer<float> out;
    composite.render (setup, out, kRate, static_cast<int> (kRate));
    return out;
}

::testing::AssertionResult finiteWithinFullScale (const juce::AudioBuffer<float>& audio,
                                                  int from = 0)
{
    // Only samples from index from onward are checked. The first NaN, infinity or magnitude above
    // 1 fails and reports its value, frame and channel.
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = from; i < audio.getNumSamples(); ++i)
        {
            const float x = audio.getSample (channel, i);
            if (! std::isfinite (x) || std::abs (x) > 1.0f)
                return ::testing::AssertionFailure()
                       << x << " at " << i << " on channel " << channel;
        }
    return ::testing::AssertionSuccess();
}

// Each test case builds its own processor through this, so no filter or shaper state carries over
// from an earlier case.
std::unique_ptr<VokraProcessor> processorWithShaper()
{
    auto processor = std::make_unique<VokraProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    vokra_test::setParameter (*processor, "trans_attack", 70.0f);
    vokra_test::setParameter (*processor, "trans_sustain", 50.0f);
    return processor;
}

// A failed ASSERT here returns only from this helper, so the calling test keeps running after a
// failed load.
void loadInto (VokraProcessor& processor, int slot, const juce::File& file)
{
    processor.library().enqueueLoad (slot, file, false);
    ASSERT_TRUE (vokra_test::settle (processor));
    ASSERT_NE (processor.layers().slot (static_cast<size_t> (slot)).getSample(), nullptr);
}

TEST (BadInput, FloatFilesWithNonFiniteOrAbsurdValuesPlayFiniteAndLeaveNoTrace)
{
    struct Case
    {
        const char* name;
        float value;
        std::function<bool (int)> where;
    };
    // Case values: frame 100 alone, frames 1000 to 4999 (4000 frames), or every even frame. The
    // value 1e-40 is below the smallest normal float, so those frames are denormal.
    const auto oneFrame = [] (int i) { return i == 100; };
    const Case cases[] {
        { "one NaN", std::numeric_limits<float>::quiet_NaN(), oneFrame },
        { "one +Inf", kInf, oneFrame },
        { "one -Inf", -kInf, oneFrame },
        { "one 1e30", 1.0e30f, oneFrame },
        { "a run of -1e30", -1.0e30f, [] (int i) { return i >= 1000 && i < 5000; } },
        { "denormals throughout", 1.0e-40f, [] (int i) { return i % 2 == 0; } },
    };

    TempFolder temp;
    const auto clean = temp.file ("Kick_clean.wav");
    // 24000 frames at kRate is half a second of stereo.
    ASSERT_TRUE (vokra_test::writeAudioFile (clean, kRate, 24000, 2,
                                             toneWith ([] (int) { return false; }, 0.0f), 32));

    // What the clean note sounds like on a processor that never saw a bad file.
    auto fresh = processorWithShaper();
    loadInto (*fresh, 0, clean);
    // This reference is rendered on a processor that never loaded a bad file, for comparison at
    // the end of each case.
    const auto expected = playNote (*fresh, static_cast<int> (kRate));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case name with spaces replaced by underscores gives, for example, Kick_one_NaN.wav.
        const auto bad = temp.file (juce::String ("Kick_") +
                                    juce::String (c.name).replaceCharacter (' ', '_') + ".wav");
        ASSERT_TRUE (
            vokra_test::writeAudioFile (bad, kRate, 24000, 2, toneWith (c.where, c.value), 32));

        auto processor = processorWithShaper();
        loadInto (*processor, 0, bad);
        // The note is played for 1.5 s. The magnitude check covers frames 48000 to 71999, the half
        // second after the one-second mark. The sample ended at 0.5 s, so anything left there is
        // state the bad values left ringing.
        const auto live = playNote (*processor, static_cast<int> (1.5 * kRate));
        EXPECT_TRUE (finiteWithinFullScale (live));
        EXPECT_LT (live.getMagnitude (static_cast<int> (kRate), static_cast<int> (0.5 * kRate)),
                   1.0e-6f)
            << "still sounding a second after the note";
        EXPECT_TRUE (finiteWithinFullScale (renderOffline (*processor)));

        // Reloading the clean file into the same processor must reproduce the fresh processor's
        // note to within 1e-4 on the left channel. That would fail if a bad value had stuck in a
        // filter or the shaper.
        loadInto (*processor, 0, clean);
        const auto next = playNote (*processor, static_cast<int> (kRate));
        for (int i = 0; i < next.getNumSamples(); ++i)
            ASSERT_NEAR (next.getSample (0, i), expected.getSample (0, i), 1.0e-4f) << "at " << i;
    }
}

// The second guard: a sample that never passed the decoder (as a future format might deliver)
// still cannot leave the chain stuck.
TEST (BadInput, ANonFiniteSampleHandedStraightToASlotIsSilencedByTheOutputStage)
{
    // Every frame is 0.3 except frame 300, which is NaN on both channels.
    juce::AudioBuffer<float> audio (2, 24000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, i == 300 ? std::numeric_limits<float>::quiet_NaN() : 0.3f);

    auto processor = processorWithShaper();
    // The buffer is installed directly instead of through enqueueLoad, so whatever the load path
    // does to bad values never runs. Each slot gets its own copy of the audio.
    for (size_t slot = 0; slot < 4; ++slot)
        processor->layers().slot (slot).installSample (
            new SampleBuffer (juce::AudioBuffer<float> (audio), kRate, "raw"));
    const auto live = playNote (*processor, static_cast<int> (1.5 * kRate));
    EXPECT_TRUE (finiteWithinFullScale (live));
    EXPECT_LT (live.getMagnitude (static_cast<int> (kRate), static_cast<int> (0.5 * kRate)),
               1.0e-6f);
    EXPECT_TRUE (finiteWithinFullScale (renderOffline (*processor)));
}

// A host sets a parameter through its normalised value, and NaN and infinity pass unchecked.
TEST (BadInput, NonFiniteParametersFromTheHostNeverReachTheReadPositionOrTheFilters)
{
    // The tone is built without any bad frames, so only the parameter can make the output
    // non-finite.
    juce::AudioBuffer<float> tone (2, 24000);
    const auto clean = toneWith ([] (int) { return false; }, 0.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (channel, i, clean (channel, i));
    // One shared sample is installed in every slot.
    const SampleBuffer::Ptr sample (new SampleBuffer (std::move (tone), kRate, "tone"));

    // 15 ids times three values give 45 runs, each on a fresh processor.
    const char* ids[] { "slot0_tune",     "slot3_tune",   "master_pitch", "xover_low",
                        "xover_high",     "xover_slope",  "root_note",    "slot3_bp_freq",
                        "slot3_bp_width", "master_decay", "trans_attack", "trans_sustain",
                        "slot1_bend_up",  "slot2_dly",    "global_tag" };
    for (const char* id : ids)
        for (const float value : { std::numeric_limits<float>::quiet_NaN(), kInf, -kInf })
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (value));
            auto processor = processorWithShaper();
            for (int slot = 0; slot < kNumSlots; ++slot)
                processor->layers().slot (slot).installSample (sample);
            // Where the framework leaves a non-finite value a host sets (its own range check is
            // an assertion only).
            processor->parameterTree().getRawParameterValue (id)->store (value);

            const auto live = playNote (*processor, static_cast<int> (0.5 * kRate));
            EXPECT_TRUE (finiteWithinFullScale (live));
            // Besides staying finite, the note must still be audible above 0.01, so muting
            // everything would not pass.
            EXPECT_GT (live.getMagnitude (0, live.getNumSamples()), 0.01f);
            EXPECT_TRUE (finiteWithinFullScale (renderOffline (*processor)));
        }
}

} // namespace
} // namespace cv::vokra
