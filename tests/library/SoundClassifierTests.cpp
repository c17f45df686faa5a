/*
 * Tests classifying samples by how they sound rather than by their names. Drum hits are
 * synthesized from sines with exponential decays and from band-limited noise, then written as
 * 24-bit mono WAVs under names that say no type. SamplePool with Matching::sound must give each
 * hit its type, while the names and words levels give none. Further tests check that
 * audibleSeconds ends where padding silence begins, that measure separates a tone from noise, that
 * classify keeps a type across playing levels and rejects held tones, that only drum tags are
 * sound types, and that length limits use the audible length.
 */
#include "library/SamplePool.h"
#include "library/SoundClassifier.h"
#include "library/SoundFeatures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using cv::vokra::SamplePool;
using cv::vokra::SlotFilter;
using cv::vokra::tags::Matching;
using cv::vokra::tags::TagChoice;
using vokra_test::TempFolder;

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

// Hits as a drum engineer would describe them: noise shaped by one-pole filters, sines with
// falling pitch.
struct Hit
{
    TagChoice type;
    double seconds;
    // Shapes that keep filter state are mutable lambdas, so each file must use its own copy.
    std::function<float (double, juce::Random&)> shape; // the next sample, at a time
};

float whiteNoise (juce::Random& random)
{
    // Maps nextFloat's [0, 1) onto [-1, 1).
    return random.nextFloat() * 2.0f - 1.0f;
}

// White noise between two cut-offs.
class BandNoise
{
public:
    BandNoise (double lowCut, double highCut)
        : highPass (coefficient (lowCut)), lowPass (coefficient (highCut))
    {
    }

    float next (juce::Random& random)
    {
        const float white = whiteNoise (random);
        // belowLow is white noise low-passed at lowCut; subtracting it leaves the part above
        // lowCut.
        belowLow += highPass * (white - belowLow);
        const float band = white - belowLow;
        // Low-pass at highCut of that high-passed signal, giving the band between the two
        // cut-offs.
        belowHigh += lowPass * (band - belowHigh);
        return belowHigh;
    }

private:
    static float coefficient (double cutoff)
    {
        // One-pole coefficient 1 - exp(-2π fc / fs); at 1000 Hz and 44100 Hz this is about 0.133.
        return static_cast<float> (1.0 - std::exp (-kTwoPi * cutoff / kRate));
    }

    // Both filter states start at zero, so a fresh BandNoise begins from silence.
    float highPass, lowPass, belowLow = 0.0f, belowHigh = 0.0f;
};

double decay (double t, double tau)
{
    return std::exp (-t / tau);
}

// Order matters: SetUp names these "take 1" to "take 5" in this order, and kHits[2] is used as the
// hat.
const Hit kHits[] = {
    { TagChoice::kick, 0.8,
      [] (double t, juce::Random&)
      {
          // A pitch falling from 180 Hz to 50 Hz: the phase is the integral of the frequency.
          const double phase = kTwoPi * (50.0 * t + 130.0 * 0.04 * (1.0 - decay (t, 0.04)));
          // At t = 0.1 s the pitch has fallen to 50 + 130 · e^-2.5, about 60.7 Hz, while the level
          // decays with a 0.25 s time constant.
          return static_cast<float> (std::sin (phase) * decay (t, 0.25));
      } },
    { TagChoice::snare, 0.6,
      [rattle = BandNoise (1000.0, 7000.0)] (double t, juce::Random& random) mutable
      {
          // A 200 Hz body that fades over 0.07 s under band noise that lasts about twice as long.
          return static_cast<float> (0.3 * std::sin (kTwoPi * 200.0 * t) * decay (t, 0.07) +
                                     2.1 * rattle.next (random) * decay (t, 0.15));
      } },
    { TagChoice::hat, 0.5,
      [hiss = BandNoise (7000.0, 16000.0)] (double t, juce::Random& random) mutable
      { return static_cast<float> (hiss.next (random) * decay (t, 0.03)); } },
    { TagChoice::tom, 1.0,
      [] (double t, juce::Random& random)
      {
          // Frequency 140 · (1 + 0.3 e^(-t/0.03)), starting near 182 Hz and settling at 140 Hz.
          const double phase = kTwoPi * 140.0 * (t + 0.3 * 0.03 * (1.0 - decay (t, 0.03)));
          // A noise click that fades over 5 ms.
          const double click = 0.3 * whiteNoise (random) * decay (t, 0.005);
          return static_cast<float> ((std::sin (phase) + click) * decay (t, 0.35));
      } },
    { TagChoice::cymbalRide, 3.0,
      [hiss = BandNoise (4000.0, 14000.0)] (double t, juce::Random& random) mutable
      {
          double metal = 0.0;
          for (const double partial : { 3400.0, 4730.0, 5810.0, 7020.0, 8150.0, 3910.0 })
              metal += std::sin (kTwoPi * partial * t) / 6.0;
          return static_cast<float> ((2.1 * hiss.next (random) + 0.3 * metal) * decay (t, 1.2));
      } },
};

