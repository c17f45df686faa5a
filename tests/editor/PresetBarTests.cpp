/*
 * Tests the editor's preset bar: its placement and tooltips, saving under sanitised file names
 * while showing the typed name, stepping through the library, loading from the store and the
 * browser, the save and overwrite dialogs, the modified mark on the name, and restoring name and
 * mark with a session. EditorOnLibrary opens an editor and points its bar at a PresetManager in a
 * temporary folder, so every preset written and every entry of presetList comes from that folder.
 * Dialog tests run the message loop until boxes close, and mark tests settle the processor, poll
 * the history and tick the editor before reading the name. The last test renders audio before
 * saving and after loading into a fresh processor and requires identical output.
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PillLabel.h"
#include "editor/PresetBar.h"
#include "editor/PresetBrowser.h"
#include "editor/SavePresetDialog.h"
#include "editor/VokraLookAndFeel.h"
#include "processor/ExportRenderer.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/SoundHistory.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// An open editor whose preset bar works on a library in a temporary folder.
struct EditorOnLibrary
{
    // The store is swapped when the fixture is built, so the bar lists only presets in the
    // temporary folder.
    EditorOnLibrary() { bar().usePresetStore (std::make_unique<PresetManager> (temp.path())); }

    cv::vokra::PresetBar& bar() { return open.editor->getPresetBar(); }
    PresetManager& store() { return bar().store(); }

    // Parses the file the store maps this category and name to; parseXML gives null for a missing
    // or unreadable file.
    std::unique_ptr<juce::XmlElement> presetXml (const juce::String& category,
                                                 const juce::String& name)
    {
        return juce::parseXML (store().presetFile (category, name));
    }

    // temp is declared before open, so the editor and its store are destroyed while the folder
    // still exists.
    TempFolder temp;
    OpenEditor open;
};

TEST (PresetBar, SitsInTheBottomRowAtItsDesignPlaces)
{
    OpenEditor open;
    auto& canvas = *open.find ("canvas");
    // Bounds are mapped into the canvas so nesting does not matter. The 240-wide name pill starts
    // at 642 and the 30-wide buttons follow with 6-pixel gaps: 642 + 240 + 6 = 888, 888 + 30 + 6 =
    // 924, and so on until 996 + 30 closes the 384-wide bar at 1026.
    const std::pair<const char*, juce::Rectangle<int>> expected[] {
        { "presetBar", { 642, 948, 384, 34 } }, { "presetName", { 642, 948, 240, 34 } },
        { "prevButton", { 888, 948, 30, 34 } }, { "nextButton", { 924, 948, 30, 34 } },
        { "saveButton", { 960, 948, 30, 34 } }, { "saveOverButton", { 996, 948, 30, 34 } },
    };
    for (const auto& [id, bounds] : expected)
    {
        auto& component = *open.find (id);
        EXPECT_EQ (canvas.getLocalArea (&component, component.getLocalBounds()), bounds) << id;
    }

    const std::pair<const char*, const char*> tooltips[] {
        { "presetName", "Click to browse / load presets." },
        { "prevButton", "Previous preset." },
        { "nextButton", "Next preset." },
        { "saveButton", "Save the current state as a preset." },
        { "saveOverButton", "Save over the current preset." },
    };
    for (const auto& [id, tip] : tooltips)
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (*open.find (id)).getTooltip(), tip)
            << id;
    // With no preset loaded the name reads (init).
    EXPECT_EQ (open.get<juce::Label> ("presetName").getText(), "(init)");
}

TEST (PresetBar, SavingStoresUnderSanitisedNamesAndShowsTheTypedName)
{
    EditorOnLibrary e;
    // On disk, / and : become _, so category Drums/808 becomes folder Drums_808 and name Big: One
    // becomes Big_ One.xml, while the file's attributes and the shown name keep what was typed.
    e.bar().saveCurrentAs ("Drums/808", "Big: One");

    const auto xml = e.presetXml ("Drums/808", "Big: One");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (e.temp.file ("Drums_808/Big_ One.xml").existsAsFile());
    EXPECT_EQ (xml->getStringAttribute ("name"), "Big: One");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Drums/808");
    EXPECT_EQ (e.bar().presetList, juce::StringArray ({ "Drums_808/Big_ One" }));
    EXPECT_EQ (e.bar().presetName.getText(), "Big: One");
    // The typed names are not the stored ones, so there is nothing to save over.
    EXPECT_EQ (e.bar().currentPreset, -1);
    EXPECT_FALSE (e.bar().saveOverButton.isEnabled());

    // Names that need no sanitising are found in the list: this entry lands at index 0, ahead of
    // the Drums_808 one, and being found it enables save-over.
    e.bar().saveCurrentAs ("Drums", "Kick A");
    EXPECT_EQ (e.bar().presetList, juce::StringArray ({ "Drums/Kick A", "Drums_808/Big_ One" }));
    EXPECT_EQ (e.bar().currentPreset, 0);
    EXPECT_TRUE (e.bar().saveOverButton.isEnabled());
}

// A category that cannot be made (a file of that name is in the way, as a full disk or a
// read-only folder would also do) saves nothing and says so; the name stays what it was.
TEST (PresetBar, ASaveThatWritesNothingSaysSoAndKeepsTheOldName)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    EditorOnLibrary e;
    // A file named Blocked stands where that category's folder would have to go.
    ASSERT_TRUE (e.bar().saveCurrentAs ("Drums", "Kick A"));
    ASSERT_TRUE (e.temp.file ("Blocked").replaceWithText ("a file, not a folder"));

    // The failed save returns false and raises an alert naming the preset, while the shown name,
    // the session's preset identity and the list keep the earlier save.
    EXPECT_FALSE (e.bar().saveCurrentAs ("Blocked", "Snare B"));
    runPendingMessages();
    auto* alert = frontAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alertMessage (*alert).contains ("Snare B")) << alertMessage (*alert);
    closeAlerts();
    EXPECT_EQ (e.bar().presetName.getText(), "Kick A");
    EXPECT_EQ (e.open.processor.session().presetIdentity().name, "Kick A");
    EXPECT_EQ (e.bar().presetList, juce::StringArray ({ "Drums/Kick A" }));
}

TEST (PresetBar, PreviousAndNextWrapAroundTheWholeLibrary)
{
    EditorOnLibrary e;
    // In an empty library, loading index 0 and pressing next both leave currentPreset at -1 and
    // save-over disabled.
    e.bar().loadPresetByIndex (0);
    EXPECT_EQ (e.bar().currentPreset, -1); // no presets: nothing moves
    press (e.bar().nextButton);
    EXPECT_EQ (e.bar().currentPreset, -1);
    EXPECT_FALSE (e.bar().saveOverButton.isEnabled());

    // savePreset takes the name before the category; listed entries read category/name.
    e.store().savePreset ({ "Sub", "Bass", {} });
    e.store().savePreset ({ "Kick A", "Drums", {} });
    e.store().savePreset ({ "Kick B", "Drums", {} });
    e.bar().rebuildPresetList();
    ASSERT_EQ (e.bar().presetList,
               juce::StringArray ({ "Bass/Sub", "Drums/Kick A", "Drums/Kick B" }));

    struct Case
    {
        int from;
        bool next;
        int to;
        const char* shown;
    };
    // Stepping wraps over the three entries: next from 2 gives 0 and previous from 0 gives 2. From
    // no preset (-1), next gives 0 and previous gives 1, as (-1 - 1 + 3) % 3 yields.
    const Case cases[] {
        { -1, false, 1, "Kick A" }, { -1, true, 0, "Sub" },   { 2, true, 0, "Sub" },
        { 0, false, 2, "Kick B" },  { 1, true, 2, "Kick B" }, { 1, false, 0, "Sub" },
    };
    for (const auto& c : cases)
    {
        e.bar().currentPreset = c.from;
        // The cast gives both branches of the conditional the same Button type.
        press (c.next ? static_cast<juce::Button&> (e.bar().nextButton) : e.bar().prevButton);
        EXPECT_EQ (e.bar().currentPreset, c.to) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ (e.bar().presetName.getText(), c.shown);
        EXPECT_TRUE (e.bar().saveOverButton.isEnabled());
    }
}

TEST (PresetBar, AnEntryThatDoesNotLoadIsSelectedButAppliesNothing)
{
    EditorOnLibrary e;
    e.store().savePreset ({ "Sub", "Bass", {} });
    e.bar().rebuildPresetList();
    // The file stays listed but is no longer a preset.
    e.store().presetFile ("Bass", "Sub").replaceWithText ("<NotAPreset/>");
    e.open.setRawValue ("slot0_vol", 0.25f);

    // The entry is still selected as index 0, but nothing is applied: the name stays (init) and
    // the volume stays 0.25.
    e.bar().loadPresetByIndex (0);
    EXPECT_EQ (e.bar().currentPreset, 0);
    EXPECT_EQ (e.bar().presetName.getText(), "(init)");
    EXPECT_FLOAT_EQ (e.open.rawValue ("slot0_vol"), 0.25f);
}

TEST (PresetBar, TheBrowsersLoadAppliesThePresetAndFindsItInTheList)
{
    EditorOnLibrary e;
    e.open.setRawValue ("slot0_vol", 0.3f);
    // Both presets hold a volume of 0.3; raising it to 0.9 afterwards shows each browser load
    // applying its stored value.
    e.bar().saveCurrentAs ("Drums", "Kick A");
    e.bar().saveCurrentAs ("Drums/808", "Big: One");
    e.open.setRawValue ("slot0_vol", 0.9f);

    // The browser loads the names it lists, which are the sanitised ones on disk.
    struct Case
    {
        const char* category;
        const char* name;
        const char* typedName;
        int index;
    };
    // The browser loads by the sanitised names it lists. Kick A is found at index 0; Big: One
    // keeps its typed name on display, but matches no entry by that name, so currentPreset is -1
    // and save-over stays off.
    for (const auto& c : { Case { "Drums", "Kick A", "Kick A", 0 },
                           Case { "Drums_808", "Big_ One", "Big: One", -1 } })
    {
        PresetManager::Preset preset;
        ASSERT_TRUE (e.store().loadPreset (c.category, c.name, preset));
        e.bar().presetLoadedInBrowser (preset);
        EXPECT_EQ (e.bar().currentPreset, c.index) << c.name;
        EXPECT_EQ (e.bar().saveOverButton.isEnabled(), c.index >= 0) << c.name;
        EXPECT_EQ (e.bar().presetName.getText(), c.typedName);
        EXPECT_FLOAT_EQ (e.open.rawValue ("slot0_vol"), 0.3f);
    }
}

TEST (PresetBar, SaveOverAsksAndOnlyOverwriteWrites)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorOnLibrary e;
    e.open.setRawValue ("slot0_vol", 0.3f);
    e.bar().saveCurrentAs ("Drums", "Kick A");
    ASSERT_EQ (e.bar().currentPreset, 0);
    // The file's own attributes differ from its folder and file names.
    auto xml = e.presetXml ("Drums", "Kick A");
    xml->setAttribute ("name", "typed name");
    xml->writeTo (e.store().presetFile ("Drums", "Kick A"));
    const auto before = e.store().presetFile ("Drums", "Kick A").loadFileAsString();
    e.open.setRawValue ("slot0_vol", 0.7f);

    for (const char* answer : { "Cancel", "Overwrite" })
    {
        // The shown name is changed before each press so the test can tell whether the overwrite
        // reset it.
        e.bar().presetName.setText ("elsewhere", juce::dontSendNotification);
        press (e.bar().saveOverButton);
        auto* alert = frontAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Overwrite preset");
        // The question names the listed preset, Kick A, not the changed attribute.
        EXPECT_EQ (alertMessage (*alert), "Overwrite \"Kick A\" with the current settings?");
        ASSERT_TRUE (pressAlertButton (*alert, answer));
        runPendingMessages();

        // Cancel leaves the file byte for byte as it was; Overwrite rewrites it with the current
        // volume 0.7 and shows the preset's name again.
        const bool overwritten = juce::String (answer) == "Overwrite";
        EXPECT_EQ (e.store().presetFile ("Drums", "Kick A").loadFileAsString() != before,
                   overwritten)
            << answer;
        EXPECT_EQ (e.bar().presetName.getText(), overwritten ? "Kick A" : "elsewhere");
    }

    xml = e.presetXml ("Drums", "Kick A");
    // After the overwrite, name and category attributes again come from the folder and file names,
    // and the list still has one entry at index 0.
    EXPECT_EQ (xml->getStringAttribute ("name"), "Kick A");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Drums");
    EXPECT_EQ (e.bar().presetList.size(), 1);
    EXPECT_EQ (e.bar().currentPreset, 0);

    e.open.setRawValue ("slot0_vol", 0.1f);
    e.bar().loadPresetByIndex (0);
    // Loading after setting 0.1 brings back the 0.7 that was saved over.
    EXPECT_FLOAT_EQ (e.open.rawValue ("slot0_vol"), 0.7f);
}

// The empty-field warning shows in the open dialog, which keeps what was typed; so does a save
// that wrote nothing.
TEST (PresetBar, TheSaveDialogOutlivesItsWarningWithItsText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorOnLibrary e;
    e.open.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.open.editor->setVisible (true);
    press (e.bar().saveButton);
    ASSERT_TRUE (e.bar().saveBox.isOpen());
    auto* dialog = dynamic_cast<SavePresetDialog*> (e.bar().saveBox.content());
    ASSERT_NE (dialog, nullptr);
    dialog->categoryBox.setText ("Drums", juce::dontSendNotification);
    // A name of only spaces counts as empty: the dialog keeps running and shows its own warning
    // label, with no alert box.
    dialog->nameEditor.setText ("   ", false);
    press (dialog->dialogSaveButton);
    // With a condition that is never true, this just runs messages for 300 ms, so a late close of
    // the dialog would be caught.
    runMessagesUntil ([] { return false; }, 300);
    ASSERT_TRUE (e.bar().saveBox.isOpen());
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_EQ (dialog->warningLabel.getText(), "Please enter a preset name.");
    // The dialog is read from the box again to check it still holds the typed category.
    dialog = dynamic_cast<SavePresetDialog*> (e.bar().saveBox.content());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->categoryBox.getText(), "Drums");
    dialog->nameEditor.setText ("Kick B", false);
    press (dialog->dialogSaveButton);
    // A valid name saves and closes the dialog, which then holds the new file.
    EXPECT_TRUE (runMessagesUntil ([&] { return ! e.bar().saveBox.isOpen(); }, 2000));
    EXPECT_TRUE (e.store().presetFile ("Drums", "Kick B").existsAsFile());

    ASSERT_TRUE (e.temp.file ("Blocked").replaceWithText ("a file, not a folder"));
    press (e.bar().saveButton);
    dialog = dynamic_cast<SavePresetDialog*> (e.bar().saveBox.content());
    ASSERT_NE (dialog, nullptr);
    dialog->categoryBox.setText ("Blocked", juce::dontSendNotification);
    dialog->nameEditor.setText ("Snare C", false);
    // A save into the blocked category raises an error alert; once it is closed, the dialog is
    // still open with the typed name.
    press (dialog->dialogSaveButton);
    runPendingMessages();
    closeAlerts();
    runMessagesUntil ([] { return false; }, 300);
    ASSERT_TRUE (e.bar().saveBox.isOpen());
    EXPECT_EQ (dialog->nameEditor.getText(), "Snare C");
}

TEST (PresetBar, SaveDialogAndBrowserEndToEnd)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorOnLibrary e;
    e.store().savePreset ({ "Old", "Drums", {} });
    e.bar().rebuildPresetList();
    e.open.setRawValue ("slot0_vol", 0.4f);

    press (e.bar().saveButton);
    ASSERT_TRUE (e.bar().saveBox.isOpen());
    auto& dialog = dynamic_cast<SavePresetDialog&> (*e.bar().saveBox.content());
    // The dialog is 360 wide, opens on the library's first category and shares the editor's
    // look-and-feel.
    EXPECT_EQ (dialog.getBounds().getWidth(), 360);
    EXPECT_EQ (dialog.categoryBox.getText(), "Drums"); // the first category
    EXPECT_EQ (&dialog.getLookAndFeel(), &e.open.editor->getLookAndFeel());
    dialog.nameEditor.setText ("New Kick", false);
    press (dialog.dialogSaveButton);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! e.bar().saveBox.isOpen(); }, 2000));
    EXPECT_TRUE (e.store().presetFile ("Drums", "New Kick").existsAsFile());
    EXPECT_EQ (e.bar().presetName.getText(), "New Kick");
    // New Kick lands at index 0, ahead of Old in the same category.
    EXPECT_EQ (e.bar().currentPreset, 0);

    // Cancel closes the dialog and writes nothing.
    press (e.bar().saveButton);
    auto& second = dynamic_cast<SavePresetDialog&> (*e.bar().saveBox.content());
    second.nameEditor.setText ("Never", false);
    press (second.dialogCancelButton);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! e.bar().saveBox.isOpen(); }, 2000));
    // Cancel leaves Drums holding only the two presets already saved.
    EXPECT_EQ (e.store().getPresetsInCategory ("Drums"), juce::StringArray ({ "New Kick", "Old" }));

    // The browser opens on the name pill, on the current preset's category.
    e.open.setRawValue ("slot0_vol", 0.9f);
    click (e.bar().presetName);
    ASSERT_TRUE (e.bar().browserBox.isOpen());
    auto& browser = dynamic_cast<PresetBrowser&> (*e.bar().browserBox.content());
    // The browser is 520 wide and opens on the current preset's category.
    EXPECT_EQ (browser.getWidth(), 520);
    EXPECT_EQ (browser.initialCategory, "Drums");
    EXPECT_EQ (browser.selectedCategory, "Drums");
    // Picking category row 1 and preset row 0 then Load applies New Kick's stored 0.4 over the 0.9
    // just set.
    browser.categoryListBox.selectRow (1);
    browser.presetListBox.selectRow (0);
    press (browser.loadButton);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! e.bar().browserBox.isOpen(); }, 2000));
    EXPECT_FLOAT_EQ (e.open.rawValue ("slot0_vol"), 0.4f);
    EXPECT_EQ (e.bar().presetName.getText(), "New Kick");
    EXPECT_EQ (e.bar().currentPreset, 0);
}

// The name says whether the sound is still the preset's: any change marks it, a load or a save
// clears the mark, and a step back to a sound the preset no longer holds is marked.
TEST (PresetBar, TheNameIsMarkedFromAChangeUntilTheNextLoadOrSave)
{
    EditorOnLibrary e;
    auto& history = e.open.processor.history();
    e.bar().saveCurrentAs ("Drums", "Kick A");

    // The undo goes back before the second save, to a sound the saved preset no longer holds, so
    // it is marked; the redo returns to the saved sound and clears the mark.
    const std::pair<std::function<void()>, const char*> steps[] {
        { [&] { e.open.setRawValue ("slot0_vol", 0.2f); }, "Kick A *" },
        { [&] { e.bar().loadPresetByIndex (0); }, "Kick A" },
        { [&] { e.open.processor.library().setSlotBand (0, 2); }, "Kick A *" },
        { [&] { e.bar().saveCurrentAs ("Drums", "Kick A"); }, "Kick A" },
        { [&] { history.undo(); }, "Kick A *" },
        { [&] { history.redo(); }, "Kick A" },
    };
    for (const auto& [action, expected] : steps)
    {
        action();
        // The name is read only once the processor has settled, the history has taken the change
        // in and the editor has ticked.
        ASSERT_TRUE (settle (e.open.processor));
        history.poll();
        e.open.tick();
        EXPECT_EQ (e.bar().presetName.getText(), juce::String (expected)) << expected;
    }
}

// Round-trips the processor state through JUCE's binary form to get it as XML; null if the block
// holds no XML.
std::unique_ptr<juce::XmlElement> stateXml (cv::vokra::VokraProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(),
                                                   static_cast<int> (state.getSize()));
}

// A sound changed from no preset shows the mark too, and the save-over button saves it as a new
// preset; a long name loses its end, never the mark.
TEST (PresetBar, TheModifiedMarkShowsWithoutAPresetAndSurvivesALongName)
{
    EditorOnLibrary e;
    EXPECT_EQ (e.bar().presetName.getText(), "(init)");
    EXPECT_FALSE (e.bar().saveOverButton.isEnabled());
    // A change from no preset marks (init) as well and enables save-over, which then saves a new
    // preset.
    e.open.setRawValue ("slot0_vol", 0.2f);
    e.open.processor.history().poll();
    // followPreset is called directly in place of the editor's tick.
    e.bar().followPreset();
    EXPECT_EQ (e.bar().presetName.getText(), "(init) *");
    EXPECT_TRUE (e.bar().saveOverButton.isEnabled());

    const auto font = cv::vokra::VokraLookAndFeel::inter (cv::vokra::PillLabel::kFontHeight, true);
    const juce::String longName = "A VERY LONG PRESET NAME THAT NEVER FITS THE PILL *";
    // At each width the fitted name is cut before the mark, ends with the escaped tail followed by
    // space and asterisk, and measures no wider than the width.
    for (const float width : { 120.0f, 200.0f, 300.0f })
    {
        const auto shown = cv::vokra::PillLabel::fitted (longName, font, width);
        EXPECT_TRUE (shown.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6 *"))) << shown;
        EXPECT_LE (font.getStringWidthFloat (shown), width) << shown;
    }
    // A name that fits is returned unchanged.
    EXPECT_EQ (cv::vokra::PillLabel::fitted ("KICK *", font, 300.0f), "KICK *");
}

// A host restores the session before it opens the window; older sessions name no preset.
TEST (PresetBar, TheNameAndItsMarkComeBackWithTheSession)
{
    // Each case sets whether the volume changed after the save, whether the preset attributes are
    // stripped from the state as in an older session, and the name expected in a new editor.
    const struct
    {
        bool modified, olderState;
        const char* shown;
    } cases[] { { false, false, "Kick A" },
                { true, false, "Kick A *" },
                { false, true, "(init)" } };
    for (const auto& c : cases)
    {
        EditorOnLibrary e;
        e.bar().saveCurrentAs ("Drums", "Kick A");
        if (c.modified)
            e.open.setRawValue ("slot0_vol", 0.2f);
        e.open.processor.history().poll();
        auto xml = stateXml (e.open.processor);
        if (c.olderState)
            for (const auto* name : { "presetCategory", "presetName", "presetModified" })
                xml->removeAttribute (name);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        cv::vokra::VokraProcessor fresh;
        // The state is restored into a fresh processor before any editor exists, and the editor is
        // then built on it.
        fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_TRUE (settle (fresh));
        fresh.history().poll();
        cv::vokra::VokraEditor editor (fresh);
        EXPECT_EQ (editor.getPresetBar().presetName.getText(), c.shown);
        // The volume comes back with the session whether or not preset attributes were present.
        EXPECT_FLOAT_EQ (fresh.parameterTree().getRawParameterValue ("slot0_vol")->load(),
                         e.open.rawValue ("slot0_vol"));
        fresh.editorBeingDeleted (&editor);
    }
}

// Three kick layers and one other layer (the fourth slot takes no kicks) from files, each slot
// given its file as a drop onto its card gives it.
void loadFourLayers (cv::vokra::VokraProcessor& processor, const TempFolder& temp)
{
    // One pitch per slot. Each file is 9600 mono frames at 48 kHz, 0.2 seconds; slots 0 to 2 get
    // Kick_ files and slot 3 a Layer_ file.
    const double pitches[] { 55.0, 180.0, 2500.0, 700.0 };
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto file = temp.file ("layers/" + juce::String (slot < 3 ? "Kick_" : "Layer_") +
                                     juce::String (slot) + ".wav");
        ASSERT_TRUE (
            writeAudioFile (file, 48000.0, 9600, 1, decayingSine (pitches[slot], 48000.0)));
        // Folder and file are set before the scan, and the processor is settled before moving to
        // the next slot.
        processor.library().setSlotFolder (slot, file.getParentDirectory().getFullPathName());
        processor.library().setSlotFile (slot, file.getFullPathName());
        processor.library().beginScan (slot, file.getParentDirectory(), file, false);
        ASSERT_TRUE (settle (processor));
    }
}

TEST (PresetBar, APresetSavedFromTheEditorRendersTheSameInAFreshProcessor)
{
    TempFolder temp;
    juce::AudioBuffer<float> original;
    {
        EditorOnLibrary e;
        auto& processor = e.open.processor;
        processor.prepareToPlay (48000.0, 256);
        loadFourLayers (processor, temp);
        for (int slot = 0; slot < 4; ++slot)
            ASSERT_NE (processor.layers().slot (static_cast<size_t> (slot)).getSample(), nullptr)
                << slot;
        // Three parameters away from their defaults make the saved preset carry more than the
        // layers.
        e.open.setRawValue ("slot1_sat", 0.4f);
        e.open.setRawValue ("slot2_tune", 5.0f);
        e.open.setRawValue ("xover_slope", 2.0f);
        // The store moves to a folder under the outer temp, so the presets outlive this fixture
        // and its own temporary folder.
        e.bar().usePresetStore (std::make_unique<PresetManager> (temp.file ("presets")));
        e.bar().saveCurrentAs ("Drums", "Layered");

        cv::vokra::ExportRenderer renderer (processor);
        renderer.renderOfflineToWaveform();
        // The first editor and processor are gone at the end of this block, before the fresh ones
        // are built.
        original = renderer.lastRender();
    }
    // A render louder than 0.1 in magnitude rules out two silent renders matching trivially.
    ASSERT_GT (original.getMagnitude (0, original.getNumSamples()), 0.1f);

    OpenEditor fresh;
    fresh.processor.prepareToPlay (48000.0, 256);
    fresh.editor->getPresetBar().usePresetStore (
        std::make_unique<PresetManager> (temp.file ("presets")));
    // The fresh editor loads the only preset, index 0, and the processor is settled so all four
    // layers are loaded before rendering.
    fresh.editor->getPresetBar().loadPresetByIndex (0);
    ASSERT_TRUE (settle (fresh.processor));
    EXPECT_EQ (fresh.editor->getPresetBar().presetName.getText(), "Layered");

    for (int slot = 0; slot < 4; ++slot)
        ASSERT_NE (fresh.processor.layers().slot (static_cast<size_t> (slot)).getSample(), nullptr)
            << slot;
    cv::vokra::ExportRenderer renderer (fresh.processor);
    renderer.renderOfflineToWaveform();

    const auto& restored = renderer.lastRender();
    ASSERT_EQ (restored.getNumSamples(), original.getNumSamples());
    ASSERT_EQ (restored.getNumChannels(), original.getNumChannels());
    float difference = 0.0f;
    for (int channel = 0; channel < original.getNumChannels(); ++channel)
        for (int i = 0; i < original.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (original.getSample (channel, i) -
                                                         restored.getSample (channel, i)));
    // Every sample of every channel must match exactly.
    EXPECT_EQ (difference, 0.0f);
}

} // namespace
} // namespace vokra_test
