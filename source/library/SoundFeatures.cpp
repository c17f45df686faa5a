/*
 * Measures a hit from an audio reader. audibleSeconds walks the file backwards in blocks for the
 * last sample above a floor. measure decodes up to one second to mono, builds an RMS envelope in 5
 * ms hops, and finds the peak and the onset before it. From the onset it takes the spectral
 * centroid, spread, band shares and flatness, using Hann-windowed FFT frames, along with the
 * zero-crossing rate. It takes the autocorrelation pitch confidence from the peak. Times pass
 * through log2Of, whose 1 ms floor keeps zero lengths finite. The caller supplies the audible
 * length, which also extends the decay past the decoded window.
 */
#include "library/SoundFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cv::vokra::sound
{
namespace
{
// A hit tells its type in its first second; decoding more only costs time.
constexpr double kWindowSeconds = 1.0;
// 2048-point frames advanced by half a frame, so consecutive frames overlap by 1024 samples.
constexpr int kFftOrder = 11;
constexpr int kFftSize = 1 << kFftOrder;
constexpr int kHop = kFftSize / 2;
// Frames read per step of the backward search in audibleSeconds.
constexpr int kTailBlock = 8192;
constexpr double kEnvelopeHopSeconds = 0.005;
constexpr double kOnsetDropDb = -20.0;   // the onset is where the envelope first comes this near
constexpr double kDecayDropDb = -20.0;   // the decay ends this far below the peak
constexpr double kAudibleRangeDb = 60.0; // from a full-scale peak to where it is no longer heard
constexpr double kLowEdgeHz = 150.0, kBodyEdgeHz = 1000.0, kHighEdgeHz = 5000.0;
constexpr double kLateSeconds = 0.1; // past the strike: a drum's noise has gone, metal rings on
constexpr double kLowestPitchHz = 40.0, kHighestPitchHz = 1000.0;
constexpr float kShortestTime = 0.001f; // keeps the logarithms finite
constexpr double kTiny = 1.0e-12;

// Decibels to linear gain: -20 dB gives 0.1.
float gainOf (double decibels)
{
    return static_cast<float> (std::pow (10.0, decibels / 20.0));
}

// The reader's frames [start, start + frames) as one channel, the mean of the first two.
std::vector<float> readMono (juce::AudioFormatReader& reader, juce::int64 start, int frames)
{
    // Files with more than two channels are averaged over their first two only.
    const int channels = reader.numChannels > 1 ? 2 : 1;
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    // A failed read returns an empty vector, which every caller treats as unreadable.
    if (! reader.read (&buffer, 0, frames, start, true, channels > 1))
        return {};
    std::vector<float> mono (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += buffer.getSample (c, i);
        const float value = sum / static_cast<float> (channels);
        // A non-finite value becomes silence, so one bad sample cannot poison the sums.
        mono[static_cast<size_t> (i)] = std::isfinite (value) ? value : 0.0f;
    }
    return mono;
}

float log2Of (double value)
{
    // A zero or negative value is raised to 0.001, so log2Of(0) is about -9.97 and never minus
    // infinity.
    return static_cast<float> (std::log2 (std::max (value, static_cast<double> (kShortestTime))));
}

struct Envelope
{
    std::vector<float> rms;
    double hopSeconds = 0.0;
    size_t peak = 0;
};

Envelope envelopeOf (const std::vector<float>& samples, double rate)
{
    Envelope envelope;
    // At 44100 Hz the hop is 220 samples, about 4.99 ms, and never less than one sample.
    const auto hop = std::max<size_t> (1, static_cast<size_t> (rate * kEnvelopeHopSeconds));
    envelope.hopSeconds = static_cast<double> (hop) / rate;
    for (size_t start = 0; start < samples.size(); start += hop)
    {
        double sum = 0.0;
        const auto end = std::min (samples.size(), start + hop);
        for (auto i = start; i < end; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        // The last block may be short, so each block is divided by its own length.
        envelope.rms.push_back (
            static_cast<float> (std::sqrt (sum / static_cast<double> (end - start))));
    }
    // The first maximum wins. measure calls this only with samples, so rms has at least one entry.
    envelope.peak = static_cast<size_t> (
        std::max_element (envelope.rms.begin(), envelope.rms.end()) - envelope.rms.begin());
    return envelope;
}

size_t onsetOf (const Envelope& envelope)
{
    // The threshold is 0.1 of the peak RMS. The first block before the peak that reaches it is the
    // onset, so attack runs from there to the peak.
    const float threshold = envelope.rms[envelope.peak] * gainOf (kOnsetDropDb);
    for (size_t i = 0; i < envelope.peak; ++i)
        if (envelope.rms[i] >= threshold)
            return i;
    return envelope.peak;
}

// Beyond the decoded window, a sound still ringing is taken to fall evenly until it is no longer
// heard.
double decaySecondsOf (const Envelope& envelope, double audible)
{
    // The decay ends at the first block at or after the peak that falls below a tenth of it.
    const float threshold = envelope.rms[envelope.peak] * gainOf (kDecayDropDb);
    for (auto i = envelope.peak; i < envelope.rms.size(); ++i)
        if (envelope.rms[i] < threshold)
            return static_cast<double> (i - envelope.peak) * envelope.hopSeconds;
    const double peakTime = static_cast<double> (envelope.peak) * envelope.hopSeconds;
    // Falling evenly in decibels, 20 of the 60 dB takes a third of the remaining audible time.
    // With 3 s audible and the peak at 0.01 s, that is 2.99 / 3, about 1.0 s.
    return std::max (audible - peakTime, 0.0) * -kDecayDropDb / kAudibleRangeDb;
}

struct Spectrum
{
    double centroid = 0.0, spread = 0.0, low = 0.0, body = 0.0, high = 0.0, flatness = 0.0;
    double lateCentroid = 0.0;
};

// The power-weighted mean frequency of the bins, 0 for silence.
double centroidOf (const std::vector<double>& power, double binHz)
{
    double total = 0.0, weighted = 0.0;
    // Bin 0, the DC offset, is left out here and in every sum below.
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        total += power[bin];
        weighted += static_cast<double> (bin) * binHz * power[bin];
    }
    return total > kTiny ? weighted / total : 0.0;
}

Spectrum spectrumOf (const std::vector<float>& samples, size_t from, double rate)
{
    juce::dsp::FFT fft (kFftOrder);
    juce::dsp::WindowingFunction<float> window (kFftSize, juce::dsp::WindowingFunction<float>::hann,
                                                false);
    std::vector<float> frame (2 * kFftSize);
    std::vector<double> power (kFftSize / 2 + 1, 0.0), late (power.size(), 0.0);
    // At 44.1 kHz, frames starting 4410 samples or more after the onset feed the late spectrum.
    const auto lateStart = from + static_cast<size_t> (kLateSeconds * rate);
    double flatnessSum = 0.0, energySum = 0.0;

    // Frames start every kHop samples from the onset; the last ones run off the end and are
    // zero-padded.
    for (auto start = from; start < samples.size(); start += kHop)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        const auto count = std::min<size_t> (kFftSize, samples.size() - start);
        std::copy_n (samples.begin() + static_cast<std::ptrdiff_t> (start), count, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), kFftSize);
        // The frame holds 2 * kFftSize floats because JUCE's frequency-only transform needs that
        // room; it leaves magnitudes in the first half.
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        double energy = 0.0, logSum = 0.0;
        for (size_t bin = 1; bin < power.size(); ++bin)
        {
            const double p = static_cast<double> (frame[bin]) * frame[bin];
            power[bin] += p;
            late[bin] += start >= lateStart ? p : 0.0;
            energy += p;
            logSum += std::log (p + kTiny);
        }
        const auto bins = static_cast<double> (power.size() - 1);
        const double arithmetic = energy / bins + kTiny;
        // Each frame's flatness, its geometric mean power over its arithmetic mean power, is
        // weighted by the frame's energy. Dividing by energySum at the end gives the
        // energy-weighted mean, so quiet tail frames count little. kTiny keeps the log and the
        // division finite.
        flatnessSum += energy * std::exp (logSum / bins) / arithmetic;
        energySum += energy;
    }

    Spectrum spectrum;
    double total = 0.0;
    const double binHz = rate / kFftSize;
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        const double hz = static_cast<double> (bin) * binHz;
        total += power[bin];
        // Bins from 1 to 5 kHz, and those at exactly 5 kHz, fall in neither body nor high.
        spectrum.low += hz < kLowEdgeHz ? power[bin] : 0.0;
        spectrum.body += hz >= kLowEdgeHz && hz < kBodyEdgeHz ? power[bin] : 0.0;
        spectrum.high += hz > kHighEdgeHz ? power[bin] : 0.0;
    }
    // A silent window keeps every value at 0, which log2Of later turns into its floor.
    if (total <= kTiny)
        return spectrum;
    spectrum.centroid = centroidOf (power, binHz);
    double deviation = 0.0;
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        // Spread is the power-weighted standard deviation of frequency around the centroid.
        const double offset = static_cast<double> (bin) * binHz - spectrum.centroid;
        deviation += offset * offset * power[bin];
    }
    spectrum.spread = std::sqrt (deviation / total);
    spectrum.low /= total;
    spectrum.body /= total;
    spectrum.high /= total;
    // A hit over before then rings with what it struck with.
    const double lateCentroid = centroidOf (late, binHz);
    // The late centroid is 0 when no frame started past lateStart, or those frames are silent; the
    // overall centroid then stands in.
    spectrum.lateCentroid = lateCentroid > 0.0 ? lateCentroid : spectrum.centroid;
    spectrum.flatness = energySum > kTiny ? flatnessSum / energySum : 0.0;
    return spectrum;
}

