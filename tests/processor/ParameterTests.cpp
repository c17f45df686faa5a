/*
 * Checks the parameter set that the processor shows to a host against the specs and identifiers in
 * the parameter header: the range, unit, default and text precision of every float, the 72 unique
 * identifiers with the per-slot ones first, discrete parameters that step through each whole
 * value, the fourth slot's wider tuning and its bandpass, skew midpoints, decimals in text, and
 * what resetToDefaults keeps. floatsFromTheHeader rebuilds the expected float list in host order,
 * and the first test compares getParameters against it entry by entry.
 */
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace cv::vokra
{
namespace
{

// The float parameters as the one identity header defines them, in the order the host lists them.
std::vector<std::pair<juce::String, FloatSpec>> floatsFromTheHeader()
{
    // For each slot, in order: vol, tune, dly, then the two bandpass floats on the bandpass slot
    // only, then seven more. The seven global floats follow. With four slots that makes 3 × 10 +
    // 12 + 7 = 49 floats.
    std::vector<std::pair<juce::String, FloatSpec>> floats;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const bool bandpass = slot == kBandpassSlot;
        const auto add = [&] (const char* leaf, const FloatSpec& spec)
        { floats.emplace_back (paramId (slot, leaf), spec); };
        add (ids::vol, specs::vol);
        // The bandpass slot uses its own tune spec.
        add (ids::tune, bandpass ? specs::bandpassTune : specs::tune);
        add (ids::dly, specs::dly);
        if (bandpass)
        {
            add (ids::bpFreq, specs::bpFreq);
            add (ids::bpWidth, specs::bpWidth);
        }
        for (const auto& [leaf, spec] : { std::pair { ids::atk, specs::atk },
                                          { ids::decay, specs::decay },
                                          { ids::sat, specs::sat },
                                          { ids::bendUp, specs::bendUp },
                                          { ids::bendDown, specs::bendDown },
                                          { ids::btime, specs::btime },
                                          { ids::bits, specs::bits } })
            add (leaf, spec);
    }
    for (const auto& [id, spec] : { std::pair { ids::masterDecay, specs::masterDecay },
                                    { ids::masterSustain, specs::masterSustain },
                                    { ids::masterPitch, specs::masterPitch },
                                    { ids::transAttack, specs::transAttack },
                                    { ids::transSustain, specs::transSustain },
                                    { ids::xoverLow, specs::xoverLow },
                                    { ids::xoverHigh, specs::xoverHigh } })
        floats.emplace_back (id, spec);
    return floats;
}

// What a host reads of a parameter through the plug-in interface: the normalised default, the text
// it shows for it, the unit and the number of steps.
TEST (ParameterSet, TheHostSeesEveryFloatAsTheHeaderDefinesIt)
{
    VokraProcessor processor;
    const auto floats = floatsFromTheHeader();
    std::vector<juce::String> listed;
    // Only AudioParameterFloat entries are kept, in the order getParameters lists them.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            listed.push_back (ranged->getParameterID());
    ASSERT_EQ (listed.size(), floats.size());

    for (size_t i = 0; i < floats.size(); ++i)
    {
        const auto& [id, spec] = floats[i];
        SCOPED_TRACE (id.toStdString());
        EXPECT_EQ (listed[i], id); // the host's order
        auto* parameter = processor.parameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        // Exact comparisons, because the range is expected to be built straight from the spec.
        EXPECT_EQ (range.start, spec.start);
        EXPECT_EQ (range.end, spec.end);
        EXPECT_EQ (range.interval, spec.step);
        EXPECT_EQ (range.skew, spec.skew);
        EXPECT_EQ (parameter->getLabel(), spec.unit);
        EXPECT_FALSE (parameter->isDiscrete());

        // Continuous ranges lose a few ulps on the way through the normalised value.
        const float tolerance = std::max (1.0e-4f, std::abs (spec.defaultValue) * 1.0e-6f);
        const float hostDefault = parameter->getDefaultValue();
        EXPECT_NEAR (parameter->convertFrom0to1 (hostDefault), spec.defaultValue, tolerance);
        const auto text = parameter->getText (hostDefault, 100);
        EXPECT_NEAR (text.getFloatValue(), spec.defaultValue, tolerance) << text;
        const int decimals = decimalsForStep (spec.step);
        // Counts the characters after the first "." in the text; a step that gives zero decimals
        // must produce text with no "." at all, which yields an empty string.
        EXPECT_EQ (text.fromFirstOccurrenceOf (".", false, false).length(), decimals) << text;
    }
}

// The rest are whole numbers, choices and switches; saved sessions and host automation find every
// parameter by its identifier, so each one is listed once, slots first.
TEST (ParameterSet, SeventyTwoUniqueIdentifiersSlotsFirst)
{
    VokraProcessor processor;
    std::set<juce::String> seen;
    int lastSlot = 0;
    bool globalsBegun = false;
    for (auto* parameter : processor.getParameters())
    {
        // A reference dynamic_cast throws if any parameter is not ranged.
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        EXPECT_TRUE (seen.insert (id).second) << id;
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getVersionHint(), 1);
        const bool perSlot = id.startsWith ("slot");
        // Once a global identifier has appeared, no per-slot identifier may follow it.
        EXPECT_FALSE (perSlot && globalsBegun) << id;
        globalsBegun = globalsBegun || ! perSlot;
        if (perSlot)
        {
            // Reads the number after "slot": "slot3_tune" gives "3_tune", and getIntValue returns
            // 3.
            const int slot = id.fromFirstOccurrenceOf ("slot", false, false).getIntValue();
            // Slot numbers appear in order, with no gaps.
            EXPECT_TRUE (slot == lastSlot || slot == lastSlot + 1) << id;
            lastSlot = slot;
        }
    }
    EXPECT_EQ (seen.size(), 72u);
    EXPECT_EQ (lastSlot, kNumSlots - 1);

    const struct
    {
        const char* id;
        juce::String defaultText;
    } discrete[] = {
        { ids::globalTag, "Kick" }, { ids::rndIntensity, "5" }, { ids::rootNote, "60" },
        { ids::voices, "4" },       { ids::bitsEnable, "Off" }, { ids::xoverSlope, "24 dB/oct" },
    };
    for (const auto& d : discrete)
    {
        auto* parameter = processor.parameterTree().getParameter (d.id);
        ASSERT_NE (parameter, nullptr) << d.id;
        // The text each discrete parameter shows at its default.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), d.defaultText) << d.id;
    }
    for (int slot = 0; slot < kNumSlots; ++slot)
        for (const char* leaf : { ids::mute, ids::solo, ids::slotLock })
            EXPECT_TRUE (seen.count (paramId (slot, leaf)));
    for (const char* lock : { ids::rndLockSamples, ids::rndLockKnobs, ids::rndLockBands,
                              ids::rndLockTuning, ids::rndLockMaster })
        EXPECT_TRUE (seen.count (lock));
}

