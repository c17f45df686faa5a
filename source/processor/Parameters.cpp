/*
 * Builds the processor's parameter layout: each of kNumSlots slots adds its own per-slot
 * parameters, and then the global ones are added. A bandpass slot gets its own tune range and two
 * filter parameters. The order of the adds is the order the processor lists the parameters in. The
 * remaining helpers work on a built state: they find the slot a dice knob belongs to, read a
 * switch, and set a parameter from a plain value.
 */
#include "processor/Parameters.h"

#include "library/SampleTypes.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
// The version hint carried by every parameter ID made here.
constexpr int kParameterVersion = 1;

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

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

std::unique_ptr<juce::AudioParameterFloat>
makeFloat (const juce::String& id, const juce::String& name, const FloatSpec& spec)
{
    // The step decides the shown precision: a step of 0.01 shows two decimals.
    const int decimals = decimalsForStep (spec.step);
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel (spec.unit)
            .withStringFromValueFunction ([decimals] (float value, int)
                                          { return formatWithDecimals (value, decimals); })
            .withValueFromStringFunction ([] (const juce::String& text)
                                          { return text.getFloatValue(); });

    return std::make_unique<juce::AudioParameterFloat> (
        makeId (id), name,
        juce::NormalisableRange<float> (spec.start, spec.end, spec.step, spec.skew),
        spec.defaultValue, attributes);
}

// A whole number that says it steps: hosts then offer only its whole values (a VST3 step count,
// an LV2 enumeration) and automate it in steps instead of sweeping through fractions.
class WholeNumberParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    // Reporting discrete is what makes hosts step it; the range and value handling stay
    // AudioParameterInt's.
    bool isDiscrete() const override { return true; }
};

std::unique_ptr<juce::AudioParameterInt> makeWholeNumber (const juce::String& id,
                                                          const juce::String& name, int minimum,
                                                          int maximum, int defaultValue)
{
    return std::make_unique<WholeNumberParameter> (makeId (id), name, minimum, maximum,
                                                   defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const juce::String& id,
                                                      const juce::String& name)
{
    // Every switch starts off.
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
    // IDs come from paramId, so the same slot and leaf always give the same ID that knobDiceSlot
    // and isSlotLocked look up.
    const auto id = [slot] (const char* leaf) { return paramId (slot, leaf); };
    // Names count from 1: slot 0 shows as "Slot 1 Vol".
    const auto name = [slot] (const char* suffix)
    { return "Slot " + juce::String (slot + 1) + suffix; };
    const bool hasBandpass = slot == kBandpassSlot;

    layout.add (
        makeFloat (id (ids::vol), name (" Vol"), specs::vol),
        makeFloat (id (ids::tune), name (" Tune"), hasBandpass ? specs::bandpassTune : specs::tune),
        makeFloat (id (ids::dly), name (" Delay"), specs::dly));

    // Only the bandpass slot has these two, so code reading them for other slots finds no such
    // parameter.
    if (hasBandpass)
        layout.add (makeFloat (id (ids::bpFreq), name (" BP Freq"), specs::bpFreq),
                    makeFloat (id (ids::bpWidth), name (" BP Width"), specs::bpWidth));

    layout.add (makeFloat (id (ids::atk), name (" Attack"), specs::atk),
                makeFloat (id (ids::decay), name (" Decay"), specs::decay),
                makeFloat (id (ids::sat), name (" Sat"), specs::sat),
                makeFloat (id (ids::bendUp), name (" Bend Up"), specs::bendUp),
                makeFloat (id (ids::bendDown), name (" Bend Dn"), specs::bendDown),
                makeFloat (id (ids::btime), name (" Bend Time"), specs::btime),
                makeFloat (id (ids::bits), name (" Bits"), specs::bits),
                makeSwitch (id (ids::mute), name (" Mute")),
                makeSwitch (id (ids::solo), name (" Solo")),
                makeSwitch (id (ids::slotLock), name (" Lock")));
}

void addGlobalParameters (Layout& layout)
{
    const auto& tagLabels = tags::kTagChoiceLabels;
    layout.add (std::make_unique<juce::AudioParameterChoice> (
                    makeId (ids::globalTag), "Global Tag",
                    toStringArray (tagLabels.data(), tagLabels.size()),
                    static_cast<int> (tags::TagChoice::kick)),
                makeWholeNumber (ids::rndIntensity, "Randomize Intensity", 1, 100, 5),
                makeWholeNumber (ids::rootNote, "Root Note", 0, 127, kDefaultRootNote),
                makeWholeNumber (ids::voices, "Voices", 1, 16, 4),
                makeSwitch (ids::bitsEnable, "Bitcrush Enable"),
                makeFloat (ids::masterDecay, "Master Decay", specs::masterDecay),
                makeFloat (ids::masterSustain, "Master Sustain", specs::masterSustain),
                makeFloat (ids::masterPitch, "Master Pitch", specs::masterPitch),
                makeFloat (ids::transAttack, "Transient Attack", specs::transAttack),
                makeFloat (ids::transSustain, "Transient Sustain", specs::transSustain),
                makeFloat (ids::xoverLow, "Crossover Low", specs::xoverLow),
                makeFloat (ids::xoverHigh, "Crossover High", specs::xoverHigh),
                std::make_unique<juce::AudioParameterChoice> (
                    makeId (ids::xoverSlope), "Crossover Slope",
                    toStringArray (kSlopeLabels.data(), kSlopeLabels.size()), kDefaultSlope));

    // The lock switches use their ID as their display name.
    for (const char* lock : { ids::rndLockSamples, ids::rndLockKnobs, ids::rndLockBands,
                              ids::rndLockTuning, ids::rndLockMaster })
        layout.add (makeSwitch (lock, lock));
}
} // namespace

int decimalsForStep (float step)
{
    constexpr int kContinuousDecimals = 7;
    // A step of 0 or less means continuous, shown with seven decimals.
    if (step <= 0.0f)
        return kContinuousDecimals;

    // Example: step 0.25 fails at 0 decimals (0.25) and at 1 decimal (2.5), and passes at 2 (25).
    // Step 1 passes at 0.
    for (int decimals = 0; decimals < kContinuousDecimals; ++decimals)
    {
        const double scaled = static_cast<double> (step) * std::pow (10.0, decimals);
        // The tolerance is relative to the scaled step, so float error such as 0.1f × 10 still
        // counts as whole.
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

// Gives -1 when the ID is no dice-knob leaf of any slot; otherwise the first slot whose ID
// matches.
int knobDiceSlot (const juce::String& parameterID)
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        for (const char* leaf : kKnobDiceLeaves)
            if (parameterID == paramId (slot, leaf))
                return slot;
    return -1;
}

bool isSwitchOn (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    const auto* value = state.getRawParameterValue (parameterID);
    // A missing parameter reads as off.
    return value != nullptr && value->load() >= kSwitchOn;
}

bool isSlotLocked (const juce::AudioProcessorValueTreeState& state, int slot)
{
    return isSwitchOn (state, paramId (slot, ids::slotLock));
}

void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                    float value)
{
    // An unknown ID does nothing; a known one takes the plain value converted to 0 to 1 and tells
    // the host.
    if (auto* parameter = state.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

} // namespace cv::vokra
