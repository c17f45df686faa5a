/*
 * Drives single slot cards of the sampler editor against a real VokraProcessor. The tests check
 * exact child bounds at the editor's card size and at tiny sizes, and the title, role, counter and
 * hint texts. They also check how drops, the chooser, the context menu, the dice and the lock
 * change the slot. Samples are short sine files written into a temporary folder. A drop or a
 * choice sets the slot's folder and file in the processor's library, and a scan fills the slot's
 * pool. settle waits for that work before pool, slot state and loaded sample are compared.
 */
#include "editor/EditorTestSupport.h"
#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace vokra_test
{
namespace
{

using cv::vokra::BouncingDiceButton;
using cv::vokra::SlotPanel;
using cv::vokra::VokraProcessor;

// The bounds below are measured at 334 by 478; 20 px margins on each side leave 294 for the knob
// rows.
constexpr int kCardWidth = 334;
constexpr int kCardHeight = 478;

// A short tone; its name decides which sample types it belongs to.
juce::File writeSample (const TempFolder& temp, const juce::String& relativePath)
{
    const auto file = temp.file (relativePath);
    // 2400 frames at 48000 Hz, mono, give 50 ms of a 110 Hz sine.
    EXPECT_TRUE (writeAudioFile (file, 48000.0, 2400, 1, sine (110.0, 48000.0)));
    return file;
}

// A processor, one slot card at the editor's size, and a temporary folder of samples.
struct CardFixture
{
    // panel is built from processor in the initialiser list. This relies on the members being
    // declared temp, processor, panel, so the processor exists first and outlives the panel.
    explicit CardFixture (int slot = 0) : panel (processor, slot)
    {
        panel.setSize (kCardWidth, kCardHeight);
    }

    void drop (const juce::StringArray& paths)
    {
        // The point (10, 10) lies inside the card. settle then waits for the scan and load the
        // drop started, and the check fails if they do not finish.
        panel.filesDropped (paths, 10, 10);
        EXPECT_TRUE (settle (processor));
    }

    // Always slot 0's source, whatever slot the fixture was built for; every test that reads it
    // builds its fixture for slot 0.
    cv::vokra::SamplePool& pool() { return processor.library().source (0).pool; }

    TempFolder temp;
    VokraProcessor processor;
    SlotPanel panel;
};

TEST (SlotPanel, EditorSizedCardPlacesKnobRowsAndBandpassEditor)
{
    // Knob rows step by 41 (33 high plus 8), so BIT, the sixth knob, is at 166 + 5 × 41 = 371.
    // Slot 3's card also holds a bandpass editor, so its BIT row shrinks from 33 to 25 high and
    // the editor starts 10 px lower: 371 + 25 + 10 = 406.
    const struct
    {
        int slot;
        const char* part;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 0, "lock", { 290, 32, 26, 26 } }, { 0, "dice", { 285, 77, 24, 28 } },
        { 0, "mute", { 20, 124, 64, 26 } }, { 0, "solo", { 92, 124, 64, 26 } },
        { 0, "VOL", { 20, 166, 294, 33 } }, { 0, "TUN", { 20, 207, 294, 33 } },
        { 0, "BIT", { 20, 371, 294, 33 } }, { 3, "VOL", { 20, 166, 294, 33 } },
        { 3, "BIT", { 20, 371, 294, 25 } }, { 3, "bandpass", { 20, 406, 294, 54 } },
    };
    for (const auto& c : cases)
    {
        VokraProcessor processor;
        SlotPanel panel (processor, c.slot);
        panel.setSize (kCardWidth, kCardHeight);

        const juce::String part (c.part);
        juce::Component* component = nullptr;
        // Fixed controls are reached by accessor. Any other part name is a knob caption, and the
        // last knob with that caption is kept.
        if (part == "lock")
            component = &panel.getLockButton();
        else if (part == "dice")
            component = &panel.getDiceButton();
        else if (part == "mute")
            component = &panel.getMuteChip();
        else if (part == "solo")
            component = &panel.getSoloChip();
        else if (part == "bandpass")
            component = panel.getBandpassView();
        else
            for (auto* knob : panel.getKnobs())
                if (knob->getCaption().getText() == part)
                    component = knob;

        ASSERT_NE (component, nullptr) << c.part;
        EXPECT_EQ (component->getBounds(), c.bounds) << "slot " << c.slot << " " << c.part;
    }
}

TEST (SlotPanel, KnobsComeInTheirOrderBoundToTheSlot)
{
    VokraProcessor processor;
    // For slot 2 the captions come in a fixed order and the parameter ids carry the slot number;
    // no bandpass view exists for this slot.
    SlotPanel panel (processor, 2);
    const char* expected[][2] = { { "VOL", "slot2_vol" },   { "TUN", "slot2_tune" },
                                  { "DLY", "slot2_dly" },   { "ATK", "slot2_atk" },
                                  { "DCY", "slot2_decay" }, { "BIT", "slot2_bits" } };
    ASSERT_EQ (panel.getKnobs().size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (panel.getKnobs()[i]->getCaption().getText(), expected[i][0]);
        EXPECT_EQ (panel.getKnobs()[i]->getParamId(), expected[i][1]);
    }
    EXPECT_EQ (panel.getBandpassView(), nullptr);
}

TEST (SlotPanel, NarrowCardShrinksEverythingWithoutErrors)
{
    // A narrow, a short and an empty card. Layout and painting must cope without negative sizes.
    for (const auto size :
         { juce::Point<int> (60, 478), juce::Point<int> (60, 40), juce::Point<int> (0, 0) })
    {
        CardFixture card (3);
        card.panel.setSize (size.x, size.y);
        // Painting runs with a folder set that holds no samples.
        card.processor.library().setSlotFolder (3, card.temp.path().getFullPathName());
        EXPECT_TRUE (paintOf (card.panel).isValid());

        for (auto* knob : card.panel.getKnobs())
            EXPECT_LE (knob->getWidth(), juce::jmax (size.x - 40, 0));
        // The solo chip gets what remains after the margins, the 64 px mute chip and the 8 px gap.
        // At width 60 that is 60 − 112, so it must be 0.
        EXPECT_LE (card.panel.getSoloChip().getWidth(), juce::jmax (size.x - 40 - 64 - 8, 0));
        EXPECT_GE (card.panel.getDiceButton().getWidth(), 0);
        EXPECT_TRUE (card.panel.tooltipAt ({ 30, 90 }).isEmpty()); // no file-name area to point at
    }
}

TEST (SlotPanel, TitleAndRoleFollowTheSampleTypeAndTheBand)
{
    const struct
    {
        // tag is the global_tag value that picks the sample type, slot and band go to the library,
        // and title and role are the texts expected.
        float tag;
        int slot, band;
        const char* title;
        const char* role;
    } cases[] = {
        { 1, 0, 0, "KICK 1", "SUB" },       { 5, 1, 1, "CYMBAL 2", "RING" },
        { 10, 2, 2, "SHAKER 3", "SIZZLE" }, { 0, 0, 3, "SNARE 1", "OTHER" },
        { 7, 1, 7, "FX 2", "OTHER" }, // a band out of range is taken as the last one
        { 11, 3, 3, "OTHER", "" },          { 12, 2, 0, "INSTRUMENT BASS 3", "LOW" },
    };
    // The title joins the type name with the slot number plus one, so tag 5 on slot 1 gives
    // "CYMBAL 2". Tag 11 gives a bare "OTHER" with an empty role.
    for (const auto& c : cases)
    {
        VokraProcessor processor;
        setParameter (processor, "global_tag", c.tag);
        processor.library().setSlotBand (c.slot, c.band);
        SlotPanel panel (processor, c.slot);
        EXPECT_EQ (panel.titleText(), c.title) << c.tag;
        EXPECT_EQ (panel.roleText(), c.role) << c.tag;
    }
}

TEST (SlotPanel, CounterTellsNoFileNoMatchOrThePosition)
{
    CardFixture card;
    EXPECT_EQ (card.panel.counterText(), "NO FILE");
    // A folder path that does not exist still counts as no file.
    card.processor.library().setSlotFolder (0, card.temp.file ("gone").getFullPathName());
    EXPECT_EQ (card.panel.counterText(), "NO FILE");

    // Kick is the starting sample type; a folder of snares has nothing for it.
    writeSample (card.temp, "snares/snare_01.wav");
    card.drop ({ card.temp.file ("snares").getFullPathName() });
    EXPECT_EQ (card.panel.counterText(), "NO MATCH");
    // With no match the sample box falls back to the drop prompt.
    EXPECT_EQ (card.panel.sampleText(), "DROP SAMPLE / FOLDER");

    for (const auto* name : { "kicks/kick_01.wav", "kicks/kick_02.wav", "kicks/kick_03.wav" })
        writeSample (card.temp, name);
    card.drop ({ card.temp.file ("kicks").getFullPathName() });
    // The pick inside the folder is not fixed, so the counter is checked against whatever index
    // the pool holds; index 1 reads "2/3".
    ASSERT_TRUE (juce::isPositiveAndBelow (card.pool().index, 3));
    EXPECT_EQ (card.panel.counterText(), juce::String (card.pool().index + 1) + "/3");
    EXPECT_EQ (card.panel.sampleText(),
               card.pool().filtered[card.pool().index].getFileName().toUpperCase());

    // While scanning the title stays and the counter gives way to the progress.
    cv::vokra::ProcessorProbe::scanStatus (card.processor, 0).scanning = true;
    EXPECT_TRUE (card.panel.counterText().isEmpty());
    EXPECT_EQ (card.panel.titleText(), "KICK 1");
    cv::vokra::ProcessorProbe::scanStatus (card.processor, 0).scanning = false;
}

// Under whole words a slot with fewer than three files says what another level would give; one
// click switches to it, and the slots fill from the new pools.
TEST (SlotPanel, FewFilesUnderWholeWordsOfferTheLevelThatGivesMore)
{
    CardFixture card;
    card.processor.userSettings().persistent = false;
    for (const auto* name : { "kit/Kick.wav", "kit/kick01.wav", "kit/BD2.wav", "kit/take 7.wav" })
        writeSample (card.temp, name);
    // One of these four files is accepted under whole words: the hint offers +2, and the switch
    // leaves 3 filtered.
    card.drop ({ card.temp.file ("kit").getFullPathName() });
    // followState brings the card's hint text and level button up to date with the processor
    // before they are read.
    card.panel.followState();
    EXPECT_EQ (card.panel.levelHintText(), "+2 WITH ANY NAME FORM");
    EXPECT_TRUE (card.panel.getLevelButton().isVisible());

    // The level switch rescans through the message loop, so messages run until the pool holds 3.
    card.panel.getLevelButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&card] { return card.pool().filtered.size() == 3; }));
    EXPECT_EQ (card.processor.userSettings().matching, cv::vokra::tags::Matching::names);
    card.panel.followState();
    EXPECT_TRUE (card.panel.levelHintText().isEmpty());
    EXPECT_FALSE (card.panel.getLevelButton().isVisible());

    // Names that say nothing can only be read by their sound.
    CardFixture nameless;
    nameless.processor.userSettings().persistent = false;
    writeSample (nameless.temp, "kit/take 1.wav");
    nameless.drop ({ nameless.temp.file ("kit").getFullPathName() });
    nameless.panel.followState();
    EXPECT_EQ (nameless.panel.levelHintText(), "1 UNNAMED: TRY SOUND");
}

