/*
 * Exercises SamplePool. The static scanFolder walks a folder tree into parallel files and
 * durations arrays in path order, optionally reporting progress and total counters and listing
 * unusable files with their reasons. setFolder rescans and drops the selection, and applyFilter
 * rebuilds filtered from files by tag, anyTag and otherBand without touching disk while keeping
 * index on the current file. SmallStackScan runs scanFolder on a 64 KiB thread, so deep trees,
 * link cycles and a hundred thousand files show that the walk needs no stack per level and still
 * finishes. The SamplePoolFilter fixture builds one folder whose names and lengths pin down each
 * filter rule.
 */
#include "library/SamplePool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

namespace
{

using cv::vokra::SamplePool;
using cv::vokra::tags::TagChoice;
using vokra_test::TempFolder;

// Low rate and 16 bits keep half-minute fixtures small; the pool only reads the header.
constexpr double kFixtureRate = 8000.0;

// Mono and 16 bits; the frame count is seconds times rate, so 1.5 s at 8000 Hz is 12000 frames.
void writeSample (const juce::File& file, double seconds, double sampleRate = kFixtureRate)
{
    ASSERT_TRUE (vokra_test::writeAudioFile (file, sampleRate,
                                             juce::roundToInt (seconds * sampleRate), 1, {}, 16))
        << file.getFullPathName();
}

void writeBytes (const juce::File& file, const juce::String& bytes)
{
    // Makes the parent folder first, so a nested relative path such as "a/b.txt" can be written.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (bytes)) << file.getFullPathName();
}

// Paths relative to root make expectations independent of where the temporary folder lives.
juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (root));
    return paths;
}

// Extensions are dropped so filter expectations read as plain names such as "Kick 4sec".
juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileNameWithoutExtension());
    return names;
}

// Scans on a thread with a small stack, so a walk that recursed per folder level would crash.
class SmallStackScan : public juce::Thread
{
public:
    static constexpr size_t kStackBytes = 64 * 1024;

    explicit SmallStackScan (const juce::File& folderToScan)
        : juce::Thread ("SmallStackScan", kStackBytes), folder (folderToScan)
    {
        formatManager.registerBasicFormats();
    }

    // Runs on the small-stack thread; the counters start at -1, so the tests can tell that the
    // scan set them.
    void run() override
    {
        SamplePool::scanFolder (folder, formatManager, files, durations, &progress, &total, {},
                                &unusable);
    }

    juce::File folder;
    juce::AudioFormatManager formatManager;
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<cv::vokra::UnusableFile> unusable;
    std::atomic<int> progress { -1 }, total { -1 };
};

void runToCompletion (SmallStackScan& scan)
{
    // Waits with no timeout; a stack overflow in the scan brings down the whole test process
    // rather than timing out.
    ASSERT_TRUE (scan.startThread());
    ASSERT_TRUE (scan.waitForThreadToExit (-1));
}

TEST (SamplePool, StartsEmptyWithTheBasicFormats)
{
    SamplePool pool;
    EXPECT_EQ (pool.folder, juce::File());
    EXPECT_TRUE (pool.files.isEmpty());
    EXPECT_TRUE (pool.durations.isEmpty());
    EXPECT_TRUE (pool.filtered.isEmpty());
    // An index of -1 means no file is current.
    EXPECT_EQ (pool.index, -1);

    for (const auto* extension : { ".wav", ".aiff", ".flac" })
        EXPECT_NE (pool.formatManager.findFormatForFileExtension (extension), nullptr) << extension;
}

TEST (SamplePool, BadFoldersGiveAnEmptyPool)
{
    const TempFolder temp;
    writeSample (temp.file ("some.wav"), 0.1);
    temp.file ("empty").createDirectory();

    // A default File, a missing path, a regular file and an empty folder must each give empty
    // outputs.
    const juce::File folders[] = { juce::File(), temp.file ("missing"), temp.file ("some.wav"),
                                   temp.file ("empty") };

    for (const auto& folder : folders)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The outputs are seeded with stale entries and the counters with 7, so the test shows
        // that the scan clears both rather than leaving them untouched.
        juce::Array<juce::File> files { temp.file ("stale.wav") };
        juce::Array<double> durations { 1.0 };
        std::atomic<int> progress { 7 }, total { 7 };

        SamplePool::scanFolder (folder, formats, files, durations, &progress, &total);

        EXPECT_TRUE (files.isEmpty()) << folder.getFullPathName();
        EXPECT_TRUE (durations.isEmpty()) << folder.getFullPathName();
        EXPECT_EQ (progress.load(), 0);
        EXPECT_EQ (total.load(), 0);
    }
}

