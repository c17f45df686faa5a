/*
 * Exercises how samples reach the processor's slots: decoding and resampling to the engine rate,
 * the per-rate cache, folder scans that fill a filtered pool and pick a file, rolls that drop
 * files which no longer decode, matching levels, pitch detection for melodic tags, session restore
 * and teardown while background work runs. Each test writes its audio into a TempFolder with
 * writeAudioFile and drives the processor's library through enqueueLoad, beginScan, rollSample or
 * setStateInformation. It then waits with settle or runMessagesUntil before it reads a slot,
 * because loads and scans finish later than the call that starts them. SampleCache is also tested
 * on its own for eviction and key format.
 */
#include "engine/EngineTestSupport.h"
#include "processor/Parameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>

namespace cv::vokra
{
namespace
{

using tags::TagChoice;
using vokra_test::settle;
using vokra_test::TempFolder;
using vokra_test::writeAudioFile;

// Queues a load and waits for it with settle, which records a failure if the work does not finish.
// It then returns whatever the slot holds afterwards, which is null when the load emptied the
// slot.
SampleBuffer::Ptr loadAndWait (VokraProcessor& processor, int slot, const juce::File& file,
                               bool requirePitch = false)
{
    processor.library().enqueueLoad (slot, file, requirePitch);
    EXPECT_TRUE (settle (processor));
    return processor.layers().slot (static_cast<size_t> (slot)).getSample();
}

TEST (Loading, DecodesResamplesAndCachesPerRate)
{
    TempFolder temp;
    const auto file = temp.file ("Kick_01.wav");
    // A one-second stereo file at 44.1 kHz, so that a 48 kHz engine has to resample it.
    ASSERT_TRUE (writeAudioFile (file, 44100.0, 44100, 2, vokra_test::sine (100.0, 44100.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto first = loadAndWait (processor, 0, file);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNumFrames(), 48000); // ceil (44100 x 48000 / 44100)
    EXPECT_EQ (first->buffer.getNumChannels(), 2);
    // One entry, because the key is the path together with the engine rate.
    EXPECT_EQ (processor.library().cache().size(), 1);

    // The same file again is served from the cache: the very same decoded buffer.
    EXPECT_EQ (loadAndWait (processor, 1, file).get(), first.get());

    // A new engine rate empties the cache and loads the slots' samples again at that rate;
    // preparing again at that rate keeps them.
    processor.prepareToPlay (44100.5, 256);
    // The reload at the new rate runs as queued work, so the slots are read only after settle.
    ASSERT_TRUE (settle (processor));
    const auto unresampled = processor.layers().slot (0).getSample();
    ASSERT_NE (unresampled, nullptr);
    // A different buffer object, because the old rate's entry was dropped from the cache.
    EXPECT_NE (unresampled.get(), first.get());
    EXPECT_EQ (unresampled->getNumFrames(), 44100); // less than 1 Hz apart: not resampled
    // Both slots play the same file, so they share the single entry decoded at the new rate.
    EXPECT_EQ (processor.layers().slot (1).getSample().get(), unresampled.get());
    EXPECT_EQ (processor.library().cache().size(), 1);
    // Only the block size changes here, and the cache keeps its entry.
    processor.prepareToPlay (44100.5, 512);
    EXPECT_EQ (processor.library().cache().size(), 1);
}

TEST (Loading, KeepsTheFirstTwoChannelsAndEmptiesTheSlotForWhatCannotBeDecoded)
{
    TempFolder temp;
    const auto surround = temp.file ("surround.wav");
    const auto mono = temp.file ("mono.aiff");
    const auto flac = temp.file ("eight_bit.flac");
    // Each of the six channels holds the constant 0.1 × (channel + 1), so channel 1 reads 0.2 only
    // if the first two channels are kept in their order.
    ASSERT_TRUE (writeAudioFile (surround, 48000.0, 4800, 6,
                                 [] (int channel, int)
                                 { return 0.1f * static_cast<float> (channel + 1); }));
    ASSERT_TRUE (writeAudioFile (mono, 48000.0, 4800, 1, vokra_test::sine (200.0, 48000.0)));
    ASSERT_TRUE (writeAudioFile (flac, 48000.0, 4800, 2, vokra_test::sine (200.0, 48000.0), 16));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    const auto six = loadAndWait (processor, 0, surround);
    ASSERT_NE (six, nullptr);
    EXPECT_EQ (six->buffer.getNumChannels(), 2);
    EXPECT_NEAR (six->buffer.getSample (1, 100), 0.2f, 1.0e-3f);
    EXPECT_EQ (loadAndWait (processor, 1, mono)->buffer.getNumChannels(), 1);
    // The file is already at the engine rate, so its 4800 frames are kept unchanged.
    EXPECT_EQ (loadAndWait (processor, 2, flac)->getNumFrames(), 4800);

    // Integer and float files alike arrive as floats at full level.
    for (const int bits : { 8, 32 })
    {
        const auto file = temp.file ("depth_" + juce::String (bits) + ".wav");
        ASSERT_TRUE (writeAudioFile (
            file, 48000.0, 4800, 1, [] (int, int) { return 0.5f; }, bits));
        // Every depth goes into slot 3 under its own file name, so each iteration decodes its own
        // file.
        const auto sample = loadAndWait (processor, 3, file);
        ASSERT_NE (sample, nullptr) << bits;
        EXPECT_NEAR (sample->buffer.getSample (0, 100), 0.5f, 0.01f) << bits;
    }

    // These are inputs that cannot be decoded: text, a zero-byte file, the first 60 bytes of a
    // valid WAV and a directory with a ".wav" name; "missing.wav" is never created.
    temp.file ("text.wav").replaceWithText ("this is not audio");
    temp.file ("empty.wav").create();
    juce::MemoryBlock truncated;
    surround.loadFileAsData (truncated);
    temp.file ("truncated.wav").replaceWithData (truncated.getData(), 60);
    temp.file ("folder.wav").createDirectory();

    for (const char* name :
         { "text.wav", "empty.wav", "truncated.wav", "folder.wav", "missing.wav" })
    {
        // Slot 0 is filled again before each bad load, so the null that follows shows that the
        // failed load emptied the slot, rather than the slot simply staying empty.
        ASSERT_NE (loadAndWait (processor, 0, surround), nullptr);
        EXPECT_EQ (loadAndWait (processor, 0, temp.file (name)), nullptr) << name;
    }
}

TEST (Loading, ScanOfAFolderPicksAFileAndAnEmptyFolderEmptiesTheSlot)
{
    TempFolder temp;
    // One kick sits in a subfolder, and the filtered count of two includes it, so the scan goes
    // into subfolders.
    for (const char* name : { "kicks/Kick 1.wav", "kicks/sub/BD_2.wav", "kicks/Snare_3.wav" })
        ASSERT_TRUE (
            writeAudioFile (temp.file (name), 48000.0, 2400, 1, vokra_test::sine (80.0, 48000.0)));
    temp.file ("nothing").createDirectory();

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // The scan is started with no dropped file and with the last argument true; it ends with a
    // file picked and loaded into the slot.
    processor.library().beginScan (0, temp.file ("kicks"), {}, true);
    // The flag is already set when beginScan returns, so the scan itself runs later.
    EXPECT_TRUE (processor.library().scanProgress (0).scanning.load());
    ASSERT_TRUE (settle (processor));

    EXPECT_FALSE (processor.library().scanProgress (0).scanning.load());
    EXPECT_EQ (processor.library().source (0).pool.filtered.size(),
               2); // the snare does not pass as a kick
    const auto picked = processor.library().slotState (0).file;
    // Either kick can be picked, so both names are accepted.
    EXPECT_TRUE (picked.contains ("Kick 1") || picked.contains ("BD_2")) << picked;
    ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);
    EXPECT_EQ (processor.layers().slot (0).getSample()->path, picked);

    // A dropped file that the filter rejects still plays, at position -1.
    processor.library().beginScan (0, temp.file ("kicks"), temp.file ("kicks/Snare_3.wav"), false);
    ASSERT_TRUE (settle (processor));
    // An index of -1 marks that the playing file is not in the filtered pool.
    EXPECT_EQ (processor.library().source (0).pool.index, -1);
    EXPECT_EQ (processor.layers().slot (0).getSample()->path,
               temp.file ("kicks/Snare_3.wav").getFullPathName());

    // The empty folder gives an empty pool, which clears both the slot's file and its sample.
    processor.library().beginScan (0, temp.file ("nothing"), {}, true);
    ASSERT_TRUE (settle (processor));
    EXPECT_TRUE (processor.library().slotState (0).file.isEmpty());
    EXPECT_EQ (processor.layers().slot (0).getSample(), nullptr);
}

// A file that no longer decodes when it is rolled (damaged or replaced since the scan, on a
// shared or network folder) leaves the pool, and another file is rolled in its place.
TEST (Loading, ARolledFileThatFailsToDecodeIsReplacedByAnother)
{
    TempFolder temp;
    const auto good = temp.file ("kicks/Kick good.wav");
    const juce::StringArray damaged { "kicks/Kick bad A.wav", "kicks/Kick bad B.wav" };
    for (const auto& name : juce::StringArray { "kicks/Kick bad A.wav", "kicks/Kick bad B.wav",
                                                "kicks/Kick good.wav", "bad/Kick bad.wav" })
        ASSERT_TRUE (
            writeAudioFile (temp.file (name), 48000.0, 4800, 1, vokra_test::sine (80.0, 48000.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.library().beginScan (0, temp.file ("kicks"), {}, false);
    ASSERT_TRUE (settle (processor));
    ASSERT_EQ (processor.library().source (0).pool.filtered.size(), 3);
    // The two files are damaged only after the scan, so they are still in the pool and fail only
    // when a roll decodes them.
    for (const auto& name : damaged)
        ASSERT_TRUE (temp.file (name).replaceWithText ("no longer audio"));
    // Six rolls give the damaged files every chance to be chosen, yet each roll has to end on the
    // good file.
    for (int roll = 0; roll < 6; ++roll)
    {
        processor.library().rollSample (0);
        ASSERT_TRUE (settle (processor));
        ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);
        EXPECT_EQ (processor.layers().slot (0).getSample()->path, good.getFullPathName());
        EXPECT_EQ (processor.library().slotState (0).file, good.getFullPathName());
    }
    // One warning for each damaged file, two in all, each naming the file and the reason.
    const auto warnings = processor.library().takeLoadWarnings();
    EXPECT_EQ (warnings.size(), 2) << warnings.joinIntoString ("\n").toStdString();
    for (const auto& warning : warnings)
        EXPECT_TRUE (warning.contains ("Kick bad") && warning.contains ("not audio")) << warning;
    // Each damaged file was dropped from the pool the first time it failed, leaving 3 − 2 = 1.
    EXPECT_EQ (processor.library().source (0).pool.filtered.size(), 1);

    // With no file of the pool that decodes, the slot is emptied.
    processor.library().beginScan (0, temp.file ("bad"), {}, false);
    ASSERT_TRUE (settle (processor));
    ASSERT_TRUE (temp.file ("bad/Kick bad.wav").replaceWithText ("no longer audio"));
    processor.library().rollSample (0);
    ASSERT_TRUE (settle (processor));
    EXPECT_TRUE (processor.library().slotState (0).file.isEmpty());
    EXPECT_EQ (processor.layers().slot (0).getSample(), nullptr);
    // Only the newly damaged file is reported, because the earlier warnings were already taken.
    EXPECT_EQ (processor.library().takeLoadWarnings().size(), 1);
}

// Names and files as real kits ship them: a drum machine's kit whose every name says "808", AIFF
// data behind a ".wav" name and Ogg Vorbis.
TEST (Loading, RealKitsScanAndPlay)
{
    constexpr double kRate = 44100.0;
    TempFolder temp;
    for (const char* name :
         { "tr808/808_Kick_Long.wav", "tr808/808_Kick_Short.wav", "tr808/808_Snare.wav",
           "tr808/808_Clap.wav", "tr808/808_HiHat_Closed.wav", "mixed/Vorbis Kick.ogg" })
        ASSERT_TRUE (
            writeAudioFile (temp.file (name), kRate, 4410, 1, vokra_test::sine (60.0, kRate)));
    ASSERT_TRUE (writeAudioFile (temp.file ("mixed/AIFF Kick.aiff"), kRate, 4410, 1,
                                 vokra_test::sine (60.0, kRate)));
    // The AIFF data now carries a ".wav" name, and it is still expected to scan and decode.
    ASSERT_TRUE (temp.file ("mixed/AIFF Kick.aiff").moveFileTo (temp.file ("mixed/AIFF Kick.wav")));

    VokraProcessor processor;
    processor.prepareToPlay (kRate, 256);
    // Returns the file names in slot's filtered pool, sorted case-sensitively, so they can be
    // compared with the sorted expected lists.
    const auto offered = [&processor] (int slot)
    {
        juce::StringArray names;
        for (const auto& file : processor.library().source (slot).pool.filtered)
            names.add (file.getFileName());
        names.sort (false);
        return names;
    };

    // With the kick tag, the 808 folder gives only the two kick names, even though every name
    // contains "808"; the custom tag passes all five.
    const struct
    {
        const char* folder;
        TagChoice tag;
        juce::StringArray expected;
    } cases[] = {
        { "tr808", TagChoice::kick, { "808_Kick_Long.wav", "808_Kick_Short.wav" } },
        { "tr808",
          TagChoice::custom,
          { "808_Clap.wav", "808_HiHat_Closed.wav", "808_Kick_Long.wav", "808_Kick_Short.wav",
            "808_Snare.wav" } },
        { "mixed", TagChoice::kick, { "AIFF Kick.wav", "Vorbis Kick.ogg" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder + juce::String (" ") + juce::String (static_cast<int> (c.tag)));
        vokra_test::setParameter (processor, ids::globalTag, vokra_test::tagValue (c.tag));
        // The tag change sets off its own reaction, which is allowed to finish before the scan
        // starts, so that the two do not overlap.
        ASSERT_TRUE (settle (processor));
        processor.library().beginScan (0, temp.file (c.folder), {}, true);
        ASSERT_TRUE (settle (processor));
        EXPECT_EQ (offered (0), c.expected);

        // Every file offered decodes into the slot.
        for (const auto& name : c.expected)
        {
            const auto sample =
                loadAndWait (processor, 0, temp.file (c.folder).getChildFile (name));
            ASSERT_NE (sample, nullptr) << name;
            // A peak above 0.1 shows that real signal was decoded, not silence.
            EXPECT_GT (sample->buffer.getMagnitude (0, sample->getNumFrames()), 0.1f) << name;
        }
    }
}

TEST (Loading, MatchingLevelsReachThePools)
{
    TempFolder temp;
    for (const char* name : { "Kick.wav", "kick01.wav", "bd1.wav", "snare1.wav" })
        ASSERT_TRUE (writeAudioFile (temp.file (name), 48000.0, 480));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, ids::globalTag, vokra_test::tagValue (TagChoice::kick));
    ASSERT_TRUE (settle (processor));
    // At the words level only "Kick.wav" is counted as a kick.
    processor.setMatching (cv::vokra::tags::Matching::words);
    processor.library().beginScan (0, temp.path(), {}, true);
    ASSERT_TRUE (settle (processor));

    const auto kicks = [&processor] { return processor.library().source (0).pool.filtered.size(); };
    EXPECT_EQ (kicks(), 1);
    // The names level also counts "kick01.wav" and "bd1.wav". The pool is filtered again at once:
    // kicks() reads it without settle, and the choice is stored in the user settings.
    processor.setMatching (cv::vokra::tags::Matching::names);
    EXPECT_EQ (processor.userSettings().matching, cv::vokra::tags::Matching::names);
    EXPECT_EQ (kicks(), 3);
    processor.setMatching (cv::vokra::tags::Matching::words);
    EXPECT_EQ (kicks(), 1);
}

// The sound level needs what a scan for names did not measure: the folders are scanned again, a
// slot keeps the file it plays and an empty slot rolls one.
TEST (Loading, TheSoundLevelScansAgainKeepsFilesAndFillsEmptySlots)
{
    TempFolder temp;
    ASSERT_TRUE (writeAudioFile (temp.file ("Kick.wav"), 48000.0, 4800, 1,
                                 vokra_test::sine (60.0, 48000.0)));
    // A short bright hiss, which the fourth slot takes at the sound level: the difference of
    // white noise leaves its highs.
    juce::Random random (5);
    float previous = 0.0f;
    ASSERT_TRUE (writeAudioFile (temp.file ("take 1.wav"), 48000.0, 24000, 1,
                                 [&random, &previous] (int, int i)
                                 {
                                     const float white = random.nextFloat() - 0.5f;
                                     // std::exchange stores the current sample and returns the
                                     // previous one, so each output is the difference between
                                     // consecutive white samples, which removes the lows.
                                     const float bright = white - std::exchange (previous, white);
                                     // Decays with a time constant of 3000 samples, 62.5 ms at 48
                                     // kHz, across the half second of the file.
                                     return bright * std::exp (-i / 3000.0f);
                                 }));

    VokraProcessor processor;
    processor.userSettings().persistent = false;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, ids::globalTag, vokra_test::tagValue (TagChoice::kick));
    ASSERT_TRUE (settle (processor));
    // Slot 0 gets Kick.wav as its dropped file, while slot 3 scans with no file and false, so it
    // is left empty.
    processor.library().beginScan (0, temp.path(), temp.file ("Kick.wav"), false);
    processor.library().beginScan (3, temp.path(), {}, false);
    ASSERT_TRUE (settle (processor));
    ASSERT_EQ (processor.library().slotState (0).file, temp.file ("Kick.wav").getFullPathName());
    ASSERT_TRUE (processor.library().slotState (3).file.isEmpty());

    // The sound level needs measurements that the name scan did not make, so the folders are
    // scanned again before the checks.
    processor.setMatching (tags::Matching::sound);
    ASSERT_TRUE (settle (processor));
    for (const int slot : { 0, 3 })
        EXPECT_TRUE (processor.library().source (slot).pool.measuredFor (tags::Matching::sound))
            << slot;
    EXPECT_EQ (processor.library().slotState (0).file, temp.file ("Kick.wav").getFullPathName());
    EXPECT_EQ (processor.library().slotState (3).file, temp.file ("take 1.wav").getFullPathName());
}

TEST (Loading, PitchlessMelodicFilesAreRetriedThenTheSlotIsEmptied)
{
    TempFolder temp;
    juce::Random noise (7);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (writeAudioFile (temp.file ("synth_texture_" + juce::String (i) + ".wav"),
                                     48000.0, 9600, 1,
                                     [&] (int, int) { return noise.nextFloat() * 2.0f - 1.0f; }));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, "global_tag",
                              vokra_test::tagValue (cv::vokra::tags::TagChoice::instrument));
    ASSERT_TRUE (settle (processor));
    processor.library().beginScan (0, temp.path(), {}, true);
    ASSERT_TRUE (settle (processor));

    // All three noise files pass the instrument filter by name.
    EXPECT_EQ (processor.library().source (0).pool.filtered.size(), 3);
    // None of them has a pitch, so no file is installed.
    EXPECT_EQ (processor.layers().slot (0).getSample(), nullptr);
    EXPECT_TRUE (processor.library().slotState (0).file.isEmpty());
    // Files that were rejected for lacking a pitch are not counted in loadFailures.
    EXPECT_EQ (processor.library().source (0).loadFailures, 0);

    // A restored session asks for no pitch: the same file is installed as it is.
    const auto installed = loadAndWait (processor, 0, temp.file ("synth_texture_1.wav"), false);
    ASSERT_NE (installed, nullptr);
    EXPECT_FALSE (installed->hasPitch);
}

TEST (Loading, MelodicSamplesAreTunedToCAndNeverCached)
{
    TempFolder temp;
    const auto file = temp.file ("808_long.wav");
    // A one-second decaying sine at 43.65 Hz, an F.
    ASSERT_TRUE (
        writeAudioFile (file, 48000.0, 48000, 1, vokra_test::decayingSine (43.65, 48000.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, "global_tag",
                              vokra_test::tagValue (cv::vokra::tags::TagChoice::eightOhEight));
    ASSERT_TRUE (settle (processor)); // the tag's own reaction runs first
    const auto sample = loadAndWait (processor, 0, file, true);
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->hasPitch);
    EXPECT_NEAR (sample->semitonesToC, -5.0, 0.1); // a detected F moves down five semitones to C
    // The sample is tuned, and it is not cached.
    EXPECT_EQ (processor.library().cache().size(), 0);
}

TEST (SampleCacheTest, EvictsLeastRecentlyUsedDownToItsBound)
{
    const auto sampleOf = [] (int frames)
    {
        return SampleBuffer::Ptr (
            new SampleBuffer (juce::AudioBuffer<float> (1, frames), 48000.0, "x"));
    };

    SampleCache cache (4000); // bytes: room for two 400-frame samples and a half
    cache.insert ("a@48000", sampleOf (400));
    cache.insert ("b@48000", sampleOf (400));
    // The lookup also marks "a" as most recently used, so "b" is the one evicted next.
    EXPECT_NE (cache.find ("a@48000"), nullptr); // a is now the most recent
    cache.insert ("c@48000", sampleOf (400));
    // The third 1600-byte sample would take the total past 4000, so the least recently used entry,
    // "b", goes.
    EXPECT_EQ (cache.find ("b@48000"), nullptr);
    EXPECT_NE (cache.find ("a@48000"), nullptr);
    EXPECT_NE (cache.find ("c@48000"), nullptr);
    EXPECT_LE (cache.getBytesUsed(), 4000u);

    // 2000 mono float frames make 8000 bytes, twice the whole bound. The insert leaves the cache
    // empty: it keeps neither the new sample nor the older entries.
    cache.insert ("huge@48000", sampleOf (2000)); // larger than the whole cache
    EXPECT_EQ (cache.size(), 0);
    EXPECT_EQ (cache.getBytesUsed(), 0u);

    // The key is path@rate; whole rates print without a fraction, while 44100.5 keeps its ".5".
    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 44100.0), "/a/b.wav@44100");
    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 96000.0), "/a/b.wav@96000");
    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 44100.5), "/a/b.wav@44100.5");
}