TEST (SlotPanel, ScanningDotsCycleEvery350Milliseconds)
{
    const struct
    {
        juce::uint32 ms;
        const char* text;
    } cases[] = { { 0, "ADDING SAMPLES." },
                  { 349, "ADDING SAMPLES." },
                  { 350, "ADDING SAMPLES.." },
                  { 700, "ADDING SAMPLES..." },
                  { 1050, "ADDING SAMPLES." } };
    // The dot count is 1 + (ms / 350) mod 3. So 349 still gives one dot, 350 two, 700 three, and
    // 1050 wraps back to one.
    for (const auto& c : cases)
        EXPECT_EQ (SlotPanel::scanningText (c.ms), c.text) << c.ms;
}

TEST (SlotPanel, DroppedFolderIsScannedAndASamplePicked)
{
    CardFixture card;
    // One file sits in a subfolder and one is AIFF. All three must count, so the scan goes into
    // subfolders and takes both formats.
    for (const auto* name : { "kicks/kick_a.wav", "kicks/sub/kick_b.wav", "kicks/kick_c.aif" })
        writeSample (card.temp, name);
    const auto folder = card.temp.file ("kicks");

    card.panel.filesDropped ({ folder.getFullPathName() }, 5, 5);
    // Right after the drop the folder is recorded but no file yet; the pick only happens once the
    // scan has ended.
    EXPECT_EQ (card.processor.library().slotState (0).folder, folder.getFullPathName());
    EXPECT_TRUE (card.processor.library().slotState (0).file.isEmpty());
    ASSERT_TRUE (settle (card.processor));

    ASSERT_EQ (card.pool().filtered.size(), 3);
    ASSERT_TRUE (juce::isPositiveAndBelow (card.pool().index, 3));
    const auto picked = card.pool().filtered[card.pool().index].getFullPathName();
    EXPECT_EQ (card.processor.library().slotState (0).file, picked);
    // The pick is written to slot state and loaded into the slot's layer under the same path.
    const auto sample = card.processor.layers().slot (0).getSample();
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->path, picked);
}

