/*
 * Measures a take's integrated loudness through libebur128 and its true peak through a four-phase
 * windowed-sinc interpolator built here, and turns a LevelTarget into a linear gain. measure
 * copies the buffer into one interleaved array, padded with silence to at least one gating block,
 * and feeds it to an ebur128 state held by a unique_ptr, so every early return frees the state.
 * The true peak is read from the unpadded buffer. The interpolator's taps are computed on the
 * first call and shared by every later one.
 */
#include "processor/TakeLevel.h"

#include <ebur128.h>

#include <array>
#include <cmath>
#include <memory>

namespace cv::vokra
{
namespace
{
// Below this a take is silence: no gain brings it to a level.
constexpr double kQuietestMeasured = -120.0;

double toDecibels (double linear)
{
    // A zero peak gives kSilence rather than the minus infinity log10 would give, so gainFor sees
    // a finite value at or below kQuietestMeasured and leaves the take at unity.
    return linear > 0.0 ? 20.0 * std::log10 (linear) : TakeLevel::kSilence;
}

struct StateDeleter
{
    // ebur128_destroy takes the address of the pointer, so it is handed the deleter's own copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

// The true peak: each gap between samples is read at kPhases points through a Kaiser-windowed
// sinc of 32 taps, as the common 192 kHz resamplers of meters read it. The short interpolator
// libebur128 uses reads a sharp attack's peak a few tenths of a dB off from them.
constexpr int kPhases = 4;
constexpr int kTapsEachSide = 16;
constexpr double kKaiserBeta = 9.0;
// A meter's resampler passes up to a little below half the rate, as a 192 kHz one does.
constexpr double kCutoff = 0.97;
// Between samples quieter than this share of the sample peak, no peak above it can hide.
constexpr float kSearchShare = 0.25f;

using Interpolator = std::array<std::array<float, 2 * kTapsEachSide>, kPhases>;

// A function-local static is built once, and thread-safely under C++11, so measures running on
// several threads share one table.
const Interpolator& interpolator()
{
    static const Interpolator taps = []
    {
        Interpolator made {};
        const auto bessel = [] (double x)
        {
            // Power series of the modified Bessel function I0: each term is the last one times (x
            // / 2k)², and thirty terms are summed.
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 30; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int phase = 0; phase < kPhases; ++phase)
            for (int tap = 0; tap < 2 * kTapsEachSide; ++tap)
            {
                // Tap k weighs sample i + k - (kTapsEachSide - 1) for the point i + phase /
                // kPhases.
                const double t =
                    (tap - (kTapsEachSide - 1)) - phase / static_cast<double> (kPhases);
                // Worked: tap 15 at phase 0 gives t = 0, the sample itself, and tap 15 at phase 2
                // gives t = -0.5, halfway to the previous sample.
                const double x = juce::MathConstants<double>::pi * kCutoff * t;
                // Scaling by kCutoff keeps the filter's gain near 1 at low frequencies while its
                // pass band ends below half the rate.
                const double sinc = kCutoff * (t == 0.0 ? 1.0 : std::sin (x) / x);
                // r runs from about -0.98 (tap 0, phase 3: t = -15.75) to exactly 1 (tap 31, phase
                // 0: t = 16), where the window, and so the tap, is zero.
                const double r = t / kTapsEachSide;
                const double window =
                    std::abs (r) >= 1.0
                        ? 0.0
                        : bessel (kKaiserBeta * std::sqrt (1.0 - r * r)) / bessel (kKaiserBeta);
                made[static_cast<size_t> (phase)][static_cast<size_t> (tap)] =
                    static_cast<float> (sinc * window);
            }
        return made;
    }();
    return taps;
}

// Reads the point phase / kPhases of the way from sample i to sample i + 1. Taps that fall outside
// the buffer add nothing, so both ends read as if padded with silence. The result is a magnitude.
float interpolatedAt (const float* samples, int length, int i, int phase)
{
    const auto& taps = interpolator()[static_cast<size_t> (phase)];
    double sum = 0.0;
    for (int tap = 0; tap < 2 * kTapsEachSide; ++tap)
    {
        const int at = i + tap - (kTapsEachSide - 1);
        if (at >= 0 && at < length)
            sum += static_cast<double> (samples[at]) * taps[static_cast<size_t> (tap)];
    }
    return static_cast<float> (std::abs (sum));
}

float truePeakOf (const juce::AudioBuffer<float>& buffer)
{
    const int length = buffer.getNumSamples();
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, length));
    // A gap is searched only if either of its samples reaches a quarter of the sample peak. For
    // example, with a peak of 0.8 the floor is 0.2, so a gap between 0.1 and 0.15 is skipped.
    const float floor = peak * kSearchShare;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < length; ++i)
        {
            const float next = i + 1 < length ? std::abs (samples[i + 1]) : 0.0f;
            if (std::abs (samples[i]) < floor && next < floor)
                continue;
            // Phase 0 is the sample itself, which the sample peak above already counts.
            for (int phase = 1; phase < kPhases; ++phase)
                peak = std::max (peak, interpolatedAt (samples, length, i, phase));
        }
    }
    return peak;
}

