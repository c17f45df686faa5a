#pragma once

#include <array>

namespace cv::vokra
{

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

} // namespace cv::vokra