TEST (SlotPanel, DroppedFileIsSelectedInItsFolderEvenWhenTheFilterRejectsIt)
{
    CardFixture card;
    const auto kick = writeSample (card.temp, "mixed/kick_a.wav");
    writeSample (card.temp, "mixed/kick_b.wav");
    const auto snare = writeSample (card.temp, "mixed/snare_x.wav");
    // A kick in another folder, used to show that a second dropped entry is ignored.
    const auto other = writeSample (card.temp, "elsewhere/kick_z.wav");

    const struct
    {
        juce::StringArray dropped;
        juce::File selected;
        int position;
        const char* counter;
    } cases[] = {
        { { snare.getFullPathName() }, snare, -1, "-/2" }, // not a kick: selected all the same
        { { kick.getFullPathName(), other.getParentDirectory().getFullPathName() },
          kick,
          0,
          "1/2" }, // only the first entry counts
    };
    for (const auto& c : cases)
    {
        // The same card takes both drops in turn, and each replaces the slot's folder, file and
        // pool.
        card.drop (c.dropped);
        EXPECT_EQ (card.processor.library().slotState (0).folder,
                   c.selected.getParentDirectory().getFullPathName());
        EXPECT_EQ (card.processor.library().slotState (0).file, c.selected.getFullPathName());
        // Both kicks in "mixed" pass the filter, and the snare never joins the filtered list.
        EXPECT_EQ (card.pool().filtered.size(), 2);
        EXPECT_EQ (card.pool().index, c.position);
        // The card names the file it plays, listed or not, and never a place it does not have.
        EXPECT_EQ (card.panel.counterText(), c.counter);
        EXPECT_EQ (card.panel.sampleText(), c.selected.getFileName().toUpperCase());
        const auto sample = card.processor.layers().slot (0).getSample();
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->path, c.selected.getFullPathName());
    }
}

