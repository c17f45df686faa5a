#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace cv::vokra
{

// The level of a take as the loudness standard measures it: integrated loudness through
// libebur128 (ITU-R BS.1770), and the true peak between samples, read 4x oversampled. A take
// shorter than one 400 ms gating block is measured padded with silence to one block, so that every
// take has a loudness. Any thread; the measure allocates, so never the audio thread.
struct TakeLevel
{
    static constexpr double kBlockSeconds = 0.4;
    static constexpr double kSilence = -144.0; // what silence measures, in LUFS and dBTP

    double loudness = kSilence; // LUFS
    double truePeak = kSilence; // dBTP

    static TakeLevel measure (const juce::AudioBuffer<float>& buffer, double sampleRate);
};

// What a take is levelled to: a true peak, a loudness, or both (the loudness, lowered where the
// peak would go over its ceiling).
struct LevelTarget
{
    std::optional<double> truePeak; // dBTP
    std::optional<double> loudness; // LUFS

    bool any() const noexcept { return truePeak.has_value() || loudness.has_value(); }
    juce::String describe() const;
    // The gain that brings the measured take to the target; 1 for silence or no target.
    float gainFor (const TakeLevel& measured) const;
};

} // namespace cv::vokra