TEST (SamplePool, UnreadableFoldersAreSkipped)
{
    const TempFolder temp;
    writeSample (temp.file ("open/Kick.wav"), 0.1);
    writeSample (temp.file ("closed/Snare.wav"), 0.1);
    const auto closed = temp.file ("closed");
    // Mode 0 removes all access; the readability check just below records whether this user, such
    // as root, ignores that.
    ASSERT_EQ (chmod (closed.getFullPathName().toRawUTF8(), 0), 0);

    const bool stillReadable = closed.getChildFile ("Snare.wav").existsAsFile();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    SamplePool::scanFolder (closed, formats, files, durations);
    const auto insideClosed = files.size();
    SamplePool::scanFolder (temp.path(), formats, files, durations);
    const auto whole = relativePaths (files, temp.path());

    // Access is restored before any skip, so the temporary folder can still be removed.
    chmod (closed.getFullPathName().toRawUTF8(), 0755);
    if (stillReadable)
        GTEST_SKIP() << "permissions do not bind this user";

    EXPECT_EQ (insideClosed, 0);
    // The whole scan replaces the outputs and lists only the readable folder's file.
    EXPECT_EQ (whole, juce::StringArray ("open/Kick.wav"));
}

TEST (SamplePool, ScanFindsAudioFilesBelowTheFolderInPathOrder)
{
    const TempFolder temp;
    // Hidden files and hidden folders are included, and extensions match in any case.
    for (const auto* path : { "Kick.WAV", "b/Snare.aif", "a/Snare.aiff", "a/deep/er/Hat.FLAC",
                              "b/Hat.flac", ".hidden.wav", ".secret/Clap.wav" })
        writeSample (temp.file (path), 0.1);

    // Not audio by extension, whatever the content.
    writeSample (temp.file ("Kick.aiff"), 0.1);
    // ".aifc" and ".wav.bak" are not audio extensions, and the move also removes Kick.aiff, so
    // none of these three appear.
    ASSERT_TRUE (temp.file ("Kick.aiff").copyFileTo (temp.file ("Kick.aifc")));
    ASSERT_TRUE (temp.file ("Kick.aiff").moveFileTo (temp.file ("a/Kick.wav.bak")));
    writeBytes (temp.file ("notes.txt"), "kick");
    // A folder named like a WAV file is not listed.
    temp.file ("Folder.wav").createDirectory();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::atomic<int> progress { -1 }, total { -1 };
    SamplePool::scanFolder (temp.path(), formats, files, durations, &progress, &total);

    // Sorted by code unit: '.' comes before 'K', which comes before 'a', so "Kick.WAV" precedes
    // "a/Snare.aiff", and 'S' before 'd' puts "a/Snare.aiff" before "a/deep".
    const juce::StringArray expected { ".hidden.wav",  ".secret/Clap.wav",   "Kick.WAV",
                                       "a/Snare.aiff", "a/deep/er/Hat.FLAC", "b/Hat.flac",
                                       "b/Snare.aif" };
    EXPECT_EQ (relativePaths (files, temp.path()), expected);
    EXPECT_EQ (durations.size(), files.size());
    EXPECT_EQ (total.load(), files.size());
    EXPECT_EQ (progress.load(), files.size());

    // juce::File compares by full path, so this checks that the sort is strict and has no
    // duplicates.
    for (int i = 1; i < files.size(); ++i)
        EXPECT_LT (files[i - 1], files[i]);
}

