/*
 * Tests the key-to-C analysis: folding a pitch class to the nearest C, reading a key from a file
 * name, and detecting pitch in audio. makeTone builds mono test tones in four shapes. analyse
 * wraps audio in a SampleBuffer, runs keytoc::analyseSample on it, and returns the semitone shift,
 * or nullopt when no pitch was found. The tests run at three sample rates over notes that visit
 * every pitch class, and check that a key in the file name takes precedence over the detector.
 */
#include "engine/KeyToC.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// Equal temperament with MIDI note 69 at 440 Hz; e.g. note 60 gives 440 · 2^(-9/12) ≈ 261.6 Hz.
double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

double centsBetween (double hz, double expectedHz)
{
    return 1200.0 * std::log2 (hz / expectedHz);
}

enum class Tone
{
    sine,
    decayingSine,
    saw,
    plucked
};

// Mono buffer of seconds · rate samples, rounded; every value is scaled by 0.7.
juce::AudioBuffer<float> makeTone (Tone tone, double hz, double rate, double seconds = 1.0)
{
    const int length = samplesFor (seconds, rate);
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double value = 0.0;
        switch (tone)
        {
        case Tone::sine:
            value = std::sin (kTwoPi * hz * t);
            break;
        case Tone::decayingSine:
            // The amplitude falls by a factor of e every 0.3 s.
            value = std::exp (-t / 0.3) * std::sin (kTwoPi * hz * t);
            break;
        // Fourier series of a saw with alternating signs and amplitude 2/(πk), cut at the first
        // harmonic at or above Nyquist; e.g. 1 kHz at 48 kHz keeps k = 1 to 23.
        case Tone::saw:
            // Band-limited, as a recorded saw is: every harmonic below Nyquist.
            for (int k = 1; k * hz < rate / 2.0; ++k)
                value += (k % 2 == 1 ? 2.0 : -2.0) / (juce::MathConstants<double>::pi * k) *
                         std::sin (kTwoPi * k * hz * t);
            break;
        // Harmonic k has amplitude 1/k and a time constant of 0.4/k s, so harmonic 8 fades eight
        // times faster than the fundamental.
        case Tone::plucked:
            // Harmonics that fade faster the higher they are, as on a plucked string.
            for (int k = 1; k <= 8; ++k)
                value += std::exp (-t * k / 0.4) / k * std::sin (kTwoPi * k * hz * t);
            break;
        }
        buffer.setSample (0, i, static_cast<float> (0.7 * value));
    }
    return buffer;
}

// Takes the audio by value so it can be moved into the SampleBuffer; a caller passing an lvalue
// gives up only a copy.
std::optional<double> analyse (juce::AudioBuffer<float> audio, double rate,
                               const juce::String& path)
{
    SampleBuffer sample (std::move (audio), rate, path);
    keytoc::analyseSample (sample);
    if (! sample.hasPitch)
    {
        // A sample without a pitch must also leave the shift at zero.
        EXPECT_EQ (sample.semitonesToC, 0.0);
        return std::nullopt;
    }
    return sample.semitonesToC;
}

TEST (KeyToC, FoldsEveryPitchClassToTheNearestC)
{
    // Each pair is a pitch class in semitones above C and the expected shift. Classes up to 6
    // shift down and those above 6 shift up to the next C, e.g. 7 gives +5 and 9.5 gives +2.5.
    // Exactly 6 gives -6, while 6.01 gives +5.99.
    const std::pair<double, double> cases[] { { 0, 0 },     { 2, -2 },     { 4, -4 }, { 5, -5 },
                                              { 6, -6 },    { 7, 5 },      { 9, 3 },  { 11, 1 },
                                              { 9.5, 2.5 }, { 6.01, 5.99 } };
    for (const auto& [pitchClass, shift] : cases)
        EXPECT_NEAR (keytoc::foldToC (pitchClass), shift, 1e-12) << pitchClass;
}

TEST (KeyToC, ReadsTheKeyFromTheFileName)
{
    struct Case
    {
        const char* name;
        std::optional<double> shift;
    };
    const Case cases[] {
        { "piano_c3.wav", 0.0 },
        { "bass_f#1.wav", -6.0 },
        { "lead_eb.wav", -3.0 },
        { "pad_amin.wav", 3.0 },
        { "KEY_E.aif", -4.0 },
        { "synth_e.wav", std::nullopt },
        { "c_major.wav", std::nullopt },
        { "cmaj.wav", 0.0 },
        { "a440.wav", 3.0 },
        { "808 Gs2.wav", 4.0 },
        { "key-bb.flac", 2.0 },
        { "kick_a_b_c.wav", std::nullopt },
        { "snare.wav", std::nullopt },
        { "sub_d_gmin_x.wav", 5.0 },
    };

    for (const auto& c : cases)
    {
        // A sentinel, so a shift that is left unwritten cannot match any expected value.
        double shift = 99.0;
        const bool found = keytoc::parseFilenameKey (c.name, shift);
        EXPECT_EQ (found, c.shift.has_value()) << c.name;
        // The shift is compared only when a key was both expected and found.
        if (found && c.shift)
        {
            EXPECT_EQ (shift, *c.shift) << c.name;
        }
    }
}

