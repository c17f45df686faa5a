#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

using vokra_test::settle;
using vokra_test::TempFolder;
using vokra_test::writeAudioFile;

SampleBuffer::Ptr loadAndWait (VokraProcessor& processor, int slot, const juce::File& file, bool requirePitch = false)
{
    processor.enqueueLoad (slot, file, requirePitch);
    EXPECT_TRUE (settle (processor));
    return processor.slots[static_cast<size_t> (slot)].getSample();
}

TEST (Loading, DecodesResamplesAndCachesPerRate)
{
    TempFolder temp;
    const auto file = temp.file ("Kick_01.wav");
    ASSERT_TRUE (writeAudioFile (file, 44100.0, 44100, 2, vokra_test::sine (100.0, 44100.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto first = loadAndWait (processor, 0, file);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNumFrames(), 48000); // ceil (44100 x 48000 / 44100)
    EXPECT_EQ (first->buffer.getNumChannels(), 2);
    EXPECT_EQ (processor.sampleCache.size(), 1);

    // The same file again is served from the cache: the very same decoded buffer.
    EXPECT_EQ (loadAndWait (processor, 1, file).get(), first.get());

    // A new engine rate empties the cache; preparing again at that rate keeps it.
    processor.prepareToPlay (44100.5, 256);
    EXPECT_EQ (processor.sampleCache.size(), 0);
    const auto unresampled = loadAndWait (processor, 0, file);
    EXPECT_EQ (unresampled->getNumFrames(), 44100); // less than 1 Hz apart: not resampled
    processor.prepareToPlay (44100.5, 512);
    EXPECT_EQ (processor.sampleCache.size(), 1);
}

TEST (Loading, KeepsTheFirstTwoChannelsAndEmptiesTheSlotForWhatCannotBeDecoded)
{
    TempFolder temp;
    const auto surround = temp.file ("surround.wav");
    const auto mono = temp.file ("mono.aiff");
    const auto flac = temp.file ("eight_bit.flac");
    ASSERT_TRUE (writeAudioFile (surround, 48000.0, 4800, 6, [] (int channel, int) { return 0.1f * static_cast<float> (channel + 1); }));
    ASSERT_TRUE (writeAudioFile (mono, 48000.0, 4800, 1, vokra_test::sine (200.0, 48000.0)));
    ASSERT_TRUE (writeAudioFile (flac, 48000.0, 4800, 2, vokra_test::sine (200.0, 48000.0), 16));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    const auto six = loadAndWait (processor, 0, surround);
    ASSERT_NE (six, nullptr);
    EXPECT_EQ (six->buffer.getNumChannels(), 2);
    EXPECT_NEAR (six->buffer.getSample (1, 100), 0.2f, 1.0e-3f);
    EXPECT_EQ (loadAndWait (processor, 1, mono)->buffer.getNumChannels(), 1);
    EXPECT_EQ (loadAndWait (processor, 2, flac)->getNumFrames(), 4800);

    // Integer and float files alike arrive as floats at full level.
    for (const int bits : { 8, 32 })
    {
        const auto file = temp.file ("depth_" + juce::String (bits) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, 48000.0, 4800, 1, [] (int, int) { return 0.5f; }, bits));
        const auto sample = loadAndWait (processor, 3, file);
        ASSERT_NE (sample, nullptr) << bits;
        EXPECT_NEAR (sample->buffer.getSample (0, 100), 0.5f, 0.01f) << bits;
    }

    temp.file ("text.wav").replaceWithText ("this is not audio");
    temp.file ("empty.wav").create();
    juce::MemoryBlock truncated;
    surround.loadFileAsData (truncated);
    temp.file ("truncated.wav").replaceWithData (truncated.getData(), 60);
    temp.file ("folder.wav").createDirectory();

    for (const char* name : { "text.wav", "empty.wav", "truncated.wav", "folder.wav", "missing.wav" })
    {
        ASSERT_NE (loadAndWait (processor, 0, surround), nullptr);
        EXPECT_EQ (loadAndWait (processor, 0, temp.file (name)), nullptr) << name;
    }
}

TEST (Loading, ScanOfAFolderPicksAFileAndAnEmptyFolderEmptiesTheSlot)
{
    TempFolder temp;
    for (const char* name : { "kicks/Kick 1.wav", "kicks/sub/BD_2.wav", "kicks/Snare_3.wav" })
        ASSERT_TRUE (writeAudioFile (temp.file (name), 48000.0, 2400, 1, vokra_test::sine (80.0, 48000.0)));
    temp.file ("nothing").createDirectory();

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.beginScan (0, temp.file ("kicks"), {}, true);
    EXPECT_TRUE (processor.scanStatus[0].scanning.load());
    ASSERT_TRUE (settle (processor));

    EXPECT_FALSE (processor.scanStatus[0].scanning.load());
    EXPECT_EQ (processor.slots[0].samplePool.filtered.size(), 2); // the snare does not pass as a kick
    const auto picked = processor.slotStates[0].file;
    EXPECT_TRUE (picked.contains ("Kick 1") || picked.contains ("BD_2")) << picked;
    ASSERT_NE (processor.slots[0].getSample(), nullptr);
    EXPECT_EQ (processor.slots[0].getSample()->path, picked);

    // A dropped file that the filter rejects still plays, at position -1.
    processor.beginScan (0, temp.file ("kicks"), temp.file ("kicks/Snare_3.wav"), false);
    ASSERT_TRUE (settle (processor));
    EXPECT_EQ (processor.slots[0].samplePool.index, -1);
    EXPECT_EQ (processor.slots[0].getSample()->path, temp.file ("kicks/Snare_3.wav").getFullPathName());

    processor.beginScan (0, temp.file ("nothing"), {}, true);
    ASSERT_TRUE (settle (processor));
    EXPECT_TRUE (processor.slotStates[0].file.isEmpty());
    EXPECT_EQ (processor.slots[0].getSample(), nullptr);
}

TEST (Loading, PitchlessMelodicFilesAreRetriedThenTheSlotIsEmptied)
{
    TempFolder temp;
    juce::Random noise (7);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (writeAudioFile (temp.file ("synth_texture_" + juce::String (i) + ".wav"), 48000.0, 9600, 1,
                                     [&] (int, int) { return noise.nextFloat() * 2.0f - 1.0f; }));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, "global_tag", 11.0f); // Instrument
    ASSERT_TRUE (settle (processor));
    processor.beginScan (0, temp.path(), {}, true);
    ASSERT_TRUE (settle (processor));

    EXPECT_EQ (processor.slots[0].samplePool.filtered.size(), 3);
    EXPECT_EQ (processor.slots[0].getSample(), nullptr);
    EXPECT_TRUE (processor.slotStates[0].file.isEmpty());
    EXPECT_EQ (processor.loadFailures[0], 0);

    // A restored session asks for no pitch: the same file is installed as it is.
    const auto installed = loadAndWait (processor, 0, temp.file ("synth_texture_1.wav"), false);
    ASSERT_NE (installed, nullptr);
    EXPECT_FALSE (installed->hasPitch);
}

