#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cv::vokra
{

constexpr int kNumSlots = 4;
// Only the fourth slot has the band-pass and the wider tuning range.
constexpr int kBandpassSlot = 3;

inline constexpr std::array<const char*, 3> kSlopeLabels { "12 dB/oct", "24 dB/oct", "48 dB/oct" };

// The per-slot knobs that resetToDefaults returns to their defaults, in order.
inline constexpr std::array<const char*, 11> kSlotKnobLeaves {
    "vol", "tune", "dly", "atk", "decay", "sat", "bits", "bend_up", "bend_down", "btime", "bp_freq"
};

// "slot" + index + "_" + leaf, e.g. paramId (0, "vol") is "slot0_vol".
juce::String paramId (int slotIndex, juce::StringRef leaf);

// Decimals shown for a float parameter: 7 for a continuous one, 0 for an integral step,
// otherwise the significant decimals of the step.
int decimalsForStep (float step);

// All 72 parameters in their declared order: slots 0 to 3, then the globals.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace cv::vokra