TEST (SamplePool, ScanMeasuresEverythingButLoops)
{
    const TempFolder temp;
    writeSample (temp.file ("Kick.wav"), 1.5);
    writeSample (temp.file ("Snare.aiff"), 0.25, 44100.0);
    writeSample (temp.file ("Hat.flac"), 2.0, 48000.0);
    writeSample (temp.file ("Kick Loop.wav"), 1.0);
    writeSample (temp.file ("Kick 120.wav"), 1.0);
    writeSample (temp.file ("Piano C4.wav"), 1.0);
    writeBytes (temp.file ("Broken.wav"), "not really a wave file");
    writeBytes (temp.file ("Empty.flac"), {});

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<cv::vokra::UnusableFile> unusable;
    SamplePool::scanFolder (temp.path(), formats, files, durations, nullptr, nullptr, {},
                            &unusable);

    // Files no slot can play stay out of the pool, each with its reason.
    ASSERT_EQ (unusable.size(), 2u);
    EXPECT_EQ (unusable[0].file.getFileName(), "Broken.wav");
    EXPECT_EQ (unusable[0].problem, "not audio in a format this tool reads");
    EXPECT_EQ (unusable[1].file.getFileName(), "Empty.flac");
    EXPECT_EQ (unusable[1].problem, "an empty file, 0 bytes");

    const struct
    {
        const char* name;
        double seconds;
    } expected[] = {
        { "Hat.flac", 2.0 }, { "Kick 120.wav", 0.0 }, { "Kick Loop.wav", 0.0 },
        { "Kick.wav", 1.5 }, { "Piano C4.wav", 1.0 }, { "Snare.aiff", 0.25 },
    };

    ASSERT_EQ (files.size(), static_cast<int> (std::size (expected)));
    ASSERT_EQ (durations.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (files[i].getFileName(), expected[i].name);
        // Exact to 1e-6 because lengths come from frame counts: 0.25 s at 44100 Hz is 11025
        // frames.
        EXPECT_NEAR (durations[i], expected[i].seconds, 1.0e-6) << expected[i].name;
    }
}

TEST (SamplePool, SymbolicLinkCyclesAreScannedOnce)
{
    const TempFolder temp;
    writeSample (temp.file ("a/Kick.wav"), 0.1);
    writeSample (temp.file ("b/Snare.wav"), 0.1);
    // "a/up" points back to the root and "b/self" to its own folder, which makes two cycles; "c"
    // reaches "a" a second time, and "dangling" points nowhere.
    ASSERT_TRUE (temp.path().createSymbolicLink (temp.file ("a/up"), true));
    ASSERT_TRUE (temp.file ("b").createSymbolicLink (temp.file ("b/self"), true));
    ASSERT_TRUE (temp.file ("a").createSymbolicLink (temp.file ("c"), true));
    ASSERT_TRUE (temp.file ("nowhere").createSymbolicLink (temp.file ("dangling"), true));

    SmallStackScan scan (temp.path());
    runToCompletion (scan);

    // Kick is listed once, under "a", although "c" also reaches it.
    EXPECT_EQ (relativePaths (scan.files, temp.path()),
               juce::StringArray ("a/Kick.wav", "b/Snare.wav"));
    EXPECT_EQ (scan.total.load(), 2);
}

// About 1900 levels: a walk that recursed per level overflows the scan thread's 64 KiB there.
TEST (SamplePool, DeepTreesNeedNoStack)
{
    constexpr int kPathBudget = 4000; // below the usual 4096-byte path limit, with room for names

    const TempFolder temp;
    // Each level adds "/d", two characters: a 40-character root gives (4000 - 40) / 2 = 1980
    // levels.
    const auto depth = (kPathBudget - temp.path().getFullPathName().length()) / 2;
    auto folder = temp.path();
    for (int level = 0; level < depth; ++level)
        folder = folder.getChildFile ("d");
    ASSERT_TRUE (folder.createDirectory());
    writeSample (folder.getChildFile ("Kick.wav"), 0.1);

    SmallStackScan scan (temp.path());
    runToCompletion (scan);

    ASSERT_EQ (scan.files.size(), 1);
    EXPECT_EQ (scan.files[0], folder.getChildFile ("Kick.wav"));
    EXPECT_NEAR (scan.durations[0], 0.1, 1.0e-6);
}

TEST (SamplePool, HundredThousandFilesComplete)
{
    constexpr int kFolders = 100;
    constexpr int kFilesPerFolder = 1000;

    const TempFolder temp;
    for (int f = 0; f < kFolders; ++f)
    {
        const auto folder = temp.file ("Pack " + juce::String (f));
        ASSERT_TRUE (folder.createDirectory());
        for (int i = 0; i < kFilesPerFolder; ++i)
            ASSERT_TRUE (folder.getChildFile ("Hit " + juce::String (i) + ".wav").create());
    }

    SmallStackScan scan (temp.path());
    runToCompletion (scan);

    // Every file is looked at; the empty ones are no samples.
    constexpr int kTotal = kFolders * kFilesPerFolder;
    // Files and unusable entries together account for each of the 100000 files exactly once.
    EXPECT_EQ (scan.files.size() + static_cast<int> (scan.unusable.size()), kTotal);
    EXPECT_EQ (scan.durations.size(), scan.files.size());
    EXPECT_EQ (scan.total.load(), kTotal);
    EXPECT_EQ (scan.progress.load(), kTotal);
}