// Hosts offer discrete parameters as lists of their values (LV2 enumerations, VST3 step counts):
// every whole number, choice and switch must be one, with one step per value, and no knob may be.
TEST (ParameterSet, WholeNumbersChoicesAndSwitchesStepThroughEveryValue)
{
    VokraProcessor processor;
    int discrete = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (ranged->getParameterID().toStdString());
        // Int, Choice and Bool parameters count as whole-valued, and these alone must report that
        // they are discrete.
        const bool wholeValued = dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr ||
                                 dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ||
                                 dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        EXPECT_EQ (parameter->isDiscrete(), wholeValued);
        if (! wholeValued)
            continue;
        ++discrete;
        const auto& range = ranged->getNormalisableRange();
        // One step per whole value: a switch from 0 to 1 has 2 steps, and a range from 0 to 3 has
        // 4.
        EXPECT_EQ (parameter->getNumSteps(), juce::roundToInt (range.end - range.start) + 1);
    }
    EXPECT_EQ (discrete,
               23); // 12 slot switches, the tag, 3 whole numbers, the enable, the slope, 5 locks
}

TEST (ParameterSet, TuningRangeIsWiderOnTheFourthSlot)
{
    VokraProcessor processor;
    auto* slot3 = processor.parameterTree().getParameter ("slot3_tune");
    auto* slot0 = processor.parameterTree().getParameter ("slot0_tune");
    // The same −12 is asked of both slots; slot 0 comes back at −6, the bottom of its range, while
    // slot 3 keeps −12.
    slot3->setValueNotifyingHost (slot3->convertTo0to1 (-12.0f));
    slot0->setValueNotifyingHost (slot0->convertTo0to1 (-12.0f));
    EXPECT_FLOAT_EQ (processor.parameterTree().getRawParameterValue ("slot3_tune")->load(), -12.0f);
    EXPECT_FLOAT_EQ (processor.parameterTree().getRawParameterValue ("slot0_tune")->load(), -6.0f);
}

TEST (ParameterSet, OnlyTheFourthSlotHasABandpass)
{
    VokraProcessor processor;
    EXPECT_NE (processor.parameterTree().getParameter ("slot3_bp_freq"), nullptr);
    EXPECT_NE (processor.parameterTree().getParameter ("slot3_bp_width"), nullptr);
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ (processor.parameterTree().getParameter (paramId (slot, "bp_freq")), nullptr);
        EXPECT_EQ (processor.parameterTree().getParameter (paramId (slot, "bp_width")), nullptr);
    }
}

