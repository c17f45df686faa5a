// The slot library on its own: four live slots and a sample type, with no processor around it.
#include "engine/ParameterIds.h"
#include "library/SlotLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using cv::vokra::SlotLibrary;
using vokra_test::TempFolder;

constexpr double kRate = 44100.0;

// The slots and sampleType are declared before library, so they are built before library takes
// their addresses; sampleType holds the kick choice as a float.
struct LiveSlots
{
    std::array<cv::vokra::Slot, cv::vokra::kNumSlots> slots;
    std::atomic<float> sampleType { static_cast<float> (cv::vokra::tags::TagChoice::kick) };
    SlotLibrary library { { &slots[0], &slots[1], &slots[2], &slots[3] }, sampleType };

    bool settle()
    {
        // Counts consecutive polls with no background work, so a short gap between two jobs does
        // not end the wait.
        int quiet = 0;
        return vokra_test::runMessagesUntil (
            [this, &quiet]
            {
                quiet = library.hasBackgroundWork() ? 0 : quiet + 1;
                return quiet >= 3;
            });
    }
};

TEST (SlotLibrary, AFolderSharedBySlotsIsScannedOnceForAllOfThem)
{
    TempFolder temp;
    // Slots 0, 1 and 3 share "kicks"; slot 2 uses "kicks2".
    const auto kicks = temp.file ("kicks"), snares = temp.file ("kicks2"); // one character apart
    for (const auto* name : { "Kick_A.wav", "Kick_B.wav" })
        ASSERT_TRUE (vokra_test::writeAudioFile (kicks.getChildFile (name), kRate, 4410, 1,
                                                 vokra_test::sine (60.0, kRate)));
    ASSERT_TRUE (vokra_test::writeAudioFile (snares.getChildFile ("Kick_C.wav"), kRate, 4410, 1,
                                             vokra_test::sine (200.0, kRate)));
    // A zero-byte file that each kicks slot should list as unusable.
    ASSERT_TRUE (kicks.getChildFile ("Kick_empty.wav").replaceWithText (""));

    LiveSlots live;
    live.library.scanFolders ({ kicks, kicks, snares, kicks });
    ASSERT_TRUE (live.settle());

    for (const int slot : { 0, 1, 3 })
    {
        SCOPED_TRACE (slot);
        // Two files, because the empty one is left out of the pool.
        EXPECT_EQ (live.library.source (slot).pool.files.size(), 2);
        EXPECT_EQ (live.library.slotState (slot).folder, kicks.getFullPathName());
        ASSERT_EQ (live.library.unusableFiles (slot).size(), 1u);
        EXPECT_EQ (live.library.unusableFiles (slot)[0].file.getFileName(), "Kick_empty.wav");
    }
    // Kick_C passes the kick sample type, so slot 2 has one file to roll.
    EXPECT_EQ (live.library.source (2).pool.filtered.size(), 1);
    EXPECT_TRUE (live.library.unusableFiles (2).empty());

    // A roll loads into the live slot it was given, and only there.
    ASSERT_TRUE (live.library.rollSample (2));
    ASSERT_TRUE (live.settle());
    ASSERT_NE (live.slots[2].getSample(), nullptr);
    EXPECT_EQ (live.slots[2].getSample()->path,
               snares.getChildFile ("Kick_C.wav").getFullPathName());
    // Slot 0 shares no folder with slot 2 and stays empty.
    EXPECT_EQ (live.slots[0].getSample(), nullptr);
}

} // namespace
