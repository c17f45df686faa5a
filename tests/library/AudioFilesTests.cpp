/*
 * Checks that audio files are recognised by their name's bytes and opened by their content,
 * however the name is spelled. writeSampleAt writes a fixture under an ASCII scratch name and
 * renames it with std::rename, so the final byte path reaches the file system unconverted. rawPath
 * builds the matching juce::File from the same bytes for comparisons. The tests cover extension
 * and file-name extraction per path, openReader choosing a reader by content or returning null,
 * and a SamplePool scan of a byte-named folder that lists, measures and tag-filters every file.
 */
#include "library/AudioFiles.h"
#include "library/SamplePool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace
{

using cv::vokra::SamplePool;
namespace audiofiles = cv::vokra::audiofiles;
using vokra_test::TempFolder;

constexpr double kRate = 44100.0; // Ogg Vorbis encodes no lower rate reliably

// A path made of raw bytes, valid UTF-8 or not, as the file system hands it over.
juce::File rawPath (const std::string& bytes)
{
    // Reads the bytes as UTF-8, the same conversion the extension cases apply to their paths, so
    // expected and scanned files compare equal.
    return juce::File (juce::String (juce::CharPointer_UTF8 (bytes.c_str())));
}

// Writes through an ASCII name and renames by bytes, so no conversion touches the final name.
void writeSampleAt (const TempFolder& temp, const std::string& relativeBytes, double seconds)
{
    const auto scratch = temp.file ("scratch.wav");
    // A fatal assertion here returns from this helper only, and the calling test goes on; 0.5 s at
    // 44100 Hz gives 22050 frames.
    ASSERT_TRUE (vokra_test::writeAudioFile (scratch, kRate, juce::roundToInt (seconds * kRate)));
    // Plain string concatenation, so relativeBytes reaches rename exactly as given.
    const auto target = temp.path().getFullPathName().toStdString() + "/" + relativeBytes;
    ASSERT_EQ (std::rename (scratch.getFullPathName().toRawUTF8(), target.c_str()), 0) << target;
}

TEST (AudioFiles, ExtensionsAreReadFromTheBytesOfTheName)
{
    // Each case gives a path, whether it counts as audio, and the name fileNameOf must return;
    // they show that case does not matter, only the last extension counts, a folder's extension is
    // ignored and ".mp3" is not accepted.
    const struct
    {
        std::string path;
        bool audio;
        std::string name;
    } cases[] = {
        { "/kits/Kick.wav", true, "Kick.wav" },
        { "/kits/Kick.WAV", true, "Kick.WAV" },
        { "/kits/Kick.Aiff", true, "Kick.Aiff" },
        { "/kits/Kick.aif", true, "Kick.aif" },
        { "/kits/Kick.flac", true, "Kick.flac" },
        { "/kits/Kick.OGG", true, "Kick.OGG" },
        { "/kits/Kick.mp3", false, "Kick.mp3" },
        { "/kits/Kick.wav.bak", false, "Kick.wav.bak" },
        { "/kits/Kick", false, "Kick" },
        { "/kits.wav/Kick", false, "Kick" },
        { "/Kit \xe9t\xe9/Kick \xe9.wav", true, "Kick \xe9.wav" },
        { "/\xff\xfe/\xc3.ogg", true, "\xc3.ogg" },
    };

    for (const auto& c : cases)
    {
        const auto path = juce::String (juce::CharPointer_UTF8 (c.path.c_str()));
        EXPECT_EQ (audiofiles::hasAudioExtension (path), c.audio) << c.path;
        EXPECT_EQ (audiofiles::fileNameOf (path).toStdString(), c.name) << c.path;
    }
}

// A real kit ships AIFF data behind a ".wav" name; other libraries ship Ogg Vorbis.
TEST (AudioFiles, ContentOpensWhatTheNameMisleadsAbout)
{
    const TempFolder temp;
    // AIFF data is written under ".aiff" and then moved to a ".wav" name, so only the content can
    // identify it.
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Hidden AIFF.aiff"), kRate, 4410));
    ASSERT_TRUE (temp.file ("Hidden AIFF.aiff").moveFileTo (temp.file ("Hidden AIFF.wav")));
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Vorbis.ogg"), kRate, 4410));
    temp.file ("Text.wav").replaceWithText ("no audio here");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto* name : { "Hidden AIFF.wav", "Vorbis.ogg" })
    {
        const auto reader = audiofiles::openReader (formats, temp.file (name));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->sampleRate, kRate) << name;
        // Allows 2048 frames either way, so any length from 2362 to 6458 frames passes.
        EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 4410.0, 2048.0) << name;
    }
    // A text file behind a ".wav" name and a file that does not exist both give no reader.
    EXPECT_EQ (audiofiles::openReader (formats, temp.file ("Text.wav")), nullptr);
    EXPECT_EQ (audiofiles::openReader (formats, temp.file ("Missing.wav")), nullptr);
}

TEST (AudioFiles, ScanFindsAndMeasuresFilesInFoldersNamedInAnyBytes)
{
    const TempFolder temp;
    const std::string folder = "Kit \xe9t\xe9";
    ASSERT_EQ (mkdir ((temp.path().getFullPathName().toStdString() + "/" + folder).c_str(), 0755),
               0);
    writeSampleAt (temp, folder + "/Kick \xe9.wav", 0.5);
    // Only the last extension counts, so this file is a WAV despite ".ogg" in its name.
    writeSampleAt (temp, folder + "/Snare.ogg.wav", 0.25);
    // 11025 frames at 44100 Hz is 0.25 s, the shortest fixture, hence the 0.2 s floor below.
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Vorbis Hat.ogg"), kRate, 11025));

    SamplePool pool;
    pool.setFolder (temp.path());

    ASSERT_EQ (pool.files.size(), 3);
    const juce::File expected[] = {
        rawPath (temp.path().getFullPathName().toStdString() + "/" + folder + "/Kick \xe9.wav"),
        rawPath (temp.path().getFullPathName().toStdString() + "/" + folder + "/Snare.ogg.wav"),
        temp.file ("Vorbis Hat.ogg")
    };
    for (const auto& file : expected)
        EXPECT_TRUE (pool.files.contains (file)) << file.getFullPathName();
    for (int i = 0; i < pool.files.size(); ++i)
        EXPECT_GT (pool.durations[i], 0.2) << pool.files[i].getFullPathName();

    // The names are read from their bytes too, so the kick is still a kick.
    pool.applyFilter ({ cv::vokra::tags::TagChoice::kick });
    ASSERT_EQ (pool.filtered.size(), 1);
    EXPECT_EQ (pool.filtered[0], expected[0]);
}

} // namespace