// A click on the sample box browses; nothing else on the card does.
TEST (SlotPanel, AClickOnTheSampleBoxOpensTheChooserForAFolderOrAFile)
{
    CardFixture card;
    juce::Array<int> launched;
    // launchChooser is replaced so no real file dialog opens; the flags it gets are recorded.
    card.panel.launchChooser = [&] (int flags) { launched.add (flags); };

    // Four presses land at the box centre, just inside its corner, near the card's top edge, and 4
    // px below the box. Only the first two are in the box, so two launches are expected.
    const auto box = card.panel.sampleBoxArea().toFloat();
    for (const auto where : { box.getCentre(), box.getTopLeft().translated (1.0f, 1.0f),
                              juce::Point<float> (box.getCentreX(), 2.0f),
                              juce::Point<float> (box.getCentreX(), box.getBottom() + 4.0f) })
    {
        const auto event =
            mouseEvent (card.panel, juce::ModifierKeys::leftButtonModifier, where, where);
        card.panel.mouseDown (event);
        // A press and release at the same point.
        card.panel.mouseUp (event.withNewPosition (where));
    }
    EXPECT_EQ (launched, juce::Array<int> (
                             { SlotPanel::kChooseFolderOrFile, SlotPanel::kChooseFolderOrFile }));
    // The combined flag lets one chooser pick either a file or a folder.
    EXPECT_TRUE (launched.getFirst() & juce::FileBrowserComponent::canSelectFiles);
    EXPECT_TRUE (launched.getFirst() & juce::FileBrowserComponent::canSelectDirectories);
}

