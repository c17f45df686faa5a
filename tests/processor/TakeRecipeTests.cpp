/*
 * Tests the take recipe that exported files carry, and the level measurement and gain targets for
 * takes. recipeFrom fills every field, with one file name in every slot but the last. The
 * round-trip test pushes awkward names (stray bytes, newlines, backslashes, control characters)
 * through toText and fromText and compares the results with sameRecipe. The format test writes
 * each of three formats with and without a recipe, then checks that only one file yields the
 * recipe and that both decode to identical audio. The TakeLevel tests measure a decaying sine, a
 * short take, silence, and a sine whose peaks fall between samples.
 */
#include "files/Text.h"
#include "processor/ExportRenderer.h"
#include "processor/TakeLevel.h"
#include "processor/TakeRecipe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cv::vokra
{
namespace
{
// The sample rate of all synthetic audio and all measurements here.
constexpr double kRate = 48000.0;

TakeRecipe recipeFrom (const juce::String& fileName)
{
    TakeRecipe recipe;
    recipe.software = "vokra 1.0.1";
    // The seed is above 2^31, so a round trip that narrowed it would fail.
    recipe.seed = 123456789012345LL;
    recipe.type = "CYMBAL / RIDE";
    recipe.crop = 0.13f;
    recipe.level = "peak -1, loudness -14";
    for (int slot = 0; slot < TakeRecipe::kSlots; ++slot)
    {
        // Each slot gets the shared folder, the given name, and its own index as its band.
        recipe.slots[static_cast<size_t> (slot)] = { "/samples/one folder", fileName, slot };
    }
    // Slot 3 has no file, so sourceFile (3) must give an empty File.
    recipe.slots[3].file = {};
    // Values with long fractions and a tiny magnitude, so the text must give back the exact
    // floats.
    recipe.parameters = { { "slot0_vol", 0.9665f },
                          { "xover_low", 72.10495f },
                          { "master_pitch", -1.3200001f },
                          { "tiny", 1.0e-7f } };
    return recipe;
}

juce::String bytes (const char* raw)
{
    // Builds a name from raw bytes that need not be valid UTF-8, such as the lone 0xe9 and 0xff
    // bytes used below.
    return cv::vokra::text::fromBytes (raw, std::strlen (raw));
}

bool sameRecipe (const TakeRecipe& a, const TakeRecipe& b)
{
    // Compares the text forms plus the main fields. Of the slots, only slot 0's file and folder
    // and slot 2's band are checked directly; crop is covered only through the text.
    return a.toText() == b.toText() && a.software == b.software && a.seed == b.seed &&
           a.type == b.type && a.level == b.level && a.parameters == b.parameters &&
           a.slots[0].file == b.slots[0].file && a.slots[0].folder == b.slots[0].folder &&
           a.slots[2].band == b.slots[2].band;
}

TEST (TakeRecipe, TextGivesBackEveryNameAndTheVeryFloats)
{
    const juce::String names[] = { "Kick_Deep.wav",
                                   bytes ("kick_caf\xe9.wav"),
                                   bytes ("kick\nnew=line.wav"),
                                   "back\\slash\\x41.wav",
                                   juce::String::fromUTF8 (u8"ドラム/キック.wav"),
                                   bytes ("ctl\x1b[31m\x7f.wav") };
    for (const auto& name : names)
    {
        const auto recipe = recipeFrom (name);
        const auto text = recipe.toText();
        // Six single keys, three lines per slot and one per parameter. A name holding a newline
        // must be escaped so it does not split its line.
        EXPECT_EQ (juce::StringArray::fromLines (text).size(), 6 + 3 * TakeRecipe::kSlots + 4)
            << "one line per key, whatever the name holds";
        const auto back = TakeRecipe::fromText (text);
        ASSERT_TRUE (back.has_value()) << text;
        EXPECT_TRUE (sameRecipe (recipe, *back)) << text;
        // sourceFile joins the slot's folder and file name the same way getChildFile does.
        EXPECT_EQ (back->sourceFile (0).getFullPathName(),
                   juce::File ("/samples/one folder").getChildFile (name).getFullPathName());
        EXPECT_EQ (back->sourceFile (3), juce::File());
    }
}

TEST (TakeRecipe, TextThatIsNoRecipeIsRefused)
{
    // Refused texts: empty, no "=", slot index 9, a band that is not a number, an unknown key, a
    // bad escape, and a seed with nothing else.
    const char* const texts[] = { "",
                                  "no equals sign",
                                  "software=x\nslot9=a.wav",
                                  "software=x\nslot1_band=sideways",
                                  "software=x\nseed=1\nwhat=3",
                                  "software=bad \\q escape",
                                  "seed=5" };
    for (const char* text : texts)
        EXPECT_FALSE (TakeRecipe::fromText (text).has_value()) << text;
}

juce::AudioBuffer<float> decayingSine()
{
    // A 110 Hz sine at 0.6 that decays over about 2000 samples, in 0.2 s of stereo at 48 kHz.
    juce::AudioBuffer<float> buffer (2, 9600);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              0.6f * std::exp (-i / 2000.0f) *
                                  std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * i /
                                            static_cast<float> (kRate)));
    return buffer;
}

