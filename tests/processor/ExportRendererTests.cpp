/*
 * These tests call the export helpers directly. They cover the crop range, the parts of a file
 * name (tag word, time stamp, extension, target rate), collision-free numbering, replacing
 * existing files, all-or-nothing writes under a file-size limit, and the drag-out folder's
 * ownership and permission checks. They also round-trip every format, depth and rate, and check
 * the normalisation gain and the detected start of the audible part. The file uses POSIX calls
 * (setrlimit, signal, lstat, chmod, chown, setenv), so it builds only where those exist.
 */
#include "processor/ExportRenderer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::vokra
{
namespace
{

TEST (Export, RangeKeepsACropOfTheAudiblePartAndAtLeastOneSample)
{
    struct Case
    {
        int numSamples, startSample;
        float crop;
        int start, length;
    };
    // Worked cases: 144000 * 0.13 = 18720. Starting at 129600 leaves 14400 frames, and 14400 *
    // 0.13 = 1872. A negative start is clamped to 0, and 100 * 0.5 = 50. A start past the end is
    // clamped to 100 with length 1. An empty buffer, and 3 * 0.05 = 0.15, both still give one
    // sample.
    const Case cases[] {
        { 144000, 0, 0.13f, 0, 18720 },
        { 144000, 0, 1.0f, 0, 144000 },
        { 144000, 129600, 0.13f, 129600, 1872 },
        { 100, -5, 0.5f, 0, 50 },
        { 100, 500, 0.5f, 100, 1 },
        { 0, 0, 0.13f, 0, 1 },
        { 3, 0, 0.05f, 0, 1 },
    };
    for (const auto& c : cases)
    {
        const auto range = exportRange (c.numSamples, c.startSample, c.crop);
        EXPECT_EQ (range.start, c.start) << c.numSamples << " " << c.startSample;
        EXPECT_EQ (range.length, c.length) << c.numSamples << " " << c.startSample;
    }
}

TEST (Export, NamesFromTagWordTimeStampAndFormat)
{
    // Words are upper-cased with spaces and slashes dropped. An empty label becomes HIT, but a
    // label made only of separators gives an empty word.
    const std::vector<std::pair<juce::String, juce::String>> words { { "Cymbal / Ride",
                                                                       "CYMBALRIDE" },
                                                                     { "", "HIT" },
                                                                     { "808", "808" },
                                                                     { " / ", "" },
                                                                     { "Kick", "KICK" } };
    for (const auto& [label, word] : words)
        EXPECT_EQ (tagWord (label), word) << label;

    // juce::Time takes a zero-based month, so the month argument 11 appears as 12 in the stamp.
    EXPECT_EQ (exportTimeStamp (juce::Time (2026, 11, 10, 23, 15, 12)), "261210_231512");
    EXPECT_EQ (extensionForFormat (0), ".wav");
    EXPECT_EQ (extensionForFormat (1), ".aiff");
    EXPECT_EQ (extensionForFormat (2), ".flac");
    // Out-of-range indices fall back to .wav for the format and to 48000 for the rate.
    EXPECT_EQ (extensionForFormat (9), ".wav");
    EXPECT_EQ (targetRateForIndex (0), 44100.0);
    EXPECT_EQ (targetRateForIndex (1), 48000.0);
    EXPECT_EQ (targetRateForIndex (2), 96000.0);
    EXPECT_EQ (targetRateForIndex (7), 48000.0);
}

TEST (Export, NamesWithinOneSecondNeverRepeat)
{
    vokra_test::TempFolder temp;
    // Format index 1 gives .aiff. With numbering on, the first free counter is taken: after RR001
    // exists the next is RR002, and a new stamp starts again at RR001.
    const auto first = exportFile (temp.path(), "KICK", "261210_231512", 1, true);
    EXPECT_EQ (first.getFileName(), "KICK_261210_231512_RR001.aiff");
    first.create();
    EXPECT_EQ (exportFile (temp.path(), "KICK", "261210_231512", 1, true).getFileName(),
               "KICK_261210_231512_RR002.aiff");
    EXPECT_EQ (exportFile (temp.path(), "KICK", "261210_231513", 1, true).getFileName(),
               "KICK_261210_231513_RR001.aiff");
    // batchFile takes its counter as given, whether or not that file exists: 1 returns the
    // existing first file, and 12 with format 2 gives RR012.flac.
    EXPECT_EQ (batchFile (temp.path(), "KICK", "261210_231512", 1, 1), first);
    EXPECT_EQ (batchFile (temp.path(), "KICK", "261210_231512", 2, 12).getFileName(),
               "KICK_261210_231512_RR012.flac");

    // Single takes of one second: the second one gets its own number instead of the first's name.
    for (const char* expected :
         { "KICK_261210_231512.wav", "KICK_261210_231512_2.wav", "KICK_261210_231512_3.wav" })
    {
        // With numbering off, a taken name gets _2, then _3.
        const auto single = exportFile (temp.path(), "KICK", "261210_231512", 0, false);
        EXPECT_EQ (single.getFileName(), expected);
        single.create();
    }
}

TEST (Export, WritingOverAnExistingFileReplacesItInsteadOfAppending)
{
    vokra_test::TempFolder temp;
    // All counters 001 to 999 exist, and exportFile then returns RR999 rather than a four-digit
    // counter.
    for (int counter = 1; counter <= 999; ++counter)
        temp.file ("HIT_261210_231512_RR" + juce::String (counter).paddedLeft ('0', 3) + ".wav")
            .create();
    const auto last = exportFile (temp.path(), "HIT", "261210_231512", 0, true);
    EXPECT_EQ (last.getFileName(), "HIT_261210_231512_RR999.wav");

    juce::AudioBuffer<float> longer (1, 4000), shorter (1, 100);
    longer.clear();
    shorter.clear();
    ASSERT_TRUE (writeAudioFile (last, longer, 48000.0, 0, 0));
    // The second, shorter write must leave a 100-frame file, so the earlier 4000 frames cannot
    // survive past it.
    ASSERT_TRUE (writeAudioFile (last, shorter, 48000.0, 0, 0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (last));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 100);
}

// A write that fails on the way (here the file-size limit) leaves the folder as it was: the file
// it was to replace unchanged and no temporary file; one that succeeds leaves just its file.
TEST (Export, WritingIsAllOrNothing)
{
    vokra_test::TempFolder temp;
    juce::AudioBuffer<float> audio (2, 48000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.5f * std::sin (0.01f * static_cast<float> (i)));
    const auto target = temp.file ("KICK.wav");
    const juce::String before = "the take that is already there";

    // 48000 stereo frames at 24 bits are 288000 bytes of audio, above the 100000-byte limit of the
    // first case. The second case refuses to replace an existing file. Only the third may write.
    const struct
    {
        rlim_t sizeLimit;
        bool replace;
        bool written;
    } cases[] = { { 100000, true, false },
                  { RLIM_INFINITY, false, false },
                  { RLIM_INFINITY, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<double> (c.sizeLimit));
        ASSERT_TRUE (target.replaceWithText (before));

        struct rlimit saved = {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        auto limited = saved;
        // The soft limit is clamped to the hard one, because setrlimit refuses a soft limit above
        // the hard limit.
        limited.rlim_cur = std::min (c.sizeLimit, saved.rlim_max);
        // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
        // ending the test process.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
        const bool written = writeAudioFile (target, audio, 48000.0, 0, 0, c.replace);
        // Limit and handler are restored before any check runs.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);

        EXPECT_EQ (written, c.written);
        // Exactly one entry must remain: the target, with no temporary file beside it.
        EXPECT_EQ (temp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        if (! c.written)
        {
            EXPECT_EQ (target.loadFileAsString(), before);
            continue;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (target.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, audio.getNumSamples());
    }
}

// The drag-out folder lives under the runtime folder, which the test points at its own.
TEST (Export, DragOutFolderIsTheUsersAloneOrNone)
{
    vokra_test::TempFolder temp;
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ASSERT_EQ (setenv ("XDG_RUNTIME_DIR", temp.path().getFullPathName().toRawUTF8(), 1), 0);
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info = {};
        // lstat reads a link's own mode instead of its target's. Masking with 07777 keeps the
        // permission and special bits, and a missing path gives 0.
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };

    const auto folder = dragOutFolder();
    ASSERT_TRUE (folder.isAChildOf (temp.path()));
    EXPECT_EQ (modeOf (folder), 0700u);
    // The loosened mode checks that a later call repairs the folder rather than only creating it.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_EQ (dragOutFolder(), folder);
    EXPECT_EQ (modeOf (folder), 0700u); // loosened permissions are tightened again

    // A link in its place, or a folder of someone else, is refused rather than written into.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (temp.file ("elsewhere").createDirectory());
    // The folder path becomes a link to elsewhere, and deleteFile then removes only the link.
    ASSERT_TRUE (temp.file ("elsewhere").createSymbolicLink (folder, true));
    EXPECT_EQ (dragOutFolder(), juce::File());
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (folder.createDirectory());
    // chown to another user works only with privilege, so without it this check is skipped.
    if (chown (folder.getFullPathName().toRawUTF8(), geteuid() + 1, getegid()) == 0)
    {
        EXPECT_EQ (dragOutFolder(), juce::File());
    }

    if (previous.isEmpty())
        unsetenv ("XDG_RUNTIME_DIR");
    else
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}

TEST (Export, EveryFormatDepthAndRateReadsBackWithTheRightShape)
{
    vokra_test::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::AudioBuffer<float> source (2, 18720);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (channel, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));

    // 3 formats, 2 depths and 3 rates give 18 files, named after their indices, for example
    // take_012.flac.
    for (int format = 0; format < 3; ++format)
        for (int depth = 0; depth < 2; ++depth)
            for (int rateIndex = 0; rateIndex < 3; ++rateIndex)
            {
                const double rate = targetRateForIndex (rateIndex);
                const auto converted = convertSampleRate (source, 48000.0, rate);
                const auto file =
                    temp.file ("take_" + juce::String (format) + juce::String (depth) +
                               juce::String (rateIndex) + extensionForFormat (format));
                ASSERT_TRUE (writeAudioFile (file, converted, rate, format, depth));

                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
                ASSERT_NE (reader, nullptr) << file.getFileName();
                SCOPED_TRACE (file.getFileName().toStdString());
                EXPECT_EQ (reader->sampleRate, rate);
                EXPECT_EQ (reader->numChannels, 2u);
                // Depth 1 in the first format is the only 32-bit float case. Every other
                // combination must read back as 24-bit integer.
                const bool floatWav = depth == 1 && format == 0;
                EXPECT_EQ (reader->bitsPerSample, floatWav ? 32u : 24u);
                EXPECT_EQ (reader->usesFloatingPointData, floatWav);
                EXPECT_EQ (reader->lengthInSamples, converted.getNumSamples());
            }

    // 18720 * 44100 / 48000 is exactly 17199 frames.
    EXPECT_EQ (convertSampleRate (source, 48000.0, 44100.0).getNumSamples(), 17199);
    // Converting from 44100.5 to 44100 would give about 18719.8 frames by the same ratio, yet the
    // expected length stays 18720.
    EXPECT_EQ (convertSampleRate (source, 44100.5, 44100.0).getNumSamples(), 18720);
}

TEST (Export, NormalisationAndStartOfTheAudiblePart)
{
    juce::AudioBuffer<float> loud (2, 1000);
    loud.clear();
    loud.setSample (1, 400, -0.5f);
    loud.setSample (0, 300, 0.002f);
    // The peak is 0.5 on the right channel, so the gain is 0.7079 / 0.5, about 1.416, which brings
    // it to about -3 dBFS. The start is the earlier, much quieter left-channel sample at 300.
    EXPECT_NEAR (normalisationGain (loud), 0.7079f / 0.5f, 1.0e-6f);
    EXPECT_EQ (findStartSample (loud), 300);

    juce::AudioBuffer<float> silent (2, 1000);
    silent.clear();
    // A silent buffer gives unity gain, and its start comes out at 900 of 1000.
    EXPECT_FLOAT_EQ (normalisationGain (silent), 1.0f);
    EXPECT_EQ (findStartSample (silent), 900);

    juce::AudioBuffer<float> quiet (1, 10);
    quiet.clear();
    quiet.setSample (0, 0, 0.001f);
    // A 0.001 peak would need a gain of about 708 to reach 0.7079, but the expected gain is 4.
    EXPECT_FLOAT_EQ (normalisationGain (quiet), 4.0f);

    // From start 900 of 1000, 100 frames remain, and 100 * 0.13 = 13 frames are copied on both
    // channels.
    const auto copy = copyRange (silent, exportRange (silent.getNumSamples(), 900, 0.13f));
    EXPECT_EQ (copy.getNumChannels(), 2);
    EXPECT_EQ (copy.getNumSamples(), 13);
    EXPECT_EQ (copy.getMagnitude (0, copy.getNumSamples()), 0.0f);
}

} // namespace
} // namespace cv::vokra