// What the chooser picks takes the very path a drop takes.
TEST (SlotPanel, AChosenFolderOrFileDoesWhatItsDropDoes)
{
    CardFixture chosen, dropped;
    for (auto* card : { &chosen, &dropped })
        for (const auto* name : { "kicks/kick_a.wav", "kicks/kick_b.wav", "kicks/kick_c.wav" })
            writeSample (card->temp, name);

    // A file first, then its folder. Each goes to one card through sourceChosen and to the other
    // through a drop.
    const char* picks[] { "kicks/kick_b.wav", "kicks" };
    for (const auto* pick : picks)
    {
        chosen.panel.sourceChosen (chosen.temp.file (pick));
        dropped.drop ({ dropped.temp.file (pick).getFullPathName() });
        // drop already waited for its own card, so only the chosen card is settled here.
        ASSERT_TRUE (settle (chosen.processor));

        // The two cards have different temporary folders, so paths are compared relative to each
        // card's own folder.
        const auto relative = [] (CardFixture& card, const juce::String& path)
        { return juce::File (path).getRelativePathFrom (card.temp.path()); };
        const auto& a = chosen.processor.library().slotState (0);
        const auto& b = dropped.processor.library().slotState (0);
        EXPECT_EQ (relative (chosen, a.folder), relative (dropped, b.folder)) << pick;
        EXPECT_EQ (chosen.pool().filtered.size(), dropped.pool().filtered.size()) << pick;
        const auto sample = chosen.processor.layers().slot (0).getSample();
        ASSERT_NE (sample, nullptr) << pick;
        EXPECT_EQ (sample->path, a.file) << pick;
        // With a folder the pick is left to the pool, so the file is compared only when a file was
        // chosen.
        if (juce::String (pick).endsWith (".wav"))
        {
            EXPECT_EQ (relative (chosen, a.file), relative (dropped, b.file));
        }
    }
}