// The strongest normalised autocorrelation between the lowest and highest pitch, in one frame
// after the peak: near 1 for a tuned drum, low for noise.
double pitchConfidenceOf (const std::vector<float>& samples, size_t from, double rate)
{
    // At most one frame of 2048 samples from the peak; from is clamped so the length cannot
    // underflow.
    const auto length =
        std::min<size_t> (kFftSize, samples.size() - std::min (from, samples.size()));
    // At 44.1 kHz the lags run from 44 samples (1 kHz) to 1102 (40 Hz), but never past half the
    // frame, so each lag overlaps at least half of it.
    const auto shortest = static_cast<size_t> (rate / kHighestPitchHz);
    const auto longest = std::min (static_cast<size_t> (rate / kLowestPitchHz), length / 2);
    if (shortest >= longest)
        return 0.0;

    const float* x = samples.data() + from;
    double best = 0.0;
    for (auto lag = shortest; lag <= longest; ++lag)
    {
        double cross = 0.0, head = 0.0, tail = 0.0;
        // Normalising by the energy of both overlapping parts bounds each value by 1. best starts
        // at 0, so negative correlations count as none.
        for (size_t i = 0; i + lag < length; ++i)
        {
            cross += static_cast<double> (x[i]) * x[i + lag];
            head += static_cast<double> (x[i]) * x[i];
            tail += static_cast<double> (x[i + lag]) * x[i + lag];
        }
        if (head > kTiny && tail > kTiny)
            best = std::max (best, cross / std::sqrt (head * tail));
    }
    return best;
}

