#pragma once

#include <juce_core/juce_core.h>

// Who the 72 host-visible parameters are: their identifiers, the slot count and the band-pass
// slot, the switch threshold and the ranges and defaults of the float parameters. The layout, the
// engine, the dice, the editor and the tests all take them from here, so that no identifier or
// default is written twice.
namespace cv::vokra
{

// How many layers a sound has, and which of them has the band-pass and the wider tuning range.
constexpr int kNumSlots = 4;
constexpr int kBandpassSlot = 3;

// Where a slot plays: in one of the three crossover bands (0 low, 1 mid, 2 high) or unfiltered (3).
// The band-pass slot always plays unfiltered; the others may play anywhere.
constexpr int kUnfilteredBand = 3;
constexpr bool choosesItsBand (int slot) noexcept
{
    return slot != kBandpassSlot;
}
// The band a slot plays in when it is given `band`: one of the four, and unfiltered for the
// band-pass slot whatever it is given.
constexpr int bandForSlot (int slot, int band) noexcept
{
    if (! choosesItsBand (slot))
        return kUnfilteredBand;
    return band < 0 ? 0 : (band > kUnfilteredBand ? kUnfilteredBand : band);
}

// A switch or lock parameter is on from this raw value up.
constexpr float kSwitchOn = 0.5f;

// "slot" + index + "_" + leaf: the id of a per-slot parameter, e.g. paramId (0, ids::vol) is
// "slot0_vol".
juce::String paramId (int slotIndex, juce::StringRef leaf);

// Three parameters change no sound: "Voices" (voices), "Master Sustain" (masterSustain) and each
// slot's "Bend Time" (btime). They were published with the first release, so hosts' sessions,
// automation lanes and presets refer to them by id and by position in the list; they stay, with
// their ranges and flags, and are stored, restored and rolled like the rest. Nothing reads them.
namespace ids
{
// Global parameters, in the order the host lists them.
inline constexpr const char* globalTag = "global_tag";
inline constexpr const char* rndIntensity = "rnd_intensity";
inline constexpr const char* rootNote = "root_note";
inline constexpr const char* voices = "voices";
inline constexpr const char* bitsEnable = "bits_enable";
inline constexpr const char* masterDecay = "master_decay";
inline constexpr const char* masterSustain = "master_sustain";
inline constexpr const char* masterPitch = "master_pitch";
inline constexpr const char* transAttack = "trans_attack";
inline constexpr const char* transSustain = "trans_sustain";
inline constexpr const char* xoverLow = "xover_low";
inline constexpr const char* xoverHigh = "xover_high";
inline constexpr const char* xoverSlope = "xover_slope";
inline constexpr const char* rndLockSamples = "rnd_lock_samples";
inline constexpr const char* rndLockKnobs = "rnd_lock_knobs";
inline constexpr const char* rndLockBands = "rnd_lock_bands";
inline constexpr const char* rndLockTuning = "rnd_lock_tuning";
inline constexpr const char* rndLockMaster = "rnd_lock_master";

// Leaves of the per-slot parameters (see paramId); bpFreq and bpWidth exist on the band-pass
// slot only.
inline constexpr const char* vol = "vol";
inline constexpr const char* tune = "tune";
inline constexpr const char* dly = "dly";
inline constexpr const char* bpFreq = "bp_freq";
inline constexpr const char* bpWidth = "bp_width";
inline constexpr const char* atk = "atk";
inline constexpr const char* decay = "decay";
inline constexpr const char* sat = "sat";
inline constexpr const char* bendUp = "bend_up";
inline constexpr const char* bendDown = "bend_down";
inline constexpr const char* btime = "btime";
inline constexpr const char* bits = "bits";
inline constexpr const char* mute = "mute";
inline constexpr const char* solo = "solo";
inline constexpr const char* slotLock = "slot_lock";
} // namespace ids

// Range, step, skew, default and unit of a float parameter. The layout is built from these, and
// an engine stage that finds no parameter falls back to the same default.
struct FloatSpec
{
    float start, end, step, skew, defaultValue;
    const char* unit;
};

namespace specs
{
inline constexpr FloatSpec vol { 0.0f, 1.0f, 0.0001f, 1.0f, 0.85f, "" };
inline constexpr FloatSpec dly { 0.0f, 15.0f, 0.01f, 1.0f, 0.0f, "ms" };
inline constexpr FloatSpec bpFreq { 20.0f, 20000.0f, 0.0f, 0.19889383f, 1000.0f, "Hz" };
inline constexpr FloatSpec bpWidth { 0.1f, 4.0f, 0.001f, 1.0f, 1.0f, "oct" };
inline constexpr FloatSpec atk { 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "ms" };
inline constexpr FloatSpec decay { 0.01f, 1.0f, 0.001f, 1.0f, 1.0f, "x" };
inline constexpr FloatSpec sat { 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" };
inline constexpr FloatSpec bendUp { 12.0f, 24.0f, 0.01f, 1.0f, 12.0f, "st" };
inline constexpr FloatSpec bendDown { 0.0f, 24.0f, 0.01f, 1.0f, 0.0f, "st" };
inline constexpr FloatSpec btime { 0.0f, 500.0f, 0.1f, 1.0f, 0.0f, "ms" };
inline constexpr FloatSpec bits { 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" };
// The band-pass slot tunes over twice the others' range.
inline constexpr FloatSpec tune { -6.0f, 6.0f, 0.01f, 1.0f, 0.0f, "st" };
inline constexpr FloatSpec bandpassTune { -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "st" };

inline constexpr FloatSpec masterDecay { 10.0f, 300.0f, 1.0f, 1.0f, 300.0f, "ms" };
inline constexpr FloatSpec masterSustain { 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f, "" };
inline constexpr FloatSpec masterPitch { -36.0f, 36.0f, 0.01f, 1.0f, 0.0f, "st" };
inline constexpr FloatSpec transAttack { 0.0f, 100.0f, 0.1f, 1.0f, 70.0f, "%" };
inline constexpr FloatSpec transSustain { -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%" };
inline constexpr FloatSpec xoverLow { 40.0f, 4000.0f, 0.0f, 0.28906482f, 500.0f, "Hz" };
inline constexpr FloatSpec xoverHigh { 1000.0f, 12000.0f, 0.0f, 0.46331263f, 4000.0f, "Hz" };
} // namespace specs

// Defaults of the whole-number and choice parameters the engine reads.
constexpr int kDefaultRootNote = 60;
constexpr int kDefaultSlope = 1; // 24 dB/oct

} // namespace cv::vokra
