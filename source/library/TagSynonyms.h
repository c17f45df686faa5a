#pragma once

#include <array>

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

inline constexpr std::array<const char*, kNumTagChoices> kTagChoiceLabels {
    "Snare", "Kick", "Tom", "Clap", "Hat", "Cymbal / Ride", "Perc", "FX", "Custom", "808",
    "Shaker / Tambourine", "Instrument", "Instrument Bass"
};

} // namespace cv::vokra::tags
