#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The sample types a slot can be asked for, their labels and which of them are melodic: what the
// engine, the files and the classifier all need, without the classifier itself. Any thread.
namespace cv::vokra::tags
{

// The sample types, in the order of the "global_tag" choices: the choice index is the value.
enum class TagChoice
{
    snare = 0,
    kick,
    tom,
    clap,
    hat,
    cymbalRide,
    perc,
    fx,
    custom,
    eightOhEight,
    shakerTambourine,
    instrument,
    instrumentBass
};

constexpr int kNumTagChoices = 13;

// clang-format off
inline constexpr std::array<const char*, kNumTagChoices> kTagChoiceLabels {
    "Snare", "Kick", "Tom", "Clap", "Hat", "Cymbal / Ride", "Perc", "FX", "Custom", "808",
    "Shaker / Tambourine", "Instrument", "Instrument Bass"
};
// clang-format on

// 808, Instrument and Instrument Bass: slots with these tags are tuned to C.
bool isMelodicTag (TagChoice tag) noexcept;

// The sample type a raw "global_tag" value stands for: truncated and held within the thirteen
// types; a value that is not a number reads as Kick, the parameter's default. Any thread.
TagChoice tagFromValue (float rawValue) noexcept;

} // namespace cv::vokra::tags