TEST (Loading, DestroyingTheProcessorWhileLoadsRunIsClean)
{
    TempFolder temp;
    const auto file = temp.file ("Kick_long.wav");
    // A ten-second stereo file that has to be resampled to 96 kHz, which keeps the loads busy for
    // a while.
    ASSERT_TRUE (writeAudioFile (file, 44100.0, 441000, 2, vokra_test::sine (60.0, 44100.0)));

    for (int round = 0; round < 5; ++round)
    {
        auto processor = std::make_unique<VokraProcessor>();
        processor->prepareToPlay (96000.0, 256);
        // Eight pitch-checked loads over four slots, plus a scan, so that work is still queued or
        // running when the processor is destroyed.
        for (int i = 0; i < 8; ++i)
            processor->library().enqueueLoad (i % 4, file, true);
        processor->library().beginScan (1, temp.path(), {}, true);
        // Sleeps of 0, 3, 6, 9 and 12 ms let the work get a different distance in each round
        // before the processor is destroyed.
        juce::Thread::sleep (round * 3);
        processor.reset();
        vokra_test::runMessagesUntil ([] { return true; }); // late callbacks find no processor
    }
}

// Builds the smallest state that setStateInformation reads here: a VokraState root with one Slot
// element for index 0, holding a folder and a file, wrapped in the binary form copyXmlToBinary
// produces.
juce::MemoryBlock stateWithFirstSlot (const juce::File& folder, const juce::File& file)
{
    juce::XmlElement root ("VokraState");
    auto* slot = root.createNewChildElement ("Slots")->createNewChildElement ("Slot");
    slot->setAttribute ("index", 0);
    slot->setAttribute ("folder", folder.getFullPathName());
    slot->setAttribute ("file", file.getFullPathName());
    slot->setAttribute ("band", 3);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

void restore (VokraProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

// Hosts often restore a session before they activate the plug-in at the session's rate.
TEST (Loading, ASessionRestoredBeforeActivationPlaysAtTheRateTheHostPrepares)
{
    TempFolder temp;
    const auto file = temp.file ("kicks/Kick_440.wav");
    ASSERT_TRUE (writeAudioFile (file, 44100.0, 44100, 1, vokra_test::sine (440.0, 44100.0)));

    VokraProcessor processor;
    restore (processor, stateWithFirstSlot (file.getParentDirectory(), file));
    // No prepareToPlay has run yet, so the sample is installed at the file's own rate of 44.1 kHz.
    ASSERT_TRUE (settle (processor));
    ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);
    EXPECT_EQ (processor.layers().slot (0).getSample()->sampleRate, 44100.0);

    // Preparing at 48 kHz reloads the slot, resampling it to 48000 frames.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (settle (processor));
    const auto installed = processor.layers().slot (0).getSample();
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (installed->sampleRate, 48000.0);
    EXPECT_EQ (installed->getNumFrames(), 48000);

    // 14400 frames is 300 ms at 48 kHz, rendered in blocks of 512.
    juce::AudioBuffer<float> heard (2, 14400), block (2, 512);
    for (int start = 0; start < heard.getNumSamples(); start += 512)
    {
        // 14400 = 28 × 512 + 64, so the last block is only 64 frames long.
        const int length = std::min (512, heard.getNumSamples() - start);
        // Shortens the block to the final length without reallocating.
        block.setSize (2, length, false, false, true);
        juce::MidiBuffer midi;
        // Note 60 is the root note's default, so the sample plays at its own pitch and should
        // still measure 440 Hz.
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        processor.processBlock (block, midi);
        // Only channel 0 is collected for the pitch measurement.
        heard.copyFrom (0, start, block, 0, 0, length);
    }
    // Measured once the note's pitch bend has settled, 250 ms after the note.
    EXPECT_NEAR (
        vokra_test::measureHz (heard.getReadPointer (0), 12480, heard.getNumSamples(), 48000.0),
        440.0, 1.0);
}

// A slot pointed at a whole sample drive: the same tiny file in many folders.
void makeTree (const juce::File& root, int numFiles)
{
    // One 64-frame file is written once, next to the root, and its bytes are then copied into
    // every file of the tree.
    const auto model = root.getSiblingFile ("model.wav");
    ASSERT_TRUE (writeAudioFile (model, 48000.0, 64));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (model.loadFileAsData (bytes));
    for (int i = 0; i < numFiles; ++i)
    {
        // 500 files go into each "pack" folder, and the folder is created at the first file of
        // each group; 50000 files make 100 folders.
        const auto folder = root.getChildFile ("pack " + juce::String (i / 500));
        if (i % 500 == 0)
        {
            ASSERT_TRUE (folder.createDirectory());
        }
        ASSERT_TRUE (folder.getChildFile ("Kick " + juce::String (i) + ".wav")
                         .replaceWithData (bytes.getData(), bytes.getSize()));
    }
}

TEST (Loading, ScansOfAHugeTreeNeverHoldUpTheHost)
{
    constexpr double kPromptMs = 500.0;
    TempFolder temp;
    const auto drive = temp.file ("drive");
    makeTree (drive, 50000);
    for (const char* name : { "small/Kick A.wav", "small/Kick B.wav" })
        ASSERT_TRUE (
            writeAudioFile (temp.file (name), 48000.0, 2400, 1, vokra_test::sine (80.0, 48000.0)));

    {
        VokraProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        // A restore hands the scan to the loader and returns at once, with the scan to come.
        restore (processor, stateWithFirstSlot (drive, drive.getChildFile ("pack 0/Kick 0.wav")));
        // Right after the restore the scan is marked as running and the pool is still empty, so
        // the restore did not scan the tree itself.
        EXPECT_TRUE (processor.library().scanProgress (0).scanning.load());
        EXPECT_TRUE (processor.library().source (0).pool.files.isEmpty());

        // The user points the slot elsewhere: the tree's scan gives way at once.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.library().beginScan (0, temp.file ("small"), {}, true);
        // The slot has to hold a sample from the small folder within kPromptMs, even though the
        // huge scan had already started.
        ASSERT_TRUE (vokra_test::runMessagesUntil (
            [&processor] { return processor.layers().slot (0).getSample() != nullptr; }));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, kPromptMs);
        ASSERT_TRUE (settle (processor));
        // The pool describes the small folder, so the abandoned tree scan did not overwrite it
        // afterwards.
        EXPECT_EQ (processor.library().source (0).pool.folder, temp.file ("small"));
        EXPECT_EQ (processor.library().source (0).pool.files.size(), 2);
    }

    // This processor is never prepared, and it scans the tree in slot 1.
    auto processor = std::make_unique<VokraProcessor>();
    processor->library().beginScan (1, drive, {}, true);
    juce::Thread::sleep (100);
    // After 100 ms the scan is still running, so the reset below has to stop a scan that is under
    // way.
    ASSERT_TRUE (processor->library().scanProgress (1).scanning.load());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    // Destroying the processor has to return within kPromptMs, even with the scan still running.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, kPromptMs);
    vokra_test::runMessagesUntil ([] { return true; }); // late callbacks find no processor
}