TEST (SamplePool, SetFolderRescansAndForgetsTheSelection)
{
    const TempFolder temp;
    writeSample (temp.file ("one/Kick.wav"), 0.5);
    writeSample (temp.file ("two/Snare.wav"), 0.5);
    writeSample (temp.file ("two/sub/Clap.wav"), 0.5);

    SamplePool pool;
    pool.setFolder (temp.file ("one"));
    // Selecting a file first shows that the next setFolder clears filtered and index.
    pool.applyFilter ({ TagChoice::kick, false, false });
    pool.index = 0;

    pool.setFolder (temp.file ("two"));
    EXPECT_EQ (pool.folder, temp.file ("two"));
    EXPECT_EQ (relativePaths (pool.files, temp.file ("two")),
               juce::StringArray ("Snare.wav", "sub/Clap.wav"));
    EXPECT_EQ (pool.durations.size(), 2);
    EXPECT_TRUE (pool.filtered.isEmpty());
    EXPECT_EQ (pool.index, -1);

    // A missing folder is still recorded as the folder, with an empty pool.
    pool.setFolder (temp.file ("missing"));
    EXPECT_EQ (pool.folder, temp.file ("missing"));
    EXPECT_TRUE (pool.files.isEmpty());
    EXPECT_TRUE (pool.durations.isEmpty());
}

// One folder for the filter table: lengths 4, 6, 11 and 30 s per kind, and the names each rule
// is about. "808 Kick" names a kick and looks melodic at once.
class SamplePoolFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Six kinds at 4, 6, 11 and 30 s give 24 files; the length limits fall between these
        // values.
        for (const auto* kind : { "Kick", "808 Kick", "Crash", "Piano", "Shaker", "Riser" })
            for (const auto seconds : { 4, 6, 11, 30 })
                writeSample (
                    temp.file (juce::String (kind) + " " + juce::String (seconds) + "sec.wav"),
                    seconds);

        // Half-second files whose names test best match, melodic names and loop names.
        for (const auto* name :
             { "Snare.wav", "Clap.wav", "Kick Clap.wav", "Snare Drum Kick.wav", "808 Sub.wav",
               "Synth Bass.wav", "Kick 120 BPM.wav", "Hat Loop.wav" })
            writeSample (temp.file (name), 0.5);

        // Not a valid WAV, so the scan does not count it as a sample.
        writeBytes (temp.file ("Kick Broken.wav"), "no header");
        pool.setFolder (temp.path());
    }

    // Returns names without extensions in the order of filtered.
    juce::StringArray filter (TagChoice tag, bool anyTag, bool otherBand)
    {
        pool.applyFilter ({ tag, anyTag, otherBand });
        return fileNames (pool.filtered);
    }

    TempFolder temp;
    SamplePool pool;
};

