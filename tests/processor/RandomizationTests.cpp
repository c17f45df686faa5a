/*
 * Checks the dice operations reached through processor.dice(), which are knob, band, tuning,
 * master and round-robin rerolls plus sample reloads, along with the free helpers pickOther and
 * profileFor. Most tests snapshot every ranged parameter's normalised value before and after a
 * roll, then compare the two maps to learn which IDs moved. rnd_intensity bounds how far a roll
 * may move a knob, and the lock parameters, per slot or per subsystem, hold operations back. The
 * tag test waits on the background loader through settle, so sample picks and crossover moves
 * triggered by global_tag are finished before they are checked.
 */
#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/RandomizationEngine.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

using vokra_test::rawValue;
using vokra_test::setParameter;

// Records each ranged parameter's normalised 0..1 value by ID; parameters that are not ranged are
// left out.
std::map<juce::String, float> normalisedValues (VokraProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Lists the IDs whose value differs between the maps. Both maps come from the same processor, so
// every ID is present in both and at() finds it.
std::vector<juce::String> changedBetween (const std::map<juce::String, float>& before,
                                          const std::map<juce::String, float>& after)
{
    std::vector<juce::String> changed;
    for (const auto& [id, value] : before)
        if (after.at (id) != value)
            changed.push_back (id);
    return changed;
}

TEST (Randomization, IntensityBoundsHowFarAKnobMoves)
{
    VokraProcessor processor;
    // At intensity 1 a roll is expected to move each knob by at most 0.01 in normalised terms,
    // plus rounding to its step.
    setParameter (processor, "rnd_intensity", 1.0f);
    for (int roll = 0; roll < 50; ++roll)
    {
        const auto before = normalisedValues (processor);
        processor.dice().rerollKnobs();
        const auto after = normalisedValues (processor);
        for (const auto& id : changedBetween (before, after))
        {
            // Volumes are skipped here because they follow their own floor rule, checked in the
            // next test.
            if (id.endsWith ("_vol"))
                continue;
            // A knob with a step lands on the step nearest to where the dice sent it.
            const auto& range = processor.parameterTree().getParameter (id)->getNormalisableRange();
            // Gives the step in normalised units. For example, an interval of 1 on a 0..100 range
            // gives 0.01, allowing an extra 0.005 for landing on the nearest grid point.
            const float step = range.interval / (range.end - range.start);
            EXPECT_LE (std::abs (after.at (id) - before.at (id)), 0.01f + step / 2.0f + 1.0e-6f)
                << id;
        }
    }

    // At full intensity, 200 rolls of one attack knob are expected to reach exactly 0 and exactly
    // 1, so the whole range is reachable.
    setParameter (processor, "rnd_intensity", 100.0f);
    float lowest = 1.0f, highest = 0.0f;
    for (int roll = 0; roll < 200; ++roll)
    {
        processor.dice().rerollKnobs();
        const float value = processor.parameterTree().getParameter ("slot1_atk")->getValue();
        lowest = std::min (lowest, value);
        highest = std::max (highest, value);
    }
    EXPECT_EQ (lowest, 0.0f);
    EXPECT_EQ (highest, 1.0f);
}

TEST (Randomization, KnobsLeaveTuningSwitchesMasterAndCrossoverAloneAndVolumesStayLoud)
{
    VokraProcessor processor;
    setParameter (processor, "rnd_intensity", 100.0f);
    for (int roll = 0; roll < 30; ++roll)
    {
        const auto before = normalisedValues (processor);
        processor.dice().rerollKnobs();
        // Only what the parameter table marks as rolled by the knob dice moves.
        for (const auto& id : changedBetween (before, normalisedValues (processor)))
        {
            // knobDiceSlot returns a negative value for IDs the knob dice must leave alone.
            EXPECT_GE (knobDiceSlot (id), 0) << id;
            EXPECT_FALSE (id.endsWith ("_tune")) << id; // tuning has dice of its own
        }
        // Volumes may be rolled but must never land below 0.7 in plain units, checked with a small
        // tolerance.
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_GE (rawValue (processor, paramId (slot, "vol")), 0.7f - 1.0e-4f);
    }
}

TEST (Randomization, LocksHoldBackEveryOperation)
{
    VokraProcessor processor;
    setParameter (processor, "rnd_intensity", 100.0f);
    // Locks the slot whose parameters carry the slot1_ prefix, which is library slot index 1.
    setParameter (processor, "slot1_slot_lock", 1.0f);
    processor.library().setSlotBand (0, 0);
    processor.library().setSlotBand (1, 1);
    processor.library().setSlotBand (2, 2);
    // Gives slot 1 a candidate file, so a reload would have something to pick; the empty file
    // checked below then shows that the lock, not an empty pool, kept it out.
    processor.library().source (1).pool.filtered.add (juce::File ("/nowhere/kick.wav"));

    for (int round = 0; round < 20; ++round)
    {
        const auto before = normalisedValues (processor);
        processor.dice().reloadSamples();
        processor.dice().rerollKnobs();
        processor.dice().rerollBands();
        processor.dice().rerollTuning();
        processor.dice().rerollMaster();
        processor.dice().rerollRoundRobin();
        for (const auto& id : changedBetween (before, normalisedValues (processor)))
            EXPECT_FALSE (id.startsWith ("slot1_")) << id;
        EXPECT_EQ (processor.library().slotState (1).band.load(), 1);
        EXPECT_TRUE (processor.library().slotState (1).file.isEmpty());
    }

    // Each subsystem lock stops its own operation.
    for (const char* lock :
         { "rnd_lock_knobs", "rnd_lock_bands", "rnd_lock_tuning", "rnd_lock_master" })
        setParameter (processor, lock, 1.0f);
    // With every subsystem locked, no parameter may move and neither may the band of slot 0, which
    // has no slot lock.
    const auto before = normalisedValues (processor);
    const int band0 = processor.library().slotState (0).band.load();
    processor.dice().rerollKnobs();
    processor.dice().rerollBands();
    processor.dice().rerollTuning();
    processor.dice().rerollMaster();
    EXPECT_TRUE (changedBetween (before, normalisedValues (processor)).empty());
    EXPECT_EQ (processor.library().slotState (0).band.load(), band0);
}

TEST (Randomization, BandShufflesAlwaysChangeTheAssignmentWhenTheyCan)
{
    VokraProcessor processor;
    processor.library().setSlotBand (0, 0);
    processor.library().setSlotBand (1, 1);
    processor.library().setSlotBand (2, 2);
    // Only slots 0 to 2 are shuffled; slot 3 stays on band 3, as checked inside the loop.
    for (int roll = 0; roll < 100; ++roll)
    {
        const std::array<int, 3> before { processor.library().slotState (0).band.load(),
                                          processor.library().slotState (1).band.load(),
                                          processor.library().slotState (2).band.load() };
        processor.dice().rerollBands();
        const std::array<int, 3> after { processor.library().slotState (0).band.load(),
                                         processor.library().slotState (1).band.load(),
                                         processor.library().slotState (2).band.load() };
        // Every roll must give a different assignment, and the sorted result shows the bands are
        // still a permutation of 0, 1 and 2.
        EXPECT_NE (before, after);
        auto sorted = after;
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (sorted, (std::array<int, 3> { 0, 1, 2 }));
        EXPECT_EQ (processor.library().slotState (3).band.load(), 3);
    }

    // All three on one band cannot change, but the crossovers still move.
    for (int slot = 0; slot < 3; ++slot)
        processor.library().setSlotBand (slot, 0);
    setParameter (processor, "rnd_intensity", 50.0f);
    setParameter (processor, "xover_low", 400.0f); // mid-range, where no roll can stay clamped
    const float low = rawValue (processor, "xover_low");
    // With slots 0 to 2 all on band 0 no permutation can differ, so the roll is expected to move
    // the crossover instead.
    processor.dice().rerollBands();
    EXPECT_EQ (processor.library().slotState (1).band.load(), 0);
    EXPECT_NE (rawValue (processor, "xover_low"), low);
    // xover_high stays at least 0.1 above xover_low in normalised terms, capped at 1, with a small
    // tolerance.
    EXPECT_GE (
        processor.parameterTree().getParameter ("xover_high")->getValue(),
        std::min (processor.parameterTree().getParameter ("xover_low")->getValue() + 0.1f, 1.0f) -
            1.0e-4f);
}

TEST (Randomization, RoundRobinStepsStayWithinFivePercent)
{
    VokraProcessor processor;
    for (int roll = 0; roll < 200; ++roll)
    {
        const float bandpass = rawValue (processor, "slot3_bp_freq");
        const float low = rawValue (processor, "xover_low");
        processor.dice().rerollRoundRobin();
        // Each round-robin step moves a value by at most 5% of its previous value; the factor
        // 0.0501 leaves room for float rounding.
        EXPECT_NEAR (rawValue (processor, "slot3_bp_freq"), bandpass, bandpass * 0.0501f);
        EXPECT_NEAR (rawValue (processor, "xover_low"), low, low * 0.0501f);
        // xover_high stays at least 5% above xover_low, capped at 12000, with half a unit of
        // tolerance.
        EXPECT_GE (rawValue (processor, "xover_high"),
                   std::min (12000.0f, 1.05f * rawValue (processor, "xover_low")) - 0.5f);
        EXPECT_GE (rawValue (processor, "slot3_bp_freq"), 20.0f);
        EXPECT_LE (rawValue (processor, "slot3_bp_freq"), 20000.0f);
    }

    setParameter (processor, "global_tag",
                  vokra_test::tagValue (
                      cv::vokra::tags::TagChoice::eightOhEight)); // melodic: no tuning moves
    const auto before = normalisedValues (processor);
    processor.dice().rerollRoundRobin();
    for (const auto& id : changedBetween (before, normalisedValues (processor)))
        EXPECT_FALSE (id.endsWith ("_tune")) << id;
}

TEST (Randomization, PickOtherNeverRepeatsAndCoversTheOthers)
{
    juce::Random random (3);
    // With no choices the result is -1; with a single choice that one index is returned, even
    // though it equals the excluded index.
    EXPECT_EQ (pickOther (random, 0, -1), -1);
    EXPECT_EQ (pickOther (random, 1, 0), 0);
    std::array<int, 5> seen {};
    for (int i = 0; i < 2000; ++i)
    {
        const int pick = pickOther (random, 5, 2);
        ASSERT_NE (pick, 2);
        ++seen[static_cast<size_t> (pick)];
    }
    // 2000 picks over four allowed indices average 500 each; requiring more than 400 for each
    // checks that the picks are spread.
    for (int index : { 0, 1, 3, 4 })
        EXPECT_GT (seen[static_cast<size_t> (index)], 400);
}

TEST (Randomization, ChoosingATagMovesTheCrossoverAndPicksNewSamplesButARestoreDoesNot)
{
    vokra_test::TempFolder temp;
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Kick_A.wav"), 48000.0, 4800, 1,
                                             vokra_test::sine (60.0, 48000.0)));
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Kick_B.wav"), 48000.0, 4800, 1,
                                             vokra_test::sine (70.0, 48000.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    setParameter (processor, "global_tag",
                  vokra_test::tagValue (cv::vokra::tags::TagChoice::snare));
    ASSERT_TRUE (vokra_test::settle (processor));
    // The scan of slot 0 runs on the loader; settle waits for the scan and for the completions it
    // posts to the message thread.
    processor.library().beginScan (0, temp.path(), {}, true);
    ASSERT_TRUE (vokra_test::settle (processor));
    EXPECT_TRUE (processor.library().slotState (0).file.isEmpty()); // no snares in the folder

    setParameter (processor, "global_tag", vokra_test::tagValue (cv::vokra::tags::TagChoice::kick));
    ASSERT_TRUE (vokra_test::settle (processor));
    // The kick profile places the crossovers at 60 and 1000, so choosing the tag applied them.
    EXPECT_NEAR (rawValue (processor, "xover_low"), 60.0f, 0.01f);
    EXPECT_NEAR (rawValue (processor, "xover_high"), 1000.0f, 0.1f);
    EXPECT_TRUE (processor.library().slotState (0).file.contains ("Kick_"))
        << processor.library().slotState (0).file;
    // The picked file is also installed as the slot's sample in the layers.
    EXPECT_NE (processor.layers().slot (0).getSample(), nullptr);

    // FX suggests no crossover: it stays, but samples are still picked again.
    setParameter (processor, "xover_low", 300.0f);
    setParameter (processor, "global_tag", vokra_test::tagValue (cv::vokra::tags::TagChoice::fx));
    ASSERT_TRUE (vokra_test::settle (processor));
    // The crossover set by hand survives choosing FX, whose profile suggests none.
    EXPECT_NEAR (rawValue (processor, "xover_low"), 300.0f, 0.01f);

    // A restored state with another tag refilters the pools but keeps its own crossover.
    VokraProcessor source;
    setParameter (source, "global_tag", vokra_test::tagValue (cv::vokra::tags::TagChoice::tom));
    setParameter (source, "xover_low", 777.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    // Restoring brings in the tom tag without the tag-change path that moves crossovers, so the
    // saved 777 remains.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (vokra_test::settle (processor));
    EXPECT_NEAR (rawValue (processor, "xover_low"), 777.0f, 0.05f);
    // currentTag reports the tag index from the restored state, which matches the tom choice's raw
    // value.
    EXPECT_EQ (processor.currentTag(), 2);
}

TEST (Randomization, ProfilesNameTheBandsOfEveryTag)
{
    // profileFor maps a tag index to band names and crossover points; the labels are compared as C
    // strings.
    EXPECT_STREQ (profileFor (1).low, "SUB");
    EXPECT_STREQ (profileFor (0).high, "SIZZLE");
    EXPECT_EQ (profileFor (9).xoverLow, 80.0f);
    EXPECT_EQ (profileFor (99).xoverLow, 0.0f);   // clamped to Instrument Bass
    EXPECT_EQ (profileFor (-3).xoverLow, 250.0f); // clamped to Snare
}

} // namespace
} // namespace cv::vokra
