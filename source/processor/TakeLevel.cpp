#include "processor/TakeLevel.h"

#include <ebur128.h>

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
    return linear > 0.0 ? 20.0 * std::log10 (linear) : TakeLevel::kSilence;
}

struct StateDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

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
    if (channels <= 0 || buffer.getNumSamples() <= 0 || sampleRate <= 0.0)
        return level;
    std::unique_ptr<ebur128_state, StateDeleter> state (
        ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (sampleRate),
                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (state == nullptr)
        return level;

    const int block = static_cast<int> (std::ceil (kBlockSeconds * sampleRate));
    const int frames = std::max (buffer.getNumSamples(), block);
    const auto samples = interleavedPadded (buffer, frames);
    if (ebur128_add_frames_float (state.get(), samples.data(), static_cast<size_t> (frames)) !=
        EBUR128_SUCCESS)
        return level;

    double loudness = 0.0;
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS &&
        std::isfinite (loudness))
        level.loudness = loudness;
    double peak = 0.0;
    for (int channel = 0; channel < channels; ++channel)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), static_cast<unsigned int> (channel), &channelPeak) ==
            EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    level.truePeak = toDecibels (peak);
    return level;
}

juce::String LevelTarget::describe() const
{
    juce::StringArray parts;
    if (truePeak.has_value())
        parts.add ("peak " + juce::String (*truePeak));
    if (loudness.has_value())
        parts.add ("loudness " + juce::String (*loudness));
    return parts.joinIntoString (", ");
}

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