TEST (SlotPanel, RightClickMenuChoosesAndShowsOrCopiesOnlyAnExistingFile)
{
    CardFixture card;
    juce::Array<int> launched;
    card.panel.launchChooser = [&] (int flags) { launched.add (flags); };
    const auto kick = writeSample (card.temp, "kicks/kick_a.wav");

    // Lists the menu's non-separator items, marking disabled ones, and runs both Choose actions.
    // Every call therefore adds two launches.
    const auto items = [&]
    {
        juce::StringArray entries;
        const auto menu = card.panel.sourceMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            if (const auto& item = it.getItem(); ! item.isSeparator)
            {
                entries.add (item.text + (item.isEnabled ? "" : " (disabled)"));
                if (item.text.startsWith ("Choose") && item.action)
                    item.action();
            }
        return entries;
    };

    // The UTF-8 for the horizontal ellipsis that ends both Choose items.
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto expected = [&] (const char* show, const char* copy)
    {
        juce::StringArray entries { "Choose folder" + ellipsis, "Choose file" + ellipsis };
        entries.addArray (juce::StringArray { show, copy });
        return entries;
    };
    // With no file yet, both choosers are offered but show and copy are disabled.
    EXPECT_EQ (items(), expected ("Show in file manager (disabled)", "Copy path (disabled)"));
    EXPECT_EQ (launched, juce::Array<int> ({ SlotPanel::kChooseFolder, SlotPanel::kChooseFile }));

    card.drop ({ kick.getFullPathName() });
    // After a drop the slot's file exists on disk, so show and copy are enabled.
    EXPECT_EQ (items(), expected ("Show in file manager", "Copy path"));

    // A file the slot still names but that no longer exists disables copying again.
    ASSERT_TRUE (kick.deleteFile());
    EXPECT_TRUE (items().contains ("Copy path (disabled)"));
}