juce::AudioBuffer<float> readBack (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer;
    // An empty buffer when nothing opens the file; the sample-count assertion then catches it.
    if (reader == nullptr)
        return buffer;
    buffer.setSize (static_cast<int> (reader->numChannels),
                    static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

TEST (TakeRecipe, EveryFormatCarriesItAndStillReadsAsTheSameAudio)
{
    const vokra_test::TempFolder temp;
    // A name holding a newline and a 0xff byte, so escaping is exercised inside each file format
    // too.
    const auto recipe = recipeFrom (bytes ("kick\n\xff.wav"));
    const auto audio = decayingSine();
    for (int format = 0; format < 3; ++format)
    {
        const auto plain = temp.file ("plain" + extensionForFormat (format));
        const auto carrying = temp.file ("carrying" + extensionForFormat (format));
        ASSERT_TRUE (writeAudioFile (plain, audio, kRate, format, 0));
        ASSERT_TRUE (writeAudioFile (carrying, audio, kRate, format, 0, true, &recipe));

        juce::String text;
        ASSERT_TRUE (recipefiles::readRecipeText (carrying, text).wasOk()) << format;
        EXPECT_EQ (text, recipe.toText()) << format;
        // A file written without a recipe must make the reader fail, not return empty text.
        EXPECT_TRUE (recipefiles::readRecipeText (plain, text).failed()) << format;

        const auto expected = readBack (plain);
        const auto actual = readBack (carrying);
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << format;
        // Sample-exact comparison: carrying the recipe must not change the decoded audio.
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                    << format;
    }
}

TEST (TakeRecipe, ABextDescriptionFitsItsField)
{
    // A name of about 400 bytes. The summary must still fit in 256 UTF-8 bytes and keep the seed.
    auto recipe = recipeFrom (juce::String::repeatedString ("long name ", 40) + ".wav");
    EXPECT_LE (recipe.summary().getNumBytesAsUTF8(), 256u);
    EXPECT_TRUE (recipe.summary().contains ("seed 123456789012345"));
}

//==============================================================================
TEST (TakeLevel, AGainBringsATakeToItsTarget)
{
    struct Case
    {
        std::optional<double> peak, loudness;
        double expectedPeak, expectedLoudness; // NAN: not checked
    };
    // Where a peak and a loudness target conflict, the peak caps the gain. Reaching -3 loudness
    // would push the peak past -6, so the peak lands on -6. With a -0.5 ceiling, -30 loudness is
    // reachable, so the loudness lands on -30.
    const Case cases[] = {
        { -1.0, {}, -1.0, NAN },
        { -6.0, {}, -6.0, NAN },
        { {}, -14.0, NAN, -14.0 },
        { {}, -23.0, NAN, -23.0 },
        { -6.0, -3.0, -6.0, NAN }, // too loud for the ceiling: the
                                   // peak wins
        { -0.5, -30.0, NAN, -30.0 },
    };
    const auto audio = decayingSine();
    for (const auto& c : cases)
    {
        LevelTarget target { c.peak, c.loudness };
        auto levelled = audio;
        // Measure the original, derive one gain from the target, apply it, and measure again.
        levelled.applyGain (target.gainFor (TakeLevel::measure (audio, kRate)));
        const auto measured = TakeLevel::measure (levelled, kRate);
        if (! std::isnan (c.expectedPeak))
        {
            EXPECT_NEAR (measured.truePeak, c.expectedPeak, 0.01) << target.describe();
        }
        if (! std::isnan (c.expectedLoudness))
        {
            EXPECT_NEAR (measured.loudness, c.expectedLoudness, 0.01) << target.describe();
        }
        // Whenever a ceiling is given, the result may exceed it by at most 0.01 dB.
        if (c.peak.has_value())
        {
            EXPECT_LE (measured.truePeak, *c.peak + 0.01) << target.describe();
        }
    }
}

TEST (TakeLevel, ShortTakesAreMeasuredAndSilenceIsLeftAlone)
{
    auto shortTake = decayingSine();
    shortTake.setSize (2, 2400, true); // 50 ms, an eighth of one block
    const auto measured = TakeLevel::measure (shortTake, kRate);
    // Even a take shorter than one block still gets a finite loudness below full scale.
    EXPECT_GT (measured.loudness, -60.0);
    EXPECT_LT (measured.loudness, 0.0);

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto quiet = TakeLevel::measure (silence, kRate);
    // Silence gets unity gain even with targets set, and a target with neither peak nor loudness
    // leaves any take at unity.
    EXPECT_EQ (LevelTarget ({ -1.0, -14.0 }).gainFor (quiet), 1.0f);
    EXPECT_EQ (LevelTarget().gainFor (measured), 1.0f);
}

// A true peak between samples: a sine at a quarter of the rate sampled 45 degrees off its
// crests has samples at 0.707 of its peak, and an oversampled meter finds the peak itself.
TEST (TakeLevel, ThePeakIsTheTruePeakBetweenSamples)
{
    juce::AudioBuffer<float> buffer (1, 48000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i,
                          0.5f * std::sin (juce::MathConstants<float>::halfPi * i +
                                           juce::MathConstants<float>::pi / 4.0f));
    const auto measured = TakeLevel::measure (buffer, kRate);
    // The samples sit at 0.5 × 0.707, about -9.0 dBFS, while the true peak is about -6.0 dBFS, so
    // a true-peak meter reads about 3 dB higher.
    const double samplePeak = 20.0 * std::log10 (buffer.getMagnitude (0, 0, 48000));
    EXPECT_NEAR (measured.truePeak, 20.0 * std::log10 (0.5), 0.3);
    EXPECT_GT (measured.truePeak, samplePeak + 2.5);
}

} // namespace
} // namespace cv::vokra
