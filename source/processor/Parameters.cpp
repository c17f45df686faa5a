#include "processor/Parameters.h"

#include "library/TagSynonyms.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr int kParameterVersion = 1;

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

struct FloatSpec
{
    float start, end, step, skew, defaultValue;
    const char* unit;
};

juce::ParameterID makeId (const juce::String& id)
{
    return { id, kParameterVersion };
}

juce::String formatWithDecimals (float value, int decimals)
{
    // juce::String picks its own precision for 0 decimals; an integral step must show none.
    if (decimals == 0)
        return juce::String (juce::roundToInt (value));
    return juce::String (value, decimals);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id,
                                                      const juce::String& name,
                                                      const FloatSpec& spec)
{
    const int decimals = decimalsForStep (spec.step);
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel (spec.unit)
            .withStringFromValueFunction ([decimals] (float value, int)
                                          { return formatWithDecimals (value, decimals); })
            .withValueFromStringFunction ([] (const juce::String& text)
                                          { return text.getFloatValue(); });

    return std::make_unique<juce::AudioParameterFloat> (
        makeId (id), name, juce::NormalisableRange<float> (spec.start, spec.end, spec.step, spec.skew),
        spec.defaultValue, attributes);
}

// A whole number that says it steps: hosts then offer only its whole values (a VST3 step count,
// an LV2 enumeration) and automate it in steps instead of sweeping through fractions.
class WholeNumberParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

std::unique_ptr<juce::AudioParameterInt> makeWholeNumber (const juce::String& id, const juce::String& name,
                                                          int minimum, int maximum, int defaultValue)
{
    return std::make_unique<WholeNumberParameter> (makeId (id), name, minimum, maximum, defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (makeId (id), name, false);
}

juce::StringArray toStringArray (const char* const* labels, size_t count)
{
    juce::StringArray result;
    for (size_t i = 0; i < count; ++i)
        result.add (labels[i]);
    return result;
}

void addSlotParameters (Layout& layout, int slot)
{
    const auto id = [slot] (const char* leaf) { return paramId (slot, leaf); };
    const auto name = [slot] (const char* suffix) { return "Slot " + juce::String (slot + 1) + suffix; };
    const bool hasBandpass = slot == kBandpassSlot;
    const float tuneRange = hasBandpass ? 12.0f : 6.0f;

    layout.add (makeFloat (id ("vol"), name (" Vol"), { 0.0f, 1.0f, 0.0001f, 1.0f, 0.85f, "" }),
                makeFloat (id ("tune"), name (" Tune"), { -tuneRange, tuneRange, 0.01f, 1.0f, 0.0f, "st" }),
                makeFloat (id ("dly"), name (" Delay"), { 0.0f, 15.0f, 0.01f, 1.0f, 0.0f, "ms" }));

    if (hasBandpass)
        layout.add (makeFloat (id ("bp_freq"), name (" BP Freq"),
                               { 20.0f, 20000.0f, 0.0f, 0.19889383f, 1000.0f, "Hz" }),
                    makeFloat (id ("bp_width"), name (" BP Width"), { 0.1f, 4.0f, 0.001f, 1.0f, 1.0f, "oct" }));

    layout.add (makeFloat (id ("atk"), name (" Attack"), { 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "ms" }),
                makeFloat (id ("decay"), name (" Decay"), { 0.01f, 1.0f, 0.001f, 1.0f, 1.0f, "x" }),
                makeFloat (id ("sat"), name (" Sat"), { 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" }),
                makeFloat (id ("bend_up"), name (" Bend Up"), { 12.0f, 24.0f, 0.01f, 1.0f, 12.0f, "st" }),
                makeFloat (id ("bend_down"), name (" Bend Dn"), { 0.0f, 24.0f, 0.01f, 1.0f, 0.0f, "st" }),
                makeFloat (id ("btime"), name (" Bend Time"), { 0.0f, 500.0f, 0.1f, 1.0f, 0.0f, "ms" }),
                makeFloat (id ("bits"), name (" Bits"), { 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" }),
                makeSwitch (id ("mute"), name (" Mute")),
                makeSwitch (id ("solo"), name (" Solo")),
                makeSwitch (id ("slot_lock"), name (" Lock")));
}

void addGlobalParameters (Layout& layout)
{
    const auto& tagLabels = tags::kTagChoiceLabels;
    layout.add (std::make_unique<juce::AudioParameterChoice> (
                    makeId ("global_tag"), "Global Tag", toStringArray (tagLabels.data(), tagLabels.size()),
                    static_cast<int> (tags::TagChoice::kick)),
                makeWholeNumber ("rnd_intensity", "Randomize Intensity", 1, 100, 5),
                makeWholeNumber ("root_note", "Root Note", 0, 127, 60),
                makeWholeNumber ("voices", "Voices", 1, 16, 4),
                makeSwitch ("bits_enable", "Bitcrush Enable"),
                makeFloat ("master_decay", "Master Decay", { 10.0f, 300.0f, 1.0f, 1.0f, 300.0f, "ms" }),
                makeFloat ("master_sustain", "Master Sustain", { 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f, "" }),
                makeFloat ("master_pitch", "Master Pitch", { -36.0f, 36.0f, 0.01f, 1.0f, 0.0f, "st" }),
                makeFloat ("trans_attack", "Transient Attack", { 0.0f, 100.0f, 0.1f, 1.0f, 70.0f, "%" }),
                makeFloat ("trans_sustain", "Transient Sustain", { -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%" }),
                makeFloat ("xover_low", "Crossover Low", { 40.0f, 4000.0f, 0.0f, 0.28906482f, 500.0f, "Hz" }),
                makeFloat ("xover_high", "Crossover High", { 1000.0f, 12000.0f, 0.0f, 0.46331263f, 4000.0f, "Hz" }),
                std::make_unique<juce::AudioParameterChoice> (
                    makeId ("xover_slope"), "Crossover Slope", toStringArray (kSlopeLabels.data(), kSlopeLabels.size()), 1));

    for (const char* lock : { "rnd_lock_samples", "rnd_lock_knobs", "rnd_lock_bands", "rnd_lock_tuning",
                              "rnd_lock_master" })
        layout.add (makeSwitch (lock, lock));
}
} // namespace

juce::String paramId (int slotIndex, juce::StringRef leaf)
{
    return "slot" + juce::String (slotIndex) + "_" + juce::String (leaf);
}

int decimalsForStep (float step)
{
    constexpr int kContinuousDecimals = 7;
    if (step <= 0.0f)
        return kContinuousDecimals;

    for (int decimals = 0; decimals < kContinuousDecimals; ++decimals)
    {
        const double scaled = static_cast<double> (step) * std::pow (10.0, decimals);
        if (std::abs (scaled - std::round (scaled)) < 1.0e-4 * scaled)
            return decimals;
    }
    return kContinuousDecimals;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    for (int slot = 0; slot < kNumSlots; ++slot)
        addSlotParameters (layout, slot);
    addGlobalParameters (layout);
    return layout;
}

} // namespace cv::vokra
