#pragma once

#include "engine/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cv::vokra
{

inline constexpr std::array<const char*, 3> kSlopeLabels { "12 dB/oct", "24 dB/oct", "48 dB/oct" };

// The per-slot knobs that resetToDefaults returns to their defaults, in order.
inline constexpr std::array<const char*, 11> kSlotKnobLeaves {
    ids::vol,  ids::tune,   ids::dly,      ids::atk,   ids::decay, ids::sat,
    ids::bits, ids::bendUp, ids::bendDown, ids::btime, ids::bpFreq
};

// Decimals shown for a float parameter: 7 for a continuous one, 0 for an integral step,
// otherwise the significant decimals of the step.
int decimalsForStep (float step);

// All 72 parameters in their declared order: slots 0 to 3, then the globals.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace cv::vokra
