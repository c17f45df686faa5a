#include "editor/BandNames.h"

#include <array>

namespace cv::vokra
{
namespace
{
constexpr int kLastTag = 12;

// TODO: use kProfiles once the randomization engine has it; rows in the order of "global_tag".
constexpr std::array<std::array<const char*, 3>, kLastTag + 1> kBandNames { {
    { "BODY", "SMACK", "SIZZLE" },   // Snare
    { "SUB", "KNOCK", "CLICK" },     // Kick
    { "BOOM", "KNOCK", "CLICK" },    // Tom
    { "MEAT", "SLAP", "AIR" },       // Clap
    { "CHUNK", "CLANG", "SIZZLE" },  // Hat
    { "LOW", "RING", "AIR" },        // Cymbal / Ride
    { "THUMP", "KNOCK", "AIR" },     // Perc
    { "WEIGHT", "PRESENCE", "AIR" }, // FX
    { "LOW", "MID", "HIGH" },        // Custom
    { "SUB", "BODY", "CLICK" },      // 808
    { "GRIT", "RATTLE", "SIZZLE" },  // Shaker / Tambourine
    { "LOW", "MID", "HIGH" },        // Instrument
    { "LOW", "MID", "HIGH" },        // Instrument Bass
} };
} // namespace

juce::String bandNameFor (int tag, int band)
{
    if (! juce::isPositiveAndBelow (band, 3))
        return "-";
    return kBandNames[static_cast<size_t> (juce::jlimit (0, kLastTag, tag))]
                     [static_cast<size_t> (band)];
}

} // namespace cv::vokra