TEST_F (SamplePoolFilter, DropRulesFollowTagAndSlot)
{
    const struct
    {
        const char* what;
        TagChoice tag;
        bool anyTag;
        bool otherBand;
        juce::StringArray expected;
    } cases[] = {
        { "kicks up to 5 s, melodic-looking ones too; an unreadable kick passes with no length",
          TagChoice::kick,
          false,
          false,
          { "808 Kick 4sec", "Kick 4sec" } },
        { "snares, by best match", TagChoice::snare, false, false, { "Snare", "Snare Drum Kick" } },
        { "cymbals up to 10 s",
          TagChoice::cymbalRide,
          false,
          false,
          { "Crash 4sec", "Crash 6sec" } },
        { "effects up to 10 s", TagChoice::fx, false, false, { "Riser 4sec", "Riser 6sec" } },
        { "instruments at any length",
          TagChoice::instrument,
          false,
          false,
          { "Piano 11sec", "Piano 30sec", "Piano 4sec", "Piano 6sec" } },
        { "melodic tags keep melodic names", TagChoice::eightOhEight, false, false, { "808 Sub" } },
        { "instrument bass", TagChoice::instrumentBass, false, false, { "Synth Bass" } },
        { "best match decides", TagChoice::clap, false, false, { "Clap", "Kick Clap" } },
        { "custom: any one-shot up to 5 s, melodic-looking ones too",
          TagChoice::custom,
          true,
          false,
          { "808 Kick 4sec", "808 Sub", "Clap", "Crash 4sec", "Kick 4sec", "Kick Clap",
            "Piano 4sec", "Riser 4sec", "Shaker 4sec", "Snare", "Snare Drum Kick", "Synth Bass" } },
        { "fourth slot: up to 10 s, no kicks, snares or melodic names",
          TagChoice::kick,
          true,
          true,
          { "Clap", "Crash 4sec", "Crash 6sec", "Kick Clap", "Riser 4sec", "Riser 6sec",
            "Shaker 4sec", "Shaker 6sec" } },
        // The instrument tags lift the length limit on every slot, the fourth included.
        { "fourth slot under an instrument tag",
          TagChoice::instrument,
          true,
          true,
          { "Clap", "Crash 11sec", "Crash 30sec", "Crash 4sec", "Crash 6sec", "Kick Clap",
            "Riser 11sec", "Riser 30sec", "Riser 4sec", "Riser 6sec", "Shaker 11sec",
            "Shaker 30sec", "Shaker 4sec", "Shaker 6sec" } },
    };

    for (const auto& c : cases)
    {
        // Both sides are sorted, so this test checks membership only; FilteredKeepsTheOrderOfFiles
        // checks order.
        auto expected = c.expected;
        expected.sort (false);
        auto actual = filter (c.tag, c.anyTag, c.otherBand);
        actual.sort (false);
        EXPECT_EQ (actual, expected) << c.what;
    }
}

TEST_F (SamplePoolFilter, FilteredKeepsTheOrderOfFiles)
{
    // Custom with anyTag passes the most files, twelve, so the order is checked over the largest
    // set.
    filter (TagChoice::custom, true, false);
    for (int i = 1; i < pool.filtered.size(); ++i)
        EXPECT_LT (pool.files.indexOf (pool.filtered[i - 1]),
                   pool.files.indexOf (pool.filtered[i]));
}

TEST_F (SamplePoolFilter, LoopsNeverEnterAnyPool)
{
    // Every tag choice is tried with each of the four anyTag and otherBand combinations.
    for (int index = 0; index < cv::vokra::tags::kNumTagChoices; ++index)
        for (const bool anyTag : { false, true })
            for (const bool otherBand : { false, true })
            {
                const auto names = filter (static_cast<TagChoice> (index), anyTag, otherBand);
                EXPECT_FALSE (names.contains ("Kick 120 BPM")) << index;
                EXPECT_FALSE (names.contains ("Hat Loop")) << index;
            }
}

TEST_F (SamplePoolFilter, RefilteringKeepsIndexOnTheCurrentFile)
{
    const auto current = temp.file ("Kick 4sec.wav");
    filter (TagChoice::kick, false, false);
    pool.index = pool.filtered.indexOf (current);
    ASSERT_GE (pool.index, 0);

    for (const bool custom : { true, false })
    {
        // Kick 4sec passes both the custom and the kick filter, so index must follow it to its new
        // position each time.
        filter (custom ? TagChoice::custom : TagChoice::kick, custom, false);
        ASSERT_TRUE (juce::isPositiveAndBelow (pool.index, pool.filtered.size()));
        EXPECT_EQ (pool.filtered[pool.index], current);
    }

    // A hat filter drops the kick, so index becomes -1.
    filter (TagChoice::hat, false, false);
    EXPECT_EQ (pool.index, -1);

    // Once lost, the current file is not found again: the caller picks a new one.
    filter (TagChoice::kick, false, false);
    EXPECT_EQ (pool.index, -1);
}

TEST_F (SamplePoolFilter, InvalidIndexMeansNoCurrentFile)
{
    // -1 is no selection and 999 is past the end of filtered; both must come back as -1.
    for (const int stale : { -1, 999 })
    {
        filter (TagChoice::kick, false, false);
        pool.index = stale;
        filter (TagChoice::kick, false, false);
        EXPECT_EQ (pool.index, -1) << stale;
    }
}

TEST_F (SamplePoolFilter, FilteringNeverRescans)
{
    const auto before = pool.files;
    // Written after the scan, so only a rescan could add it.
    writeSample (temp.file ("Kick New.wav"), 0.5);
    filter (TagChoice::kick, false, false);
    EXPECT_EQ (pool.files, before);
    EXPECT_FALSE (fileNames (pool.filtered).contains ("Kick New"));
}

} // namespace
