/*
 * Checks that restoring a session brings back the slot bands, the export crop, the custom tag and
 * the slot files, and that a restore made on a host thread ends in the same state. The helpers
 * wrap hand-written XML in the binary form that setStateInformation reads, so a test can restore
 * states no processor ever saved, including damaged ones. Results are read back through the
 * library, the session and the layers. Tests that load files call prepareToPlay first, then wait
 * with settle before they look at any loaded sample.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace cv::vokra
{
namespace
{

// Wraps XML text in the envelope that copyXmlToBinary writes, which is the form
// getStateInformation produces. The text must parse; the jassert checks this only in debug builds.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

void restore (VokraProcessor& processor, const juce::MemoryBlock& blob)
{
    // The size is narrowed to int because setStateInformation takes an int length.
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

std::array<int, 4> bandsOf (VokraProcessor& processor)
{
    // Reads each slot's atomic band in slot order, so one expectation can compare all four bands
    // as an array.
    return { processor.library().slotState (0).band.load(),
             processor.library().slotState (1).band.load(),
             processor.library().slotState (2).band.load(),
             processor.library().slotState (3).band.load() };
}

TEST (SessionState, BandsAreClampedAndTheFourthSlotIsAlwaysUnfiltered)
{
    struct Case
    {
        const char* slots;
        std::array<int, 4> bands;
    };
    // Untouched slots keep a fresh processor's bands 0, 1, 2, 3, as the last row shows. In row
    // two, 7 is clamped to 3 and -2 to 0. In row one, slot 3 stays at 3 although the state asks
    // for 0. In row three, index 5 changes nothing, while the element named Other with index 1
    // still moves slot 1 to band 2.
    const Case cases[] {
        { "<Slot index=\"2\" band=\"3\"/><Slot index=\"3\" band=\"0\"/>", { 0, 1, 3, 3 } },
        { "<Slot index=\"0\" band=\"7\"/><Slot index=\"1\" band=\"-2\"/>", { 3, 0, 2, 3 } },
        { "<Slot index=\"5\" band=\"0\"/><Other index=\"1\" band=\"2\"/>", { 0, 2, 2, 3 } },
        { "<Slot index=\"0\"/>", { 0, 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no case sees bands left by another.
        VokraProcessor processor;
        restore (processor, blobFromXml (juce::String ("<VokraState><Slots>") + c.slots +
                                         "</Slots></VokraState>"));
        EXPECT_EQ (bandsOf (processor), c.bands) << c.slots;
    }
}

// The crop left in the window comes back with the session; an older state has none and a
// damaged one is held within the crop's range.
TEST (SessionState, TheCropComesBackWithTheSession)
{
    // A full round trip: save one processor, then restore that blob into a second processor.
    VokraProcessor saved;
    saved.session().setExportCrop (0.05f);
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);
    VokraProcessor restored;
    restore (restored, blob);
    EXPECT_FLOAT_EQ (restored.session().exportCrop(), 0.05f);

    const struct
    {
        const char* crop;
        float expected;
    } cases[] = { { nullptr, 0.13f }, { "0.5", 0.5f }, { "7", 1.0f }, { "-1", 0.05f } };
    for (const auto& c : cases)
    {
        VokraProcessor processor;
        processor.session().setExportCrop (0.3f);
        // The null case leaves out the attribute entirely, so the element carries no crop at all.
        const juce::String attribute =
            c.crop != nullptr ? " crop=\"" + juce::String (c.crop) + "\"" : "";
        restore (processor, blobFromXml ("<VokraState" + attribute + "/>"));
        EXPECT_FLOAT_EQ (processor.session().exportCrop(), c.expected)
            << (c.crop != nullptr ? c.crop : "none");
    }
}

TEST (SessionState, AStateWithoutSlotsKeepsTheSlotRecords)
{
    VokraProcessor processor;
    // Slot 1's band is moved away from its default of 1. A state with no Slots child must leave it
    // there, while a top-level attribute such as customTag is still applied.
    processor.library().setSlotBand (1, 0);
    processor.session().setCustomTag ("before");
    restore (processor, blobFromXml ("<VokraState customTag=\"after\"/>"));
    EXPECT_EQ (processor.library().slotState (1).band.load(), 0);
    EXPECT_EQ (processor.session().customTag(), "after");
}

TEST (SessionState, RestoredSlotsReloadTheirFilesOrFallSilent)
{
    vokra_test::TempFolder temp;
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("kicks/Kick_A.wav"), 48000.0, 4800, 1,
                                             vokra_test::sine (60.0, 48000.0)));
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("kicks/Snare_B.wav"), 48000.0, 4800));
    const auto kicks = temp.file ("kicks").getFullPathName();

    juce::XmlElement root ("VokraState");
    auto* slots = root.createNewChildElement ("Slots");
    // Only slot 0's record should survive. The other three must come back with an empty file and
    // no sample.
    const std::pair<juce::String, juce::String> records[] {
        { kicks, temp.file ("kicks/Kick_A.wav").getFullPathName() }, // plays
        { kicks,
          temp.file ("kicks/Snare_B.wav").getFullPathName() },     // the filter no longer admits it
        { kicks, temp.file ("kicks/Gone.wav").getFullPathName() }, // no longer exists
        { temp.file ("nowhere").getFullPathName(), "relative/path.wav" }, // folder gone, bad path
    };
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = slots->createNewChildElement ("Slot");
        slot->setAttribute ("index", i);
        slot->setAttribute ("folder", records[i].first);
        slot->setAttribute ("file", records[i].second);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);

    VokraProcessor processor;
    // The processor is prepared before the restore; settle must then report success before any
    // slot is read.
    processor.prepareToPlay (48000.0, 256);
    restore (processor, blob);
    ASSERT_TRUE (vokra_test::settle (processor));

    EXPECT_EQ (processor.library().slotState (0).file, records[0].second);
    ASSERT_NE (processor.layers().slot (0).getSample(), nullptr);
    // A refused record is cleared from the slot's file name as well as from its playing sample.
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_TRUE (processor.library().slotState (i).file.isEmpty()) << i;
        EXPECT_EQ (processor.layers().slot (static_cast<size_t> (i)).getSample(), nullptr) << i;
    }
}

TEST (SessionState, RestoringFromAHostThreadIsHandedToTheMessageThread)
{
    vokra_test::TempFolder temp;
    ASSERT_TRUE (vokra_test::writeAudioFile (temp.file ("Kick_A.wav"), 48000.0, 4800, 1,
                                             vokra_test::sine (60.0, 48000.0)));

    // The source sets every kind of state the restore must carry: folder, file, band, tag and a
    // parameter.
    VokraProcessor source;
    source.library().setSlotFolder (0, temp.path().getFullPathName());
    source.library().setSlotFile (0, temp.file ("Kick_A.wav").getFullPathName());
    source.library().setSlotBand (0, 2);
    source.session().setCustomTag ("from the host");
    vokra_test::setParameter (source, "slot1_vol", 0.4f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    VokraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // The restore runs on its own thread and is joined, so it returns before the message thread
    // has handled anything.
    std::thread host ([&] { restore (processor, blob); });
    host.join();

    // Parameters are restored at once; a save before the message thread caught up gives back
    // exactly what the host restored.
    EXPECT_NEAR (vokra_test::rawValue (processor, "slot1_vol"), 0.4f, 1.0e-4f);
    juce::MemoryBlock early;
    processor.getStateInformation (early);
    const auto earlyXml = juce::AudioProcessor::getXmlFromBinary (
        early.getData(), static_cast<int> (early.getSize()));
    ASSERT_NE (earlyXml, nullptr);
    EXPECT_EQ (earlyXml->getStringAttribute ("customTag"), "from the host");
    // The first child of Slots is taken to be slot 0's record.
    EXPECT_EQ (earlyXml->getChildByName ("Slots")->getChildElement (0)->getStringAttribute ("file"),
               temp.file ("Kick_A.wav").getFullPathName());

    // After settling, the session, the band, the file and the loaded sample all match the source.
    ASSERT_TRUE (vokra_test::settle (processor));
    EXPECT_EQ (processor.session().customTag(), "from the host");
    EXPECT_EQ (processor.library().slotState (0).band.load(), 2);
    EXPECT_EQ (processor.library().slotState (0).file, temp.file ("Kick_A.wav").getFullPathName());
    EXPECT_NE (processor.layers().slot (0).getSample(), nullptr);
}

} // namespace
} // namespace cv::vokra
