/*
 * Rolls new values for the sound's parameters and slot samples, each kind of roll held back by its
 * own lock parameter and, slot by slot, by the slot locks. Normalised changes go through
 * setValueNotifyingHost after clamping to 0..1, and plain ones through setPlainValue. Jitter
 * widths come from the intensity parameter, a percentage clamped to 1..100 and scaled to 0.01..1.
 * One generator serves every roll, so after setSeed the same sequence of calls gives the same
 * results.
 */
#include "processor/RandomizationEngine.h"

#include "engine/MultibandBus.h"
#include "library/SampleTypes.h"
#include "library/SlotLibrary.h"
#include "processor/Parameters.h"

namespace cv::vokra
{
namespace
{
constexpr float kMinRolledVolume = 0.7f;
constexpr int kShuffleAttempts = 16;
constexpr float kMinCrossoverGap = 0.1f; // normalised
constexpr float kRoundRobinStep = 0.05f; // +-5 % of a frequency
constexpr float kRoundRobinJitter = 0.15f;
constexpr float kMinCrossoverRatio = 1.05f;

} // namespace

RandomizationEngine::RandomizationEngine (juce::AudioProcessorValueTreeState& parameterTree,
                                          SlotLibrary& slotLibrary)
    : parameters (parameterTree), library (slotLibrary)
{
}

//==============================================================================
float RandomizationEngine::intensity() const
{
    const auto* value = parameters.getRawParameterValue (ids::rndIntensity);
    // With no intensity parameter the width falls back to 5 %, so 0.05. A stored 250 clamps to
    // 1.0, and 0.5 clamps to 0.01.
    const float percent = value != nullptr ? value->load() : 5.0f;
    return juce::jlimit (1.0f, 100.0f, percent) * 0.01f;
}

bool RandomizationEngine::isLocked (const juce::String& id) const
{
    return isSwitchOn (parameters, id);
}

bool RandomizationEngine::isSlotLocked (int slot) const
{
    return cv::vokra::isSlotLocked (parameters, slot);
}

bool RandomizationEngine::isMelodic() const
{
    return tags::isMelodicTag (library.sampleType());
}

void RandomizationEngine::setNormalised (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

void RandomizationEngine::jitter (const juce::String& id, float width)
{
    // Moves the normalised value by a uniform amount in [-width, width), and setNormalised clamps
    // the result. For example, 0.5 with width 0.05 lands anywhere in 0.45..0.55.
    if (auto* parameter = parameters.getParameter (id))
        setNormalised (*parameter,
                       parameter->getValue() + (2.0f * random.nextFloat() - 1.0f) * width);
}

void RandomizationEngine::setPlain (const juce::String& id, float value)
{
    setPlainValue (parameters, id, value);
}

float RandomizationEngine::plainValue (const juce::String& id) const
{
    const auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void RandomizationEngine::nudge (const juce::String& id, float low, float high)
{
    // The factor lies in [0.95, 1.05). For example, a plain 1000 becomes 950..1050 before being
    // clamped to low..high.
    const float factor = 1.0f + kRoundRobinStep * (2.0f * random.nextFloat() - 1.0f);
    setPlain (id, juce::jlimit (low, high, plainValue (id) * factor));
}

//==============================================================================
void RandomizationEngine::reloadSamples()
{
    if (isLocked (ids::rndLockSamples))
        return;
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (! isSlotLocked (slot) && ! library.rollSample (slot))
            library.emptySlot (slot); // nothing of the chosen type: silence, not another type
}

void RandomizationEngine::rerollKnobs()
{
    if (isLocked (ids::rndLockKnobs))
        return;

    const float width = intensity();
    for (auto* candidate : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (candidate);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        // Parameters for which knobDiceSlot gives a negative slot are never rolled, nor are those
        // of a locked slot.
        if (const int slot = knobDiceSlot (id); slot < 0 || isSlotLocked (slot))
            continue;

        const auto& ranged = static_cast<juce::RangedAudioParameter&> (*parameter);
        float value = juce::jlimit (0.0f, 1.0f,
                                    ranged.getValue() + (2.0f * random.nextFloat() - 1.0f) * width);
        // Volumes are squeezed into 0.7..1 after the jitter: 0 becomes 0.7, 0.5 becomes 0.85 and 1
        // stays 1, so a roll never makes a slot much quieter.
        if (id.endsWith ("_vol"))
            value = juce::jlimit (kMinRolledVolume, 1.0f,
                                  kMinRolledVolume + (1.0f - kMinRolledVolume) * value);
        setNormalised (*parameter, value);
    }
}

void RandomizationEngine::rerollBands()
{
    if (isLocked (ids::rndLockBands))
        return;
    // Bands are shuffled first, and then the crossovers are jittered.
    shuffleBands();
    jitterCrossovers (intensity());
}

void RandomizationEngine::shuffleBands()
{
    std::array<int, kNumSlots> current {};
    juce::Array<int> freeSlots;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        current[static_cast<size_t> (slot)] = library.slotState (slot).band.load();
        if (choosesItsBand (slot) && ! isSlotLocked (slot))
            freeSlots.add (slot);
    }
    // Only unlocked slots that choose their own band take part. With fewer than two of them there
    // is nothing to swap.
    if (freeSlots.size() < 2)
        return;

    for (int attempt = 0; attempt < kShuffleAttempts; ++attempt)
    {
        juce::Array<int> bands;
        for (int slot : freeSlots)
            bands.add (current[static_cast<size_t> (slot)]);
        // Shuffles the free slots' present bands among themselves, so no band is added or lost. If
        // a shuffle gives the same assignment, for example when every free slot shares one band,
        // it tries again. After 16 unchanged attempts the bands stay as they were.
        for (int k = bands.size() - 1; k >= 1; --k)
            bands.swap (k, random.nextInt (k + 1));

        auto candidate = current;
        for (int i = 0; i < freeSlots.size(); ++i)
            candidate[static_cast<size_t> (freeSlots[i])] = bands[i];
        if (candidate == current)
            continue;

        for (int slot : freeSlots)
            library.setSlotBand (slot, candidate[static_cast<size_t> (slot)]);
        return;
    }
}

void RandomizationEngine::jitterCrossovers (float width)
{
    auto* low = parameters.getParameter (ids::xoverLow);
    auto* high = parameters.getParameter (ids::xoverHigh);
    if (low == nullptr || high == nullptr)
        return;

    const float u1 = random.nextFloat();
    const float u2 = random.nextFloat();
    const float newLow = juce::jlimit (0.0f, 1.0f, low->getValue() + (2.0f * u1 - 1.0f) * width);
    float newHigh = juce::jlimit (0.0f, 1.0f, high->getValue() + (2.0f * u2 - 1.0f) * width);
    // Keeps high at least 0.1 above low in normalised terms, capped at 1. For example, a new low
    // of 0.95 forces high to 1.0. Low itself is not limited by high.
    newHigh = std::max (newHigh, std::min (newLow + kMinCrossoverGap, 1.0f));
    setNormalised (*low, newLow);
    setNormalised (*high, newHigh);
}

void RandomizationEngine::rerollTuning()
{
    // Melodic sample types keep their tuning.
    if (isLocked (ids::rndLockTuning) || isMelodic())
        return;

    const float width = intensity();
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (! isSlotLocked (slot))
            jitter (paramId (slot, ids::tune), width);
}

void RandomizationEngine::rerollMaster()
{
    if (isLocked (ids::rndLockMaster))
        return;

    const float width = intensity();
    jitter (ids::masterDecay, width);
    jitter (ids::masterSustain, width);
    if (! isMelodic())
        jitter (ids::masterPitch, width);
    jitter (ids::transAttack, width);
    jitter (ids::transSustain, width);
}

void RandomizationEngine::rerollRoundRobin()
{
    const bool melodic = isMelodic();
    // Only slots 0..2 are searched, and the first slot on the band wins. The lambda gives -1 when
    // no slot has that band, and usable rejects it.
    const auto firstOnBand = [this] (Band band)
    {
        for (int slot = 0; slot < 3; ++slot)
            if (library.slotState (slot).band.load() == static_cast<int> (band))
                return slot;
        return -1;
    };
    const auto usable = [this] (int slot) { return slot >= 0 && ! isSlotLocked (slot); };
    const int highSlot = firstOnBand (Band::HIGH);
    const int lowSlot = firstOnBand (Band::LOW);
    const int midSlot = firstOnBand (Band::MID);

    if (usable (highSlot))
    {
        // The high slot's tune is set to a plain value in -6..6, and its delay to a plain value in
        // 0..15.
        if (! melodic)
            setPlain (paramId (highSlot, ids::tune), 12.0f * random.nextFloat() - 6.0f);
        setPlain (paramId (highSlot, ids::dly), 15.0f * random.nextFloat());
    }
    if (! melodic)
        for (int slot : { lowSlot, midSlot })
            if (usable (slot))
                setPlain (paramId (slot, ids::tune), random.nextFloat() - 0.5f);
    if (usable (midSlot))
        jitter (paramId (midSlot, ids::dly), kRoundRobinJitter);

    // The bandpass slot gets a fresh attack of 0..100 and a delay of 0..15, and its frequency is
    // nudged within 20..20000.
    if (usable (kBandpassSlot))
    {
        if (! melodic)
            jitter (paramId (kBandpassSlot, ids::tune), kRoundRobinJitter);
        setPlain (paramId (kBandpassSlot, ids::atk), 100.0f * random.nextFloat());
        setPlain (paramId (kBandpassSlot, ids::dly), 15.0f * random.nextFloat());
        nudge (paramId (kBandpassSlot, ids::bpFreq), 20.0f, 20000.0f);
    }

    if (! isLocked (ids::rndLockBands))
    {
        nudge (ids::xoverLow, 40.0f, 4000.0f);
        nudge (ids::xoverHigh, 1000.0f, 12000.0f);
        const float low = plainValue (ids::xoverLow);
        // After nudging, high is kept at least 1.05 times low. For example, low 3900 and high 4000
        // gives 4095 > 4000, so high becomes 4095, still clamped to 1000..12000.
        if (kMinCrossoverRatio * low > plainValue (ids::xoverHigh))
            setPlain (ids::xoverHigh, juce::jlimit (1000.0f, 12000.0f, kMinCrossoverRatio * low));
    }
}

} // namespace cv::vokra