// Frame i of channel c goes to i * channels + c, the interleaved layout ebur128_add_frames_float
// reads. Frames past the buffer's end stay zero.
std::vector<float> interleavedPadded (const juce::AudioBuffer<float>& buffer, int frames)
{
    const int channels = buffer.getNumChannels();
    std::vector<float> samples (static_cast<size_t> (frames * channels), 0.0f);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[static_cast<size_t> (i * channels + channel)] = buffer.getSample (channel, i);
    return samples;
}
} // namespace

TakeLevel TakeLevel::measure (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    TakeLevel level;
    const int channels = buffer.getNumChannels();
    // An empty buffer, no channels or a non-positive rate all leave both values at kSilence.
    if (channels <= 0 || buffer.getNumSamples() <= 0 || sampleRate <= 0.0)
        return level;
    std::unique_ptr<ebur128_state, StateDeleter> state (
        ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (sampleRate),
                      EBUR128_MODE_I));
    if (state == nullptr)
        return level;

    // At 44100 Hz a block is 17640 frames, so a 10000-sample take goes in as 17640 frames, the
    // last 7640 of them silent.
    const int block = static_cast<int> (std::ceil (kBlockSeconds * sampleRate));
    const int frames = std::max (buffer.getNumSamples(), block);
    const auto samples = interleavedPadded (buffer, frames);
    if (ebur128_add_frames_float (state.get(), samples.data(), static_cast<size_t> (frames)) !=
        EBUR128_SUCCESS)
        return level;

    double loudness = 0.0;
    // A result that is not finite leaves the loudness at kSilence.
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS &&
        std::isfinite (loudness))
        level.loudness = loudness;
    level.truePeak = toDecibels (truePeakOf (buffer));
    return level;
}

// Empty when the target holds neither value. Otherwise it gives the peak, then the loudness,
// joined by ", ".
juce::String LevelTarget::describe() const
{
    juce::StringArray parts;
    if (truePeak.has_value())
        parts.add ("peak " + juce::String (*truePeak));
    if (loudness.has_value())
        parts.add ("loudness " + juce::String (*loudness));
    return parts.joinIntoString (", ");
}

// Worked: a loudness target of -16 against a measured -20 gives +4 dB, and a peak target of -1
// against a measured -2 gives +1 dB. The smaller, 1 dB, wins, for a gain of about 1.122. With no
// target, decibels stay 0 and the gain is 1.
float LevelTarget::gainFor (const TakeLevel& measured) const
{
    double decibels = 0.0;
    if (loudness.has_value())
    {
        if (measured.loudness <= kQuietestMeasured)
            return 1.0f;
        decibels = *loudness - measured.loudness;
    }
    if (truePeak.has_value())
    {
        if (measured.truePeak <= kQuietestMeasured)
            return 1.0f;
        const double toPeak = *truePeak - measured.truePeak;
        decibels = loudness.has_value() ? std::min (decibels, toPeak) : toPeak;
    }
    return static_cast<float> (std::pow (10.0, decibels / 20.0));
}

} // namespace cv::vokra
