#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cv::vokra
{

class VokraProcessor;

// Per sample type: the names shown for the low, mid and high bands, and the crossover pair the
// type suggests (0 when it suggests none).
struct TagProfile
{
    const char* low;
    const char* mid;
    const char* high;
    float xoverLow;
    float xoverHigh;
};

inline constexpr std::array<TagProfile, 13> kProfiles { {
    { "BODY", "SMACK", "SIZZLE", 250.0f, 4000.0f },   // Snare
    { "SUB", "KNOCK", "CLICK", 60.0f, 1000.0f },      // Kick
    { "BOOM", "KNOCK", "CLICK", 150.0f, 2000.0f },    // Tom
    { "MEAT", "SLAP", "AIR", 500.0f, 5000.0f },       // Clap
    { "CHUNK", "CLANG", "SIZZLE", 3000.0f, 8000.0f }, // Hat
    { "LOW", "RING", "AIR", 2000.0f, 10000.0f },      // Cymbal / Ride
    { "THUMP", "KNOCK", "AIR", 1000.0f, 8000.0f },    // Perc
    { "WEIGHT", "PRESENCE", "AIR", 0.0f, 0.0f },      // FX
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },             // Custom
    { "SUB", "BODY", "CLICK", 80.0f, 1000.0f },       // 808
    { "GRIT", "RATTLE", "SIZZLE", 1500.0f, 9000.0f }, // Shaker / Tambourine
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },             // Instrument
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },             // Instrument Bass
} };

// The profile of a tag, clamped to the thirteen types.
const TagProfile& profileFor (int tag);

// The dice: new samples, knobs, bands and crossovers, tuning, master settings, or a small
// round-robin variation, within one intensity and held back by locks. Every change goes through
// the parameters' host-notifying path, so host, editor and processor all see it.
// Message thread only.
class RandomizationEngine
{
public:
    explicit RandomizationEngine (VokraProcessor& owner);

    void reloadSamples();
    void rerollKnobs();
    void rerollBands();
    void rerollTuning();
    void rerollMaster();
    void rerollRoundRobin();

    // Another entry than current out of count, uniformly; 0 for one entry, -1 for none.
    static int pickOther (juce::Random& random, int count, int current);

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

    VokraProcessor& processor;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizationEngine)
};

} // namespace cv::vokra