void writeHit (const juce::File& file, const Hit& hit, int seed, double padSeconds = 0.0,
               float peak = 0.8f)
{
    // A fixed seed makes the noise of every file repeatable.
    juce::Random random (seed);
    // Copies the shape, so each file's noise filters start from zero.
    auto shape = hit.shape;
    const auto sounding = juce::roundToInt (hit.seconds * kRate);
    // Frames after the sounding part are zero padding; a 0.8 s kick alone is 35280 frames.
    const auto frames = sounding + juce::roundToInt (padSeconds * kRate);
    ASSERT_TRUE (vokra_test::writeAudioFile (
        file, kRate, frames, 1,
        [&] (int, int i)
        { return i < sounding ? peak * shape (static_cast<double> (i) / kRate, random) : 0.0f; },
        24));
}

juce::String label (TagChoice tag)
{
    return cv::vokra::tags::kTagChoiceLabels[static_cast<size_t> (tag)];
}

// Hits under names that say nothing: only their sound can tell their type.
class SoundLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int number = 0;
        for (const auto& hit : kHits)
        {
            // The seed is taken before the increment, so the kick gets seed 0 and the name "take
            // 1".
            const int seed = number++;
            writeHit (temp.file ("take " + juce::String (number) + ".wav"), hit, seed);
        }
        pool.setFolder (temp.path(), { Matching::sound });
    }

    juce::StringArray takenAs (TagChoice tag, Matching matching)
    {
        pool.applyFilter (SlotFilter::forSlot (tag, false, matching));
        juce::StringArray names;
        for (const auto& file : pool.filtered)
            names.add (file.getFileNameWithoutExtension());
        return names;
    }

    TempFolder temp;
    SamplePool pool;
};

TEST_F (SoundLevel, EachGeneratedHitTakesTheTypeOfItsSound)
{
    int number = 0;
    for (const auto& hit : kHits)
    {
        const auto name = "take " + juce::String (++number);
        SCOPED_TRACE (label (hit.type));
        EXPECT_EQ (takenAs (hit.type, Matching::sound).joinIntoString (", "), name);
        // The names carry no type, so the names and words levels pass nothing.
        EXPECT_EQ (takenAs (hit.type, Matching::names).joinIntoString (", "), "");
        EXPECT_EQ (takenAs (hit.type, Matching::words).joinIntoString (", "), "");
    }
}

TEST_F (SoundLevel, ARefusalSaysWhatTheSoundIs)
{
    const auto kick = pool.files.indexOf (temp.file ("take 1.wav"));
    ASSERT_GE (kick, 0);
    const auto filter = SlotFilter::forSlot (TagChoice::hat, false, Matching::sound);
    // "take 1" is the kick; asked for a hat, the refusal should name the kick sound.
    const auto refusal = cv::vokra::refusalFor ("take 1.wav", pool.factsAt (kick), filter);
    EXPECT_EQ (cv::vokra::describeRefusal (refusal, pool.factsAt (kick), filter),
               "the name says no type, and its sound is Kick");
}