TEST (ParameterSet, SkewsPutTheControlMiddleWhereIntended)
{
    VokraProcessor processor;
    const std::vector<std::pair<const char*, float>> middles { { "slot3_bp_freq", 632.46f },
                                                               { "xover_low", 400.0f },
                                                               { "xover_high", 3464.1f } };
    for (const auto& [id, middle] : middles)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameterTree().getParameter (id);
        // Checked to within 0.1 % of the expected middle.
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), middle, middle * 1.0e-3f);
    }
}

TEST (ParameterSet, TextConversionUsesDecimalsOfTheStep)
{
    // A step of 0 gives 7 decimals; other steps give just enough decimals to show them, so 0.25
    // gives 2.
    const std::vector<std::pair<float, int>> cases { { 0.0f, 7 },    { 1.0f, 0 },  { 5.0f, 0 },
                                                     { 0.1f, 1 },    { 0.01f, 2 }, { 0.001f, 3 },
                                                     { 0.0001f, 4 }, { 0.25f, 2 } };
    for (const auto& [step, decimals] : cases)
        EXPECT_EQ (decimalsForStep (step), decimals) << step;

    VokraProcessor processor;
    auto* decay = processor.parameterTree().getParameter ("master_decay");
    // master_decay shows whole numbers, so 123 appears with no decimals.
    EXPECT_EQ (decay->getText (decay->convertTo0to1 (123.0f), 100), "123");
    // The " ms" unit in the text is accepted when it is parsed back.
    EXPECT_NEAR (decay->getValueForText ("42 ms"), decay->convertTo0to1 (42.0f), 1.0e-6f);
}

TEST (ParameterSet, ResetToDefaultsReturnsKnobsButKeepsSwitchesChoicesAndCrossover)
{
    VokraProcessor processor;
    const auto set = [&] (const juce::String& id, float value)
    {
        auto* parameter = processor.parameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    const auto raw = [&] (const juce::String& id)
    { return processor.parameterTree().getRawParameterValue (id)->load(); };

    // All four slots get knob values and switch settings that differ from the defaults.
    for (int slot = 0; slot < 4; ++slot)
    {
        set (paramId (slot, "vol"), 0.2f);
        set (paramId (slot, "tune"), 3.0f);
        set (paramId (slot, "btime"), 100.0f);
        set (paramId (slot, "mute"), 1.0f);
        set (paramId (slot, "solo"), 1.0f);
        set (paramId (slot, "slot_lock"), 1.0f);
    }
    set ("slot3_bp_freq", 5000.0f);
    set ("slot3_bp_width", 3.0f);
    set ("master_pitch", 7.0f);
    set ("trans_sustain", -50.0f);
    set ("master_sustain", 0.3f);
    set ("global_tag", vokra_test::tagValue (cv::vokra::tags::TagChoice::eightOhEight));
    set ("root_note", 48.0f);
    set ("xover_low", 120.0f);
    set ("xover_high", 9000.0f);
    set ("xover_slope", 2.0f);
    set ("rnd_lock_knobs", 1.0f);
    set ("bits_enable", 1.0f);

    processor.resetToDefaults();

    // Knobs return to their defaults, while mute, solo and slot lock stay on.
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_FLOAT_EQ (raw (paramId (slot, "vol")), 0.85f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "tune")), 0.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "btime")), 0.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "mute")), 1.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "solo")), 1.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "slot_lock")), 1.0f);
    }
    // A tolerance is used because the skewed range does not round-trip exactly.
    EXPECT_NEAR (raw ("slot3_bp_freq"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (raw ("slot3_bp_width"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("master_pitch"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("trans_sustain"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("master_sustain"), 1.0f);

    // The tag, root note, crossover, slope, random locks and bit enable all keep the values set
    // before the reset.
    EXPECT_FLOAT_EQ (raw ("global_tag"),
                     vokra_test::tagValue (cv::vokra::tags::TagChoice::eightOhEight));
    EXPECT_FLOAT_EQ (raw ("root_note"), 48.0f);
    EXPECT_NEAR (raw ("xover_low"), 120.0f, 0.01f);
    EXPECT_NEAR (raw ("xover_high"), 9000.0f, 0.1f);
    EXPECT_FLOAT_EQ (raw ("xover_slope"), 2.0f);
    EXPECT_FLOAT_EQ (raw ("rnd_lock_knobs"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("bits_enable"), 1.0f);
}

} // namespace
} // namespace cv::vokra