TEST (SlotPanel, TakesFoldersAndAudioFilesByExtensionInAnyCase)
{
    CardFixture card;
    const auto text = card.temp.file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not a sample"));
    const auto loudKick = writeSample (card.temp, "KICK.WAV");
    const auto folder = card.temp.path().getFullPathName();

    // isInterestedInFileDrag goes by folder and by extension in any case. Paths that do not exist
    // are accepted for .AIFF, .flac and .Ogg. An empty list, a text file and .mp3 are refused, and
    // the text-then-folder list is accepted.
    const struct
    {
        juce::StringArray files;
        bool interested;
    } cases[] = {
        { {}, false },
        { { text.getFullPathName() }, false },
        { { loudKick.getFullPathName() }, true },
        { { folder }, true },
        { { text.getFullPathName(), folder }, true },
        { { "/nowhere/hat.AIFF" }, true },
        { { "/nowhere/ride.flac" }, true },
        { { "/nowhere/snare.Ogg" }, true },
        { { "/nowhere/loop.mp3" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (card.panel.isInterestedInFileDrag (c.files), c.interested)
            << c.files.joinIntoString (", ");

    // A text file at the head of a drop starts nothing; a capitalised WAV is taken.
    card.drop ({ text.getFullPathName(), folder });
    // The text file at the head of the drop leaves the slot without even a folder.
    EXPECT_TRUE (card.processor.library().slotState (0).folder.isEmpty());
    card.drop ({ loudKick.getFullPathName() });
    EXPECT_EQ (card.processor.library().slotState (0).file, loudKick.getFullPathName());
    EXPECT_NE (card.processor.layers().slot (0).getSample(), nullptr);
}

TEST (SlotPanel, DragHoverLastsUntilTheDropOrTheExit)
{
    CardFixture card;
    const juce::StringArray files { card.temp.path().getFullPathName() };
    // Hover starts on enter and can be painted; exit ends it.
    card.panel.fileDragEnter (files, 1, 1);
    EXPECT_TRUE (card.panel.isDragHovering());
    EXPECT_TRUE (paintOf (card.panel).isValid());
    card.panel.fileDragExit (files);
    EXPECT_FALSE (card.panel.isDragHovering());

    card.panel.fileDragEnter (files, 1, 1);
    card.drop ({ "/nowhere/at/all" }); // a path that does not exist starts nothing
    // A drop ends the hover even when it starts no scan.
    EXPECT_FALSE (card.panel.isDragHovering());
    EXPECT_FALSE (card.processor.library().scanProgress (0).scanning.load());
}

TEST (SlotPanel, TooltipNamesTheFolderOverTheFileName)
{
    CardFixture card;
    writeSample (card.temp, "Deep Kicks/kick_01.wav");
    card.drop ({ card.temp.file ("Deep Kicks").getFullPathName() });
    paintOf (card.panel); // the file name's place is known once it was drawn

    // Only the file-name row at y 90 carries the folder tooltip; points above it and far below it
    // give none.
    EXPECT_EQ (card.panel.tooltipAt ({ 80, 90 }), "Folder: Deep Kicks");
    EXPECT_TRUE (card.panel.tooltipAt ({ 80, 30 }).isEmpty());
    EXPECT_TRUE (card.panel.tooltipAt ({ 80, 300 }).isEmpty());
}

TEST (SlotPanel, DiceAlwaysSwitchesBetweenTwoReloadsOneAndKeepsTheSampleOfAnEmptyPool)
{
    CardFixture card;
    const auto first = writeSample (card.temp, "two/kick_1.wav");
    const auto second = writeSample (card.temp, "two/kick_2.wav");
    card.drop ({ card.temp.file ("two").getFullPathName() });
    ASSERT_EQ (card.pool().filtered.size(), 2);

    auto& dice = card.panel.getDiceButton();
    // With two files every roll must land on the other one, 1 − before, and each roll adds one
    // audition request.
    for (int roll = 0; roll < 8; ++roll)
    {
        const int before = card.pool().index;
        const int requests = card.processor.audition().requests();
        click (dice);
        ASSERT_TRUE (settle (card.processor));
        EXPECT_EQ (card.pool().index, 1 - before);
        EXPECT_EQ (card.processor.library().slotState (0).file,
                   card.pool().filtered[card.pool().index].getFullPathName());
        EXPECT_EQ (card.processor.layers().slot (0).getSample()->path,
                   card.processor.library().slotState (0).file);
        EXPECT_EQ (card.processor.audition().requests(), requests + 1);
    }

    // One file: the same one again, with a fresh retry count.
    card.pool().filtered = { first };
    card.pool().index = 0;
    card.processor.library().source (0).loadFailures = 5;
    click (dice);
    ASSERT_TRUE (settle (card.processor));
    EXPECT_EQ (card.pool().index, 0);
    EXPECT_EQ (card.processor.library().slotState (0).file, first.getFullPathName());
    // Rolling onto the same file still reloads it and resets loadFailures to 0.
    EXPECT_EQ (card.processor.library().source (0).loadFailures, 0);

    // None: no file to load; the slot keeps its file and its sound.
    card.pool().filtered.clear();
    const int changes = card.processor.library().sampleChanges();
    click (dice);
    ASSERT_TRUE (settle (card.processor));
    EXPECT_EQ (card.pool().index, -1);
    EXPECT_EQ (card.processor.library().slotState (0).file, first.getFullPathName());
    EXPECT_EQ (card.processor.layers().slot (0).getSample()->path, first.getFullPathName());
    // No sample change is counted, so nothing was reloaded.
    EXPECT_EQ (card.processor.library().sampleChanges(), changes);
    // second is written only so the folder holds two files.
    juce::ignoreUnused (second);
}

TEST (SlotPanel, LockedSlotIgnoresTheDiceButStillAuditions)
{
    CardFixture card;
    writeSample (card.temp, "two/kick_1.wav");
    writeSample (card.temp, "two/kick_2.wav");
    card.drop ({ card.temp.file ("two").getFullPathName() });

    // The lock button is bound to slot0_slot_lock. One click sets the parameter to 1 and turns the
    // toggle on.
    click (card.panel.getLockButton());
    EXPECT_FLOAT_EQ (rawValue (card.processor, "slot0_slot_lock"), 1.0f);
    EXPECT_TRUE (card.panel.getLockButton().getToggleState());

    const int index = card.pool().index;
    const auto file = card.processor.library().slotState (0).file;
    const int requests = card.processor.audition().requests();
    // While locked, rerollSample keeps index and file but still requests one audition.
    card.panel.rerollSample();
    EXPECT_EQ (card.pool().index, index);
    EXPECT_EQ (card.processor.library().slotState (0).file, file);
    EXPECT_EQ (card.processor.audition().requests(), requests + 1);
}

TEST (SlotPanel, ControlsCarryTheirTooltipsAndBindings)
{
    CardFixture card;
    EXPECT_EQ (card.panel.getDiceButton().getName(), "Dice");
    EXPECT_EQ (card.panel.getDiceButton().getTooltip(), "Randomize this slot only - new sample.");
    EXPECT_EQ (card.panel.getLockButton().getName(), "slotlock");
    EXPECT_EQ (
        card.panel.getLockButton().getTooltip(),
        juce::String::fromUTF8 ("Lock this slot \xe2\x80\x94 excludes it from all randomization."));

    // The chip buttons are bound to the slot's mute and solo parameters; one click each sets them
    // to 1.
    click (card.panel.getMuteChip().getButton());
    click (card.panel.getSoloChip().getButton());
    EXPECT_FLOAT_EQ (rawValue (card.processor, "slot0_mute"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (card.processor, "slot0_solo"), 1.0f);
    EXPECT_EQ (card.panel.getMuteChip().getButton().getButtonText(), "MUTE");
}

TEST (BouncingDiceButton, BumpsOnceTo118PercentAndSettles)
{
    VokraProcessor processor;
    SlotPanel panel (processor, 1);
    auto& dice = panel.getDiceButton();
    // The resting scale is 1 and the pressed scale is 0.92; the bump multiplies on top of the
    // press.
    EXPECT_FLOAT_EQ (dice.currentScale (false), 1.0f);
    EXPECT_FLOAT_EQ (dice.currentScale (true), 0.92f);

    click (dice);
    EXPECT_TRUE (dice.isTimerRunning());
    // clickTime is moved back instead of waiting. 100 ms after the click the scale peaks at 1.18,
    // and pressed gives 1.18 × 0.92 ≈ 1.086.
    dice.clickTime = juce::Time::getMillisecondCounter() - 100; // the top of the bump
    EXPECT_NEAR (dice.currentScale (false), 1.18f, 0.01f);
    EXPECT_NEAR (dice.currentScale (true), 1.18f * 0.92f, 0.01f);

    // By 250 ms the bump is over: one timer tick stops the timer and the scale returns to 1.
    dice.clickTime = juce::Time::getMillisecondCounter() - 250; // long over
    dice.timerCallback();
    EXPECT_FALSE (dice.isTimerRunning());
    EXPECT_FLOAT_EQ (dice.currentScale (false), 1.0f);
}

// The chooser opens at the slot's folder while it exists, else in the user's home: never in the
// folder the program happened to start in.
TEST (SlotPanel, TheChooserOpensAtTheSlotsFolderElseAtHome)
{
    CardFixture card;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // With no folder set, the chooser starts at home.
    EXPECT_EQ (card.panel.chooserStart(), home);
    const auto folder = card.temp.file ("kicks");
    ASSERT_TRUE (folder.createDirectory());
    card.processor.library().setSlotFolder (0, folder.getFullPathName());
    EXPECT_EQ (card.panel.chooserStart(), folder);
    ASSERT_TRUE (folder.deleteRecursively());
    // Once the folder is deleted the chooser falls back to home.
    EXPECT_EQ (card.panel.chooserStart(), home);
    // A relative path is not used as a start either.
    card.processor.library().setSlotFolder (0, "relative/kicks");
    EXPECT_EQ (card.panel.chooserStart(), home);
}

} // namespace
} // namespace vokra_test