TEST_F (SoundLevel, ANameThatSaysATypeIsNeverOverruledBySound)
{
    // A hat's sound under a kick's name is a kick, and no hat.
    writeHit (temp.file ("Kick 7.wav"), kHits[2], 7);
    pool.setFolder (temp.path(), { Matching::sound });
    EXPECT_TRUE (takenAs (TagChoice::kick, Matching::sound).contains ("Kick 7"));
    EXPECT_FALSE (takenAs (TagChoice::hat, Matching::sound).contains ("Kick 7"));
}

TEST (SoundFeatures, AudibleLengthEndsWhereTheSoundStaysBelowTheFloor)
{
    const TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const struct
    {
        double sounding, padding;
    } cases[] = { { 1.6, 10.4 }, { 0.3, 0.0 }, { 0.05, 5.0 } };

    for (const auto& c : cases)
    {
        const auto file = temp.file ("tone.wav");
        ASSERT_TRUE (vokra_test::writeAudioFile (
            file, kRate, juce::roundToInt ((c.sounding + c.padding) * kRate), 2,
            [sounding = juce::roundToInt (c.sounding * kRate)] (int, int i)
            { return i < sounding ? 0.5f * static_cast<float> (std::sin (i * 0.05)) : 0.0f; }));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        const auto audible = cv::vokra::sound::audibleSeconds (*reader, -60.0);
        ASSERT_TRUE (audible.has_value());
        EXPECT_NEAR (*audible, c.sounding, 0.01) << c.sounding;
    }
}

TEST (SoundFeatures, ToneAndNoiseLieAtOppositeEnds)
{
    const TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Random random (3);
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("tone.wav"), kRate, 22050, 1,
                                             vokra_test::sine (220.0, kRate)));
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("noise.wav"), kRate, 22050, 1,
                                             [&random] (int, int) { return whiteNoise (random); }));

    const auto featuresOf = [&formats, &temp] (const char* name)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (temp.file (name)));
        // 22050 frames is 0.5 s; value() throws, failing the test, if no features come back.
        return cv::vokra::sound::measure (*reader, 0.5).value();
    };
    using namespace cv::vokra::sound;
    const auto tone = featuresOf ("tone.wav");
    const auto noise = featuresOf ("noise.wav");
    EXPECT_GT (tone[pitchConfidence], 0.9f);
    EXPECT_LT (noise[pitchConfidence], 0.3f);
    EXPECT_LT (tone[flatness], 0.05f);
    EXPECT_GT (noise[flatness], 0.5f);
    // logCentroid is read as a base-two logarithm of Hz, so exp2 brings it back near the tone's
    // 220 Hz.
    EXPECT_NEAR (std::exp2 (tone[logCentroid]), 220.0, 30.0);
    EXPECT_GT (noise[highShare], 0.4f);
    EXPECT_GT (noise[logZeroCrossing], tone[logZeroCrossing] + 4.0f);
}

// What the sound of one file gives, as the pool's worker measures it.
cv::vokra::sound::Verdict verdictOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives an empty Verdict.
    if (reader == nullptr)
        return {};
    const auto audible = cv::vokra::sound::audibleSeconds (*reader, cv::vokra::kAudibleFloorDb);
    // Without an audible length, features are measured over 0.0 s.
    const auto features = cv::vokra::sound::measure (*reader, audible.value_or (0.0));
    return features.has_value() ? cv::vokra::sound::classify (*features)
                                : cv::vokra::sound::Verdict {};
}

