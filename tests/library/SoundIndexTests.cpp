/*
 * Checks the on-disk index of per-file analysis facts that a sample scan consults. A SoundIndex is
 * built on an index file path and used through load, store, save and find. The tests expect find
 * to answer only while the audio file keeps the size and modification time it had when stored, and
 * load to refuse damaged bytes and start empty. Through SamplePool, a scan with the index attached
 * must reuse stored facts for unchanged files and reanalyse changed ones. SamplePool::scanFolder
 * must return soon after its stop callback asks it to.
 */
#include "library/SamplePool.h"
#include "library/SoundIndex.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using cv::vokra::SampleFacts;
using cv::vokra::SamplePool;
using cv::vokra::SlotFilter;
using cv::vokra::SoundIndex;
using cv::vokra::tags::Matching;
using cv::vokra::tags::TagChoice;
using vokra_test::TempFolder;

// Sample rate of every test file; at 8000 frames per second, 0.5 s is 4000 frames and the
// 121-second file below stays under two megabytes at 16 bits.
constexpr double kRate = 8000.0;

// Facts as if an earlier analysis had heard a kick. The values are distinct enough that a round
// trip through the index can be checked field by field.
SampleFacts kickFacts()
{
    auto facts = SampleFacts::ofLength (0.0);
    facts.audibleSeconds = 0.42;
    facts.analysed = true;
    facts.sound = TagChoice::kick;
    facts.confidence = 0.8f;
    return facts;
}

// Writes a mono 16-bit file of noise for `seconds`, then zeros for `silentSeconds`; for example
// 1.0 and 120.0 give 8000 sounding frames followed by 960000 silent ones.
void writeNoise (const juce::File& file, double seconds, double silentSeconds = 0.0)
{
    // A fixed seed gives the same samples for the same length. A different length still changes
    // the file's size.
    juce::Random random (1);
    const auto sounding = juce::roundToInt (seconds * kRate);
    ASSERT_TRUE (vokra_test::writeAudioFile (
        file, kRate, sounding + juce::roundToInt (silentSeconds * kRate), 1,
        [&] (int, int i) { return i < sounding ? random.nextFloat() - 0.5f : 0.0f; }, 16));
}

TEST (SoundIndex, KeepsFactsWhileTheFileKeepsItsSizeAndTime)
{
    const TempFolder temp;
    writeNoise (temp.file ("one.wav"), 0.5);
    const auto indexFile = temp.file ("cache/vokra/sounds.index");
    {
        SoundIndex index (indexFile);
        // No index file exists yet, and load is still expected to succeed, so an absent index
        // counts as empty rather than as damaged.
        EXPECT_TRUE (index.load());
        index.store (temp.file ("one.wav"), kickFacts());
        ASSERT_TRUE (index.save());
    }

    // A second instance has only what save wrote, so the checks below test the disk round trip
    // rather than memory.
    SoundIndex again (indexFile);
    EXPECT_TRUE (again.load());
    const auto found = again.find (temp.file ("one.wav"));
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->sound, TagChoice::kick);
    EXPECT_FLOAT_EQ (found->confidence, 0.8f);
    EXPECT_DOUBLE_EQ (found->audibleSeconds, 0.42);
    EXPECT_FALSE (again.find (temp.file ("other.wav")).has_value());

    // Another modification time, or another size, is another file.
    ASSERT_TRUE (temp.file ("one.wav").setLastModificationTime (juce::Time (2020, 1, 1, 0, 0)));
    // Only the modification time differs, yet the stored entry no longer answers.
    EXPECT_FALSE (again.find (temp.file ("one.wav")).has_value());
    // At 0.6 s the file holds 4800 frames instead of 4000, so its size no longer matches either.
    writeNoise (temp.file ("one.wav"), 0.6);
    EXPECT_FALSE (again.find (temp.file ("one.wav")).has_value());
}