// A host automating the sample type does so on its audio thread; the pools and the new picks
// still follow, on the message thread.
TEST (Loading, HostAutomationOfTheSampleTypeReachesTheMessageThread)
{
    TempFolder temp;
    for (const char* name : { "hits/Kick A.wav", "hits/Snare B.wav" })
        ASSERT_TRUE (
            writeAudioFile (temp.file (name), 48000.0, 2400, 1, vokra_test::sine (80.0, 48000.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, "global_tag", static_cast<float> (tags::TagChoice::kick));
    processor.library().beginScan (0, temp.file ("hits"), {}, true);
    ASSERT_TRUE (settle (processor));
    ASSERT_TRUE (processor.library().slotState (0).file.contains ("Kick A"));

    // The tag is set from a thread other than the message thread, which is then joined before
    // messages are run.
    std::thread audio (
        [&processor]
        {
            vokra_test::setParameter (processor, "global_tag",
                                      static_cast<float> (tags::TagChoice::snare));
        });
    audio.join();
    // Runs messages until slot 0 plays the snare, showing that the change reached the message
    // thread, which filtered the pool again and picked a new file.
    EXPECT_TRUE (vokra_test::runMessagesUntil (
        [&processor] { return processor.library().slotState (0).file.contains ("Snare B"); }));
    ASSERT_TRUE (settle (processor));
    ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);
    EXPECT_TRUE (processor.layers().slot (0).getSample()->path.contains ("Snare B"));
}

} // namespace
} // namespace cv::vokra
