#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <functional>
#include <optional>

// What a drum engineer would say of a hit, measured from its decoded audio: where its spectrum
// sits, how noisy it is, how fast it starts and dies away, whether it has a pitch. Pure functions
// of the reader they are given; they decode, so they belong on a worker thread.
namespace cv::vokra::sound
{

enum Feature
{
    logCentroid,     // log2 of the spectral centroid in Hz
    logSpread,       // log2 of the spectral spread around it, in Hz
    lowShare,        // share of the energy below 150 Hz
    highShare,       // share of the energy above 5 kHz
    flatness,        // spectral flatness: 0 a pure tone, 1 white noise
    logAttack,       // log2 of the seconds from the onset to the peak
    logDecay,        // log2 of the seconds from the peak down by kDecayDropDb
    pitchConfidence, // the strongest normalised autocorrelation in the pitch range
    logZeroCrossing, // log2 of the zero crossings per second
    logAudible,      // log2 of the audible seconds
    bodyShare,       // share of the energy between 150 Hz and 1 kHz, where a drum's shell sings
    logLateCentroid, // log2 of the spectral centroid from 0.1 s after the onset: what rings on
    kNumFeatures
};

using Features = std::array<float, kNumFeatures>;

inline constexpr std::array<const char*, kNumFeatures> kFeatureNames {
    "log_centroid",       "log_spread",  "low_share",  "high_share",
    "flatness",           "log_attack",  "log_decay",  "pitch_confidence",
    "log_zero_crossings", "log_audible", "body_share", "log_late_centroid"
};

// Asked while decoding; true abandons the work.
using StopCheck = std::function<bool()>;

// Seconds from the start until the sound stays below the floor (in dBFS) for good; reads the file
// backwards, so a long silent tail costs one pass over the tail alone. 0 for a silent file;
// nothing when stopped or unreadable.
std::optional<double> audibleSeconds (juce::AudioFormatReader& reader, double floorDb,
                                      const StopCheck& shouldStop = {});

// The features of the file's first seconds, given its audible length. Nothing for a silent or
// unreadable file, or when stopped.
std::optional<Features> measure (juce::AudioFormatReader& reader, double audible,
                                 const StopCheck& shouldStop = {});

} // namespace cv::vokra::sound
