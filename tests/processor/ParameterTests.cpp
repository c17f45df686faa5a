#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    float start, end, defaultValue;
    juce::String defaultText;
    juce::String unit;
};

// Every parameter in declared order, written out by hand so that a slip in the layout shows.
std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> expected;
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto id = [slot] (const char* leaf)
        { return "slot" + juce::String (slot) + "_" + leaf; };
        const auto name = [slot] (const char* suffix)
        { return "Slot " + juce::String (slot + 1) + " " + suffix; };
        const float tune = slot == 3 ? 12.0f : 6.0f;

        expected.push_back ({ id ("vol"), name ("Vol"), 0, 1, 0.85f, "0.8500", "" });
        expected.push_back ({ id ("tune"), name ("Tune"), -tune, tune, 0, "0.00", "st" });
        expected.push_back ({ id ("dly"), name ("Delay"), 0, 15, 0, "0.00", "ms" });
        if (slot == 3)
        {
            expected.push_back (
                { id ("bp_freq"), name ("BP Freq"), 20, 20000, 1000, "1000.0000000", "Hz" });
            expected.push_back ({ id ("bp_width"), name ("BP Width"), 0.1f, 4, 1, "1.000", "oct" });
        }
        expected.push_back ({ id ("atk"), name ("Attack"), 0, 100, 0, "0.0", "ms" });
        expected.push_back ({ id ("decay"), name ("Decay"), 0.01f, 1, 1, "1.000", "x" });
        expected.push_back ({ id ("sat"), name ("Sat"), 0, 1, 0, "0.0000", "" });
        expected.push_back ({ id ("bend_up"), name ("Bend Up"), 12, 24, 12, "12.00", "st" });
        expected.push_back ({ id ("bend_down"), name ("Bend Dn"), 0, 24, 0, "0.00", "st" });
        expected.push_back ({ id ("btime"), name ("Bend Time"), 0, 500, 0, "0.0", "ms" });
        expected.push_back ({ id ("bits"), name ("Bits"), 0, 1, 0, "0.0000", "" });
        expected.push_back ({ id ("mute"), name ("Mute"), 0, 1, 0, "Off", "" });
        expected.push_back ({ id ("solo"), name ("Solo"), 0, 1, 0, "Off", "" });
        expected.push_back ({ id ("slot_lock"), name ("Lock"), 0, 1, 0, "Off", "" });
    }

    const std::vector<ExpectedParameter> globals {
        { "global_tag", "Global Tag", 0, 12, 1, "Kick", "" },
        { "rnd_intensity", "Randomize Intensity", 1, 100, 5, "5", "" },
        { "root_note", "Root Note", 0, 127, 60, "60", "" },
        { "voices", "Voices", 1, 16, 4, "4", "" },
        { "bits_enable", "Bitcrush Enable", 0, 1, 0, "Off", "" },
        { "master_decay", "Master Decay", 10, 300, 300, "300", "ms" },
        { "master_sustain", "Master Sustain", 0, 1, 1, "1.0000", "" },
        { "master_pitch", "Master Pitch", -36, 36, 0, "0.00", "st" },
        { "trans_attack", "Transient Attack", 0, 100, 70, "70.0", "%" },
        { "trans_sustain", "Transient Sustain", -100, 100, 0, "0.0", "%" },
        { "xover_low", "Crossover Low", 40, 4000, 500, "500.0000000", "Hz" },
        { "xover_high", "Crossover High", 1000, 12000, 4000, "4000.0000000", "Hz" },
        { "xover_slope", "Crossover Slope", 0, 2, 1, "24 dB/oct", "" },
        { "rnd_lock_samples", "rnd_lock_samples", 0, 1, 0, "Off", "" },
        { "rnd_lock_knobs", "rnd_lock_knobs", 0, 1, 0, "Off", "" },
        { "rnd_lock_bands", "rnd_lock_bands", 0, 1, 0, "Off", "" },
        { "rnd_lock_tuning", "rnd_lock_tuning", 0, 1, 0, "Off", "" },
        { "rnd_lock_master", "rnd_lock_master", 0, 1, 0, "Off", "" },
    };
    expected.insert (expected.end(), globals.begin(), globals.end());
    return expected;
}

// Numbers must match in value and in the number of decimals shown; labels must match exactly.
void expectSameText (const juce::String& actual, const juce::String& expected, float tolerance)
{
    if (! expected.containsOnly ("-0123456789."))
    {
        EXPECT_EQ (actual, expected);
        return;
    }
    EXPECT_NEAR (actual.getFloatValue(), expected.getFloatValue(), tolerance) << actual;
    EXPECT_EQ (actual.fromFirstOccurrenceOf (".", false, false).length(),
               expected.fromFirstOccurrenceOf (".", false, false).length())
        << actual;
}

TEST (ParameterSet, AllParametersInDeclaredOrderWithRangesDefaultsAndTexts)
{
    VokraProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedParameters();
    ASSERT_EQ (parameters.size(), 72);
    ASSERT_EQ (expected.size(), 72u);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (e.id.toStdString());
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // Continuous ranges lose a few ulps on the way through the normalised value.
        const float tolerance = std::max (1.0e-4f, std::abs (e.defaultValue) * 1.0e-6f);
        EXPECT_NEAR (range.convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue,
                     tolerance);
        expectSameText (parameter->getText (parameter->getDefaultValue(), 100), e.defaultText,
                        tolerance);
        EXPECT_EQ (parameter->getLabel(), e.unit);
    }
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
        const bool wholeValued = dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr ||
                                 dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ||
                                 dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        EXPECT_EQ (parameter->isDiscrete(), wholeValued);
        if (! wholeValued)
            continue;
        ++discrete;
        const auto& range = ranged->getNormalisableRange();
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
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), middle, middle * 1.0e-3f);
    }
}

TEST (ParameterSet, TextConversionUsesDecimalsOfTheStep)
{
    const std::vector<std::pair<float, int>> cases { { 0.0f, 7 },    { 1.0f, 0 },  { 5.0f, 0 },
                                                     { 0.1f, 1 },    { 0.01f, 2 }, { 0.001f, 3 },
                                                     { 0.0001f, 4 }, { 0.25f, 2 } };
    for (const auto& [step, decimals] : cases)
        EXPECT_EQ (decimalsForStep (step), decimals) << step;

    VokraProcessor processor;
    auto* decay = processor.parameterTree().getParameter ("master_decay");
    EXPECT_EQ (decay->getText (decay->convertTo0to1 (123.0f), 100), "123");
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

    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_FLOAT_EQ (raw (paramId (slot, "vol")), 0.85f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "tune")), 0.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "btime")), 0.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "mute")), 1.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "solo")), 1.0f);
        EXPECT_FLOAT_EQ (raw (paramId (slot, "slot_lock")), 1.0f);
    }
    EXPECT_NEAR (raw ("slot3_bp_freq"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (raw ("slot3_bp_width"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("master_pitch"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("trans_sustain"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("master_sustain"), 1.0f);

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