// A drummer plays soft and loud: a hit 18 dB down is still the same drum.
TEST (SoundClassifier, AHitKeepsItsTypeWhenPlayedSofter)
{
    const TempFolder temp;
    int seed = 0;
    for (const auto& hit : kHits)
    {
        ++seed; // the same noise at every strength: only the level differs
        // 0.11 against 0.9 is 20 · log10(0.11 / 0.9), about -18.3 dB.
        for (const float peak : { 0.9f, 0.5f, 0.11f })
        {
            // Each hit overwrites the same three files.
            const auto file = temp.file ("take " + juce::String (peak) + ".wav");
            writeHit (file, hit, seed, 0.0, peak);
            const auto verdict = verdictOf (file);
            EXPECT_EQ (verdict.type(), std::optional<TagChoice> (hit.type))
                << label (hit.type) << " at " << peak << ": " << label (verdict.nearest) << ", "
                << verdict.confidence;
        }
    }
}

// A held note of an instrument is no drum hit, whatever it comes nearest to.
TEST (SoundClassifier, AHeldToneIsNoDrum)
{
    const TempFolder temp;
    for (const double hz : { 110.0, 440.0, 1760.0 })
    {
        const auto file = temp.file ("note.wav");
        // Three seconds of steady sine with no decay, at low, middle and high pitch.
        ASSERT_TRUE (vokra_test::writeAudioFile (file, kRate, juce::roundToInt (3.0 * kRate), 1,
                                                 vokra_test::sine (hz, kRate)));
        const auto verdict = verdictOf (file);
        EXPECT_FALSE (verdict.type().has_value())
            << hz << " Hz: " << label (verdict.nearest) << ", " << verdict.confidence;
    }
}

TEST (SoundClassifier, AVerdictIsSureOnlyOfASoundType)
{
    for (int index = 0; index < cv::vokra::tags::kNumTagChoices; ++index)
    {
        const auto tag = static_cast<TagChoice> (index);
        const bool drum = tag == TagChoice::kick || tag == TagChoice::snare ||
                          tag == TagChoice::hat || tag == TagChoice::tom ||
                          tag == TagChoice::cymbalRide;
        if (drum)
        {
            EXPECT_TRUE (cv::vokra::sound::isSoundType (tag)) << label (tag);
        }
        // Only drums, custom and melodic tags are checked; other tags may go either way.
        if (tag == TagChoice::custom || cv::vokra::tags::isMelodicTag (tag))
        {
            EXPECT_FALSE (cv::vokra::sound::isSoundType (tag)) << label (tag);
        }
    }
}

// A long file whose sound is short: the names level measures what is heard.
TEST (SoundLevelLength, LengthLimitsApplyToTheAudibleLengthAboveWholeWords)
{
    const TempFolder temp;
    // Steady noise: heard for as long as it is written.
    const auto steady = [] (double, juce::Random& random) { return 0.5f * whiteNoise (random); };
    // 1.6 s of noise in a 12 s file; Long Hat sounds for 7 s.
    writeHit (temp.file ("Open Hat.wav"), { TagChoice::hat, 1.6, steady }, 1, 10.4);
    writeHit (temp.file ("Long Hat.wav"), { TagChoice::hat, 7.0, steady }, 2, 1.0);

    SamplePool pool;
    const auto taken = [&pool] (Matching matching)
    {
        pool.applyFilter (SlotFilter::forSlot (TagChoice::hat, false, matching));
        juce::StringArray names;
        for (const auto& file : pool.filtered)
            names.add (file.getFileNameWithoutExtension());
        names.sort (false);
        return names;
    };
    for (const auto matching : { Matching::words, Matching::names, Matching::sound })
    {
        pool.setFolder (temp.path(), { matching });
        // Words matching judges the whole file length and passes neither file; names and sound
        // matching use the audible length and pass only Open Hat.
        EXPECT_EQ (taken (matching).joinIntoString (", "),
                   matching == Matching::words ? "" : "Open Hat")
            << cv::vokra::tags::kMatchingNames[static_cast<size_t> (matching)];
    }
    const auto refusal =
        cv::vokra::refusalFor ("Open Hat.wav", cv::vokra::SampleFacts::ofLength (12.0),
                               SlotFilter::forSlot (TagChoice::hat, false, Matching::names));
    EXPECT_EQ (refusal, cv::vokra::Refusal::tooLong); // not measured: the file's length counts
}

} // namespace