TEST (KeyToC, FileNameWinsOverTheDetector)
{
    constexpr double kRateHere = 48000.0;
    // The tone is A440, which the detector alone would read as +3; the F sharp in the name gives
    // -6 instead.
    EXPECT_EQ (
        analyse (makeTone (Tone::sine, 440.0, kRateHere), kRateHere, "/samples/bass_f#1.wav"),
        -6.0);
    const auto detected =
        analyse (makeTone (Tone::sine, 440.0, kRateHere), kRateHere, "/samples/synth_e.wav");
    // A bare e is not read as a key (see the file-name cases), so the detector's +3 for A440 is
    // used.
    ASSERT_TRUE (detected.has_value());
    EXPECT_NEAR (*detected, 3.0, 0.02);
}

TEST (PitchDetector, TunesA440ToPlusThreeAndBFlatToAboutPlusTwo)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto a = analyse (makeTone (Tone::sine, 440.0, rate), rate, "tone.wav");
        const auto bFlat = analyse (makeTone (Tone::sine, 466.16, rate), rate, "tone.wav");
        ASSERT_TRUE (a.has_value() && bFlat.has_value()) << rate;
        EXPECT_NEAR (*a, 3.0, 0.02) << rate;
        EXPECT_NEAR (*bFlat, 2.0, 0.02) << rate;
    }
}

// Smooth low tones are still falling from lag 0 at the shortest lag searched; a detector that
// takes the largest value from there on reports 2 kHz for all of them.
TEST (PitchDetector, FindsSinesAndDecayingSinesFrom40HzTo1kHz)
{
    std::vector<double> frequencies { 40.0, 1000.0 };
    // A step of 5 shares no factor with 12, so the twelve notes land on twelve different pitch
    // classes.
    for (int note = 28; note <= 83; note += 5) // 41 Hz to 988 Hz, every pitch class once
        frequencies.push_back (noteHz (note));

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto tone : { Tone::sine, Tone::decayingSine })
            for (const double hz : frequencies)
            {
                SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (rate) +
                              (tone == Tone::sine ? " steady" : " decaying"));
                double found = 0.0;
                float confidence = 0.0f;
                ASSERT_TRUE (
                    keytoc::detectPitchHz (makeTone (tone, hz, rate), rate, found, confidence));
                // Within 15 cents, well under a quarter tone.
                EXPECT_NEAR (centsBetween (found, hz), 0.0, 15.0);
                EXPECT_GE (confidence, 0.6f);
            }
}

TEST (PitchDetector, FindsThePitchClassOfSawAndPluckedTones)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto tone : { Tone::saw, Tone::plucked })
            for (int note = 28; note <= 83; note += 5)
            {
                const double hz = noteHz (note);
                SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (rate) +
                              (tone == Tone::saw ? " saw" : " plucked"));
                const auto shift = analyse (makeTone (tone, hz, rate), rate, "tone.wav");
                ASSERT_TRUE (shift.has_value());
                // E.g. note 33 is pitch class 9 (A), so the expected shift is +3. Because pitch
                // classes wrap, a shift of +5.9 against an expected -6 gives remainder(11.9, 12) =
                // -0.1.
                const double expected = keytoc::foldToC (note % 12);
                // Pitch classes wrap: -6 and +6 are the same F sharp.
                const double error = std::remainder (*shift - expected, 12.0);
                EXPECT_NEAR (error, 0.0, 0.25);
            }
}

TEST (PitchDetector, FindsAToneAfterLeadingSilence)
{
    constexpr double kRateHere = 48000.0;
    auto tone = makeTone (Tone::decayingSine, 55.0, kRateHere, 1.5);
    // The first half second is zeroed, so the 55 Hz tone begins at 0.5 s.
    tone.clear (0, samplesFor (0.5, kRateHere));
    double hz = 0.0;
    float confidence = 0.0f;
    ASSERT_TRUE (keytoc::detectPitchHz (tone, kRateHere, hz, confidence));
    EXPECT_NEAR (centsBetween (hz, 55.0), 0.0, 15.0);
}

TEST (PitchDetector, SilenceNoiseAndShortSamplesHaveNoPitch)
{
    constexpr double kRateHere = 48000.0;
    juce::AudioBuffer<float> silence (2, samplesFor (1.0, kRateHere));
    silence.clear();

    juce::Random random (11);
    juce::AudioBuffer<float> noise (1, samplesFor (1.0, kRateHere));
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

    // Passing the length as 63 / rate makes samplesFor round to exactly 63 samples, a length that
    // must yield no pitch.
    const auto shortTone = makeTone (Tone::sine, 1000.0, kRateHere, 63.0 / kRateHere);
    ASSERT_EQ (shortTone.getNumSamples(), 63);

    const juce::AudioBuffer<float>* audios[] { &silence, &noise, &shortTone };
    for (const auto* audio : audios)
    {
        double hz = 0.0;
        float confidence = 0.0f;
        EXPECT_FALSE (keytoc::detectPitchHz (*audio, kRateHere, hz, confidence));
        // analyse gets its own copy, and it also checks that the shift stays zero.
        EXPECT_FALSE (analyse (*audio, kRateHere, "synth.wav").has_value());
    }

    double hz = 0.0;
    float confidence = 0.0f;
    // A sample rate of zero must also yield no pitch.
    EXPECT_FALSE (
        keytoc::detectPitchHz (makeTone (Tone::sine, 440.0, kRateHere), 0.0, hz, confidence));
}

} // namespace
} // namespace cv::vokra