TEST (Loading, MelodicSamplesAreTunedToCAndNeverCached)
{
    TempFolder temp;
    const auto file = temp.file ("808_long.wav");
    ASSERT_TRUE (writeAudioFile (file, 48000.0, 48000, 1, vokra_test::decayingSine (43.65, 48000.0)));

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    vokra_test::setParameter (processor, "global_tag", 9.0f); // 808
    ASSERT_TRUE (settle (processor));                          // the tag's own reaction runs first
    const auto sample = loadAndWait (processor, 0, file, true);
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->hasPitch);
    EXPECT_NEAR (sample->semitonesToC, -5.0, 0.1); // a detected F moves down five semitones to C
    EXPECT_EQ (processor.sampleCache.size(), 0);
}

TEST (SampleCacheTest, EvictsLeastRecentlyUsedDownToItsBound)
{
    const auto sampleOf = [] (int frames)
    { return SampleBuffer::Ptr (new SampleBuffer (juce::AudioBuffer<float> (1, frames), 48000.0, "x")); };

    SampleCache cache (4000); // bytes: room for two 400-frame samples and a half
    cache.insert ("a@48000", sampleOf (400));
    cache.insert ("b@48000", sampleOf (400));
    EXPECT_NE (cache.find ("a@48000"), nullptr); // a is now the most recent
    cache.insert ("c@48000", sampleOf (400));
    EXPECT_EQ (cache.find ("b@48000"), nullptr);
    EXPECT_NE (cache.find ("a@48000"), nullptr);
    EXPECT_NE (cache.find ("c@48000"), nullptr);
    EXPECT_LE (cache.getBytesUsed(), 4000u);

    cache.insert ("huge@48000", sampleOf (2000)); // larger than the whole cache
    EXPECT_EQ (cache.size(), 0);
    EXPECT_EQ (cache.getBytesUsed(), 0u);

    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 44100.0), "/a/b.wav@44100");
    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 96000.0), "/a/b.wav@96000");
    EXPECT_EQ (SampleCache::keyFor ("/a/b.wav", 44100.5), "/a/b.wav@44100.5");
}

TEST (Loading, DestroyingTheProcessorWhileLoadsRunIsClean)
{
    TempFolder temp;
    const auto file = temp.file ("Kick_long.wav");
    ASSERT_TRUE (writeAudioFile (file, 44100.0, 441000, 2, vokra_test::sine (60.0, 44100.0)));

    for (int round = 0; round < 5; ++round)
    {
        auto processor = std::make_unique<VokraProcessor>();
        processor->prepareToPlay (96000.0, 256);
        for (int i = 0; i < 8; ++i)
            processor->enqueueLoad (i % 4, file, true);
        processor->beginScan (1, temp.path(), {}, true);
        juce::Thread::sleep (round * 3);
        processor.reset();
        vokra_test::runMessagesUntil ([] { return true; }); // late callbacks find no processor
    }
}

} // namespace
} // namespace cv::vokra
