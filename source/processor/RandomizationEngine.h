#pragma once

#include "library/BandProfiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cv::vokra
{

class SlotLibrary;

// The dice: new samples, knobs, bands and crossovers, tuning, master settings, or a small
// round-robin variation, within one intensity and held back by locks. Every change goes through
// the parameters' host-notifying path, so host, editor and processor all see it.
// Message thread only.
class RandomizationEngine
{
public:
    RandomizationEngine (juce::AudioProcessorValueTreeState& parameters, SlotLibrary& library);

    void reloadSamples();
    void rerollKnobs();
    void rerollBands();
    void rerollTuning();
    void rerollMaster();
    void rerollRoundRobin();

    // Makes the dice repeat themselves: the command line's seeded runs.
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    float intensity() const;
    bool isLocked (const juce::String& id) const;
    bool isSlotLocked (int slot) const;
    bool isMelodic() const;

    void jitter (const juce::String& id, float width);
    void setNormalised (juce::RangedAudioParameter& parameter, float value);
    void setPlain (const juce::String& id, float value);
    float plainValue (const juce::String& id) const;
    // Scales a plain value by 1 +- 5 %, within the given limits.
    void nudge (const juce::String& id, float low, float high);

    void shuffleBands();
    void jitterCrossovers (float width);

    juce::AudioProcessorValueTreeState& parameters;
    SlotLibrary& library;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizationEngine)
};

} // namespace cv::vokra
