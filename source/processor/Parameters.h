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

// The per-slot knobs the knob dice roll. Tuning has dice of its own; switches, locks and the
// global parameters are never rolled by these.
inline constexpr std::array<const char*, 11> kKnobDiceLeaves {
    ids::vol, ids::dly,    ids::bpFreq,   ids::bpWidth, ids::atk, ids::decay,
    ids::sat, ids::bendUp, ids::bendDown, ids::btime,   ids::bits
};

// The slot whose knob the knob dice roll under this id, or -1 when they roll no such parameter.
int knobDiceSlot (const juce::String& parameterID);

// Whether a switch or lock parameter is on. Any thread.
bool isSwitchOn (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
// Whether the slot's lock is on: the one answer the dice, the window and the tool all ask.
bool isSlotLocked (const juce::AudioProcessorValueTreeState& state, int slot);

// Sets a parameter to a plain value through the path that tells the host. Message thread.
void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                    float value);

// Decimals shown for a float parameter: 7 for a continuous one, 0 for an integral step,
// otherwise the significant decimals of the step.
int decimalsForStep (float step);

// All 72 parameters in their declared order: slots 0 to 3, then the globals.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace cv::vokra