TEST (SoundIndex, ADamagedOrForeignIndexIsIgnoredAndWrittenAnew)
{
    const TempFolder temp;
    writeNoise (temp.file ("one.wav"), 0.5);
    const auto indexFile = temp.file ("sounds.index");
    {
        SoundIndex index (indexFile);
        index.store (temp.file ("one.wav"), kickFacts());
        ASSERT_TRUE (index.save());
    }
    // Bytes of a known-good index; each damaged case below is built from a copy of them.
    juce::MemoryBlock good;
    ASSERT_TRUE (indexFile.loadFileAsData (good));

    // Copies the good bytes and toggles one bit at `at`, so every case starts from the same intact
    // original.
    const auto flipped = [&good] (size_t at)
    {
        auto bytes = good;
        static_cast<char*> (bytes.getData())[at] ^= 0x40;
        return bytes;
    };
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "a byte changed in an entry", flipped (good.getSize() / 2) },
        { "a byte changed in the checksum", flipped (good.getSize() - 1) },
        { "cut short", juce::MemoryBlock (good.getData(), good.getSize() - 5) },
        { "one byte", juce::MemoryBlock ("\n", 1) },
        { "text", juce::MemoryBlock ("kick 1.0\n", 9) },
        { "another program's file", juce::MemoryBlock ("\x89PNG\r\n\x1a\n0000000000000000", 24) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case overwrites the index file before a fresh SoundIndex reads it, so no state
        // carries over from the previous case.
        ASSERT_TRUE (indexFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        SoundIndex index (indexFile);
        // A refused file must leave no partial entries behind: size is zero and the stored file is
        // not found.
        EXPECT_FALSE (index.load());
        EXPECT_EQ (index.size(), 0);
        EXPECT_FALSE (index.find (temp.file ("one.wav")).has_value());

        // Nothing stored: the refused file is still replaced by a sound one.
        ASSERT_TRUE (index.save());
        // Reading back what save just wrote proves the refused bytes were replaced, not left in
        // place.
        SoundIndex rebuilt (indexFile);
        EXPECT_TRUE (rebuilt.load());
    }
}

TEST (SoundIndex, AScanTrustsTheIndexOnlyForUnchangedFiles)
{
    const TempFolder temp;
    writeNoise (temp.file ("kit/take 1.wav"), 0.3);
    SoundIndex index (temp.file ("sounds.index"));
    // The result is not checked; no index file exists here.
    index.load();
    // What an earlier analysis found, whatever the sound is now.
    index.store (temp.file ("kit/take 1.wav"), kickFacts());

    SamplePool pool;
    const auto takenAsKick = [&]
    {
        // Each call rescans the folder with sound-level matching and this index attached. The scan
        // may then take the stored facts instead of analysing the audio.
        pool.setFolder (temp.file ("kit"), { Matching::sound, &index });
        pool.applyFilter (SlotFilter::forSlot (TagChoice::kick, false, Matching::sound));
        return pool.filtered.size() == 1;
    };
    // The noise is tagged a kick only because the unchanged file's stored facts say so.
    EXPECT_TRUE (takenAsKick());

    // At 0.35 s the file is 2800 frames instead of 2400, so its stored facts no longer apply and
    // the scan must analyse the noise itself.
    writeNoise (temp.file ("kit/take 1.wav"), 0.35);
    EXPECT_FALSE (takenAsKick());
    // The fresh analysis is expected to have replaced the old entry in the index, so find now
    // returns facts that are not a kick.
    const auto fresh = index.find (temp.file ("kit/take 1.wav"));
    ASSERT_TRUE (fresh.has_value());
    EXPECT_NE (fresh->sound, TagChoice::kick);
}

// A stop is heard inside a file, between blocks of its decoding: a scan of one long file returns
// at the first check after the stop.
TEST (SoundIndex, AStoppedScanReturnsAtTheNextBlock)
{
    const TempFolder temp;
    // One second of noise then 120 s of silence, 968000 frames, so decoding runs through many
    // blocks and the stop callback is asked many times.
    writeNoise (temp.file ("kit/take 1.wav"), 1.0, 120.0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<SampleFacts> facts;
    constexpr int kStopAt = 20;
    int checks = 0;
    SamplePool::scanFolder (temp.file ("kit"), formats, files, durations, facts,
                            { Matching::sound }, nullptr, nullptr,
                            [&checks] { return ++checks >= kStopAt; });
    // Exactly kStopAt checks means the scan asked no more after the stop was requested.
    EXPECT_EQ (checks, kStopAt);
    // The interrupted file yields no entry at all, not a partial one.
    EXPECT_TRUE (files.isEmpty());
    EXPECT_TRUE (facts.empty());

    // Unstopped, the same scan checks many more times.
    checks = 0;
    SamplePool::scanFolder (temp.file ("kit"), formats, files, durations, facts,
                            { Matching::sound }, nullptr, nullptr,
                            [&checks]
                            {
                                ++checks;
                                return false;
                            });
    EXPECT_GT (checks, kStopAt);
    ASSERT_EQ (files.size(), 1);
    // audibleSeconds counts only the sounding part; the trailing 120 s of zeros must not be
    // included, within 10 ms.
    EXPECT_NEAR (facts[0].audibleSeconds, 1.0, 0.01);
}

} // namespace
