/*
 * Works out the semitone shift that moves a sample's pitch class onto C. analyseSample first looks
 * for a key spelled in the file name, then falls back to detecting pitch in the decoded audio, and
 * clears hasPitch when both fail. Detection mixes the channels to mono and takes a window from the
 * onset. It autocorrelates that window over the lags for 30 to 2000 Hz, skips the initial fall
 * from lag 0, picks the highest parabola-corrected peak and refines its lag. Both paths end in
 * foldToC.
 */
#include "engine/KeyToC.h"

#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace cv::vokra::keytoc
{
namespace
{
constexpr double kWindowSeconds = 0.25;
// The onset is the first sample whose magnitude reaches a tenth of the buffer's peak magnitude.
constexpr float kOnsetFraction = 0.1f;
constexpr double kMinHz = 30.0, kMaxHz = 2000.0;
constexpr int kMinSamples = 64;
constexpr float kMinConfidence = 0.6f;
constexpr double kParabolaGuard = 1e-9;
constexpr double kC0Hz = 16.351597831287414; // 440 Hz * 2^(-57/12)
constexpr int kSemitones = 12;

const std::regex& keyPattern()
{
    static const std::regex pattern (
        R"((?:^|[^a-z0-9])(key[ _\-]?)?([a-g])(#|s|b)?(maj|min)?([0-8])?[0-9]*(?=$|[^a-z0-9]))",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// Semitones above C of the note letters a to g.
constexpr std::array<int, 7> kLetterPitchClasses { 9, 11, 0, 2, 4, 5, 7 };

int accidentalShift (const std::ssub_match& accidental)
{
    if (! accidental.matched)
        return 0;
    return accidental.str() == "b" ? -1 : 1;
}

juce::String stripExtension (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    // Requiring dot > 0 keeps a name that only starts with a dot whole; with no dot at all,
    // lastIndexOfChar gives -1 and the name is kept.
    return dot > 0 ? name.substring (0, dot) : name;
}

// The window the detector analyses: from the onset (or as late as still fits), centred on its mean.
std::vector<double> analysisWindow (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    std::vector<float> mono (static_cast<size_t> (numSamples), 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* src = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            mono[static_cast<size_t> (i)] += src[i];
    }
    for (auto& x : mono)
        x /= static_cast<float> (numChannels);

    const int window =
        static_cast<int> (std::min (kWindowSeconds * sampleRate, static_cast<double> (numSamples)));

    float peak = 0.0f;
    for (auto x : mono)
        peak = std::max (peak, std::abs (x));
    int onset = numSamples;
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (mono[static_cast<size_t> (i)]) >= kOnsetFraction * peak)
        {
            onset = i;
            break;
        }

    // The window starts at the onset unless too little follows it. With 20000 samples, a
    // 12000-sample window and an onset at 15000, the start moves back to 8000.
    const int start = std::min (onset, std::max (0, numSamples - window));
    const int length = std::min (numSamples - start, window);
    if (length < kMinSamples)
        return {};

    double mean = 0.0;
    for (int i = 0; i < length; ++i)
        mean += mono[static_cast<size_t> (start + i)];
    // Removing the mean keeps a DC offset from lifting every lag's autocorrelation.
    mean /= length;

    std::vector<double> centred (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        centred[static_cast<size_t> (i)] = mono[static_cast<size_t> (start + i)] - mean;
    return centred;
}

double autocorrelation (const std::vector<double>& x, int lag)
{
    // Requires lag <= x.size(); the caller keeps every lag at or below length - 1.
    const size_t n = x.size() - static_cast<size_t> (lag);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i] * x[i + static_cast<size_t> (lag)];
    return sum;
}

// The first lag at which the autocorrelation has stopped falling from lag 0: it turned
// non-positive or rose again. A smooth low tone is still falling at the shortest lag of the
// search, and must not be taken for a pitch at that lag.
int endOfInitialDescent (const std::vector<double>& r, double r0, int maxLag)
{
    double previous = r0;
    for (int k = 1; k <= maxLag; ++k)
    {
        const double value = r[static_cast<size_t> (k)];
        if (value <= 0.0 || value >= previous)
            return k;
        previous = value;
    }
    // Past maxLag, so the caller's search is empty and detection fails.
    return maxLag + 1;
}
// The height of the autocorrelation's peak at lag k, read off the parabola through k and its
// neighbours when k is a local maximum. A period between two lags loses height at both; without
// this a bright high tone loses to its third subharmonic, whose multiple lands nearer a lag.
double peakHeight (const std::vector<double>& r, int k, int maxLag)
{
    const double y2 = r[static_cast<size_t> (k)];
    if (k >= maxLag)
        return y2;
    const double y1 = r[static_cast<size_t> (k - 1)], y3 = r[static_cast<size_t> (k + 1)];
    const double d = y1 - 2.0 * y2 + y3;
    // Uses the raw value unless k is a local maximum with clearly negative curvature.
    if (y2 < y1 || y2 < y3 || d > -kParabolaGuard)
        return y2;
    // The parabola's vertex height, never below y2. For y1=0.8, y2=0.9, y3=0.85: d=-0.15, giving
    // about 0.902.
    return y2 - (y1 - y3) * (y1 - y3) / (8.0 * d);
}
} // namespace

double foldToC (double pitchClass)
{
    // Example: G (7) gives +5 and F (5) gives -5; pitch class 6 gives -6.
    return pitchClass <= kSemitones / 2 ? -pitchClass : kSemitones - pitchClass;
}

bool parseFilenameKey (const juce::String& fileName, double& semitonesToC)
{
    const auto name = stripExtension (fileName.toLowerCase()).toStdString();

    for (std::sregex_iterator it (name.begin(), name.end(), keyPattern()), end; it != end; ++it)
    {
        const auto& match = *it;
        // A bare letter between separators is too common in names to be a key.
        const bool accepted =
            match[1].matched || match[3].matched || match[4].matched || match[5].matched;
        if (! accepted)
            continue;

        // The letter index is 0 to 6 because the regex admits only a to g and the name is
        // lowercased. F# gives (5+1)%12=6, and Cb gives (0-1+12)%12=11.
        const int pitchClass = (kLetterPitchClasses[static_cast<size_t> (match[2].str()[0] - 'a')] +
                                accidentalShift (match[3]) + kSemitones) %
                               kSemitones;
        semitonesToC = foldToC (pitchClass);
        return true;
    }
    return false;
}

bool detectPitchHz (const juce::AudioBuffer<float>& buffer, double sampleRate, double& hz,
                    float& confidence)
{
    if (buffer.getNumSamples() < kMinSamples || buffer.getNumChannels() == 0 || sampleRate <= 0.0)
        return false;

    const auto x = analysisWindow (buffer, sampleRate);
    if (x.empty())
        return false;

    const int length = static_cast<int> (x.size());
    const int minLag = std::max (1, static_cast<int> (sampleRate / kMaxHz));
    // At 48000 Hz this is lags 24 to 1600, further capped by the window length.
    const int maxLag = std::min (length - 1, static_cast<int> (sampleRate / kMinHz));
    if (maxLag <= minLag)
        return false;

    const double r0 = autocorrelation (x, 0);
    // Zero energy after mean removal means a silent window.
    if (r0 <= 0.0)
        return false;

    std::vector<double> r (static_cast<size_t> (maxLag) + 1, 0.0);
    r[0] = r0;
    for (int k = 1; k <= maxLag; ++k)
        r[static_cast<size_t> (k)] = autocorrelation (x, k);

    int best = -1;
    double bestHeight = 0.0;
    for (int k = std::max (minLag, endOfInitialDescent (r, r0, maxLag)); k <= maxLag; ++k)
    {
        const double height = peakHeight (r, k, maxLag);
        // Ranked by corrected height, but the raw value must be positive, since it becomes the
        // confidence.
        if (r[static_cast<size_t> (k)] > 0.0 && height > bestHeight)
        {
            best = k;
            bestHeight = height;
        }
    }
    if (best < 0)
        return false;
    const double bestValue = r[static_cast<size_t> (best)];

    double lag = best;
    if (best > minLag && best < maxLag)
    {
        const double y1 = r[static_cast<size_t> (best - 1)], y2 = bestValue,
                     y3 = r[static_cast<size_t> (best + 1)];
        const double d = y1 - 2.0 * y2 + y3;
        if (std::abs (d) > kParabolaGuard)
            lag = best + 0.5 * (y1 - y3) / d;
    }

    hz = sampleRate / lag;
    // The unrefined peak over the lag-0 energy. hz and confidence are written even when the
    // threshold then rejects them.
    confidence = juce::jlimit (0.0f, 1.0f, static_cast<float> (bestValue / r0));
    return confidence >= kMinConfidence && hz > 0.0;
}

void analyseSample (SampleBuffer& sample)
{
    // With no separator, lastIndexOfAnyOf returns -1 and the whole path is taken.
    const auto fileName = sample.path.substring (sample.path.lastIndexOfAnyOf ("/\\") + 1);

    double shift = 0.0;
    if (parseFilenameKey (fileName, shift))
    {
        sample.semitonesToC = shift;
        sample.hasPitch = true;
        return;
    }

    double hz = 0.0;
    float confidence = 0.0f;
    if (detectPitchHz (sample.buffer, sample.sampleRate, hz, confidence))
    {
        double pitchClass =
            std::fmod (kSemitones * std::log2 (hz / kC0Hz), static_cast<double> (kSemitones));
        // fmod keeps the sign, so a pitch below C0 yields a negative remainder.
        if (pitchClass < 0.0)
            pitchClass += kSemitones;
        sample.semitonesToC = foldToC (pitchClass);
        sample.hasPitch = true;
        return;
    }

    // Resets both fields, so a sample analysed again does not keep an earlier result.
    sample.semitonesToC = 0.0;
    sample.hasPitch = false;
}

} // namespace cv::vokra::keytoc