double zeroCrossingsPerSecond (const std::vector<float>& samples, size_t from, double rate)
{
    int crossings = 0;
    for (auto i = from + 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f) ? 1 : 0;
    const auto seconds = static_cast<double> (samples.size() - from) / rate;
    return seconds > 0.0 ? crossings / seconds : 0.0;
}
} // namespace

std::optional<double> audibleSeconds (juce::AudioFormatReader& reader, double floorDb,
                                      const StopCheck& shouldStop)
{
    // The floor in linear gain: -60 dBFS becomes 0.001.
    const float floor = gainOf (floorDb);
    for (auto end = reader.lengthInSamples; end > 0;)
    {
        if (shouldStop && shouldStop())
            return std::nullopt;
        const auto start = std::max<juce::int64> (0, end - kTailBlock);
        const auto block = readMono (reader, start, static_cast<int> (end - start));
        if (block.empty())
            return std::nullopt;
        // Searching from the end, the last sample above the floor gives the length. At 44.1 kHz,
        // index 44099 gives exactly 1.0 s.
        for (auto i = block.size(); i-- > 0;)
            if (std::abs (block[i]) > floor)
                return static_cast<double> (start + static_cast<juce::int64> (i) + 1) /
                       reader.sampleRate;
        end = start;
    }
    // No sample rose above the floor, so the file counts as silent.
    return 0.0;
}

std::optional<Features> measure (juce::AudioFormatReader& reader, double audible,
                                 const StopCheck& shouldStop)
{
    const double rate = reader.sampleRate;
    // At most ceil(rate) frames, which is kWindowSeconds of audio.
    const auto frames = static_cast<int> (std::min<juce::int64> (
        reader.lengthInSamples, static_cast<juce::int64> (std::ceil (kWindowSeconds * rate))));
    // A silent file (audible 0) is rejected before any decoding.
    if (frames <= 0 || audible <= 0.0 || (shouldStop && shouldStop()))
        return std::nullopt;
    const auto samples = readMono (reader, 0, frames);
    if (samples.empty())
        return std::nullopt;

    const auto envelope = envelopeOf (samples, rate);
    // An all-zero window has no peak to measure from.
    if (envelope.rms[envelope.peak] <= 0.0f)
        return std::nullopt;
    const auto onset = onsetOf (envelope);
    // Envelope indices are turned back into sample positions with the whole-sample hop envelopeOf
    // used.
    const auto hop = static_cast<size_t> (std::round (envelope.hopSeconds * rate));
    const auto onsetSample = onset * hop;
    const auto peakSample = envelope.peak * hop;
    const auto spectrum = spectrumOf (samples, onsetSample, rate);

    Features features {};
    features[logCentroid] = log2Of (spectrum.centroid);
    features[logSpread] = log2Of (spectrum.spread);
    features[lowShare] = static_cast<float> (spectrum.low);
    features[highShare] = static_cast<float> (spectrum.high);
    features[flatness] = static_cast<float> (spectrum.flatness);
    features[logAttack] =
        log2Of (static_cast<double> (envelope.peak - onset) * envelope.hopSeconds);
    features[logDecay] = log2Of (decaySecondsOf (envelope, audible));
    features[pitchConfidence] = static_cast<float> (pitchConfidenceOf (samples, peakSample, rate));
    features[logZeroCrossing] = log2Of (zeroCrossingsPerSecond (samples, onsetSample, rate));
    features[logAudible] = log2Of (audible);
    features[bodyShare] = static_cast<float> (spectrum.body);
    features[logLateCentroid] = log2Of (spectrum.lateCentroid);
    return features;
}

} // namespace cv::vokra::sound
