/*
 * Checks that closing the editor while one of its dialogs is open (preset browser, save dialog
 * with its folder-name box, overwrite question, preferences with its colour selector, colour
 * pipette) deletes those dialogs, and that their callbacks and any click or change still queued
 * then change nothing. Each test builds a ClosingEditor, opens a dialog, keeps copies of its
 * callbacks, closes the editor and fires the copies. expectUntouched then compares the library's
 * files, slot 0's volume and the accent colour with the values recorded at construction. Every
 * test is skipped without a display.
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PreferencesPanel.h"
#include "editor/PresetBar.h"
#include "editor/PresetBrowser.h"
#include "editor/SavePresetDialog.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// An editor on a temporary library with one preset, closed by the test while a dialog is open.
struct ClosingEditor
{
    ClosingEditor()
    {
        open->editor->addToDesktop (0);
        open->editor->setVisible (true);
        bar().usePresetStore (std::make_unique<PresetManager> (temp.path()));
        bar().saveCurrentAs ("Drums", "Kick A");
        // The record is taken after the preset is saved, so only what happens after the editor
        // closes can make expectUntouched fail.
        library = libraryContents();
        volume = open->rawValue ("slot0_vol");
        accent = open->processor.userSettings().accent;
    }

    cv::vokra::PresetBar& bar() { return open->editor->getPresetBar(); }
    // Every file of the library with its text.
    juce::StringArray libraryContents() const
    {
        juce::StringArray contents;
        // The search is recursive, and sorting makes the comparison independent of the order the
        // file system lists the files in.
        for (const auto& file : temp.path().findChildFiles (juce::File::findFiles, true))
            contents.add (file.getRelativePathFrom (temp.path()) + ": " + file.loadFileAsString());
        contents.sort (false);
        return contents;
    }

    // Closes the editor the way a host does; the processor stays.
    void closeEditor()
    {
        // The processor hears of the deletion before the editor goes, as a host does it. After
        // reset, open->editor is null, while open itself, and so the processor and rawValue, stay
        // usable.
        open->processor.editorBeingDeleted (open->editor.get());
        open->editor.reset();
    }

    // Nothing was written, applied or re-themed after the editor went.
    void expectUntouched()
    {
        // Queued clicks and messages posted before the close are delivered first, so anything they
        // would write or apply shows up in the checks below.
        runPendingMessages();
        EXPECT_EQ (libraryContents(), library);
        // Any folder made after the close, such as the one nameEntered would ask for, raises this
        // count above one.
        EXPECT_EQ (temp.path().findChildFiles (juce::File::findDirectories, true).size(), 1);
        EXPECT_EQ (open->rawValue ("slot0_vol"), volume);
        EXPECT_EQ (open->processor.userSettings().accent, accent);
        EXPECT_EQ (frontAlert(), nullptr);
    }

    TempFolder temp;
    std::unique_ptr<OpenEditor> open = std::make_unique<OpenEditor>();
    juce::StringArray library;
    float volume = 0.0f;
    uint32_t accent = 0;
};

TEST (EditorDialogs, TheBrowserGoesWithTheEditorAndItsLoadReachesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ClosingEditor e;
    // The volume is recorded again after the change, so a late load of "Kick A", which was saved
    // at the earlier volume, would show as a difference.
    e.open->setRawValue ("slot0_vol", 0.2f);
    e.volume = e.open->rawValue ("slot0_vol");
    click (e.bar().presetName);
    juce::Component::SafePointer<PresetBrowser> browser (
        dynamic_cast<PresetBrowser*> (e.bar().browserBox.content()));
    ASSERT_NE (browser, nullptr);
    browser->categoryListBox.selectRow (1);
    browser->presetListBox.selectRow (0);
    browser->showConfirm ("Delete?", [] {});
    // A copy of the std::function outlives the browser; calling it after the close must not apply
    // the preset.
    const auto load = browser->onLoad;

    e.closeEditor();
    // A SafePointer turns null when its component is deleted, so this proves the browser went with
    // the editor.
    EXPECT_EQ (browser, nullptr);
    PresetManager::Preset preset;
    // A separate PresetManager on the same folder reads the preset, so the late load gets real
    // data.
    ASSERT_TRUE (PresetManager (e.temp.path()).loadPreset ("Drums", "Kick A", preset));
    load (preset);
    e.expectUntouched();
}

TEST (EditorDialogs, TheSaveDialogAndItsFolderBoxGoWithTheEditorAndTheirAnswersReachNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ClosingEditor e;
    press (e.bar().saveButton);
    juce::Component::SafePointer<SavePresetDialog> dialog (
        dynamic_cast<SavePresetDialog*> (e.bar().saveBox.content()));
    ASSERT_NE (dialog, nullptr);
    press (dialog->newFolderButton);
    juce::Component::SafePointer<FolderNameInput> input (
        dynamic_cast<FolderNameInput*> (dialog->folderInput.content()));
    ASSERT_NE (input, nullptr);
    const auto save = dialog->onSave;
    const auto nameEntered = input->onNameEntered;
    // A click that is still on its way when the editor goes.
    dialog->nameEditor.setText ("Late", false);
    dialog->dialogSaveButton.triggerClick();

    e.closeEditor();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (input, nullptr);
    // The copied callbacks are called directly, as a late answer would call them.
    save ("Drums", "Late");
    nameEntered ("Loops");
    e.expectUntouched();
}

TEST (EditorDialogs, TheOverwriteQuestionGoesWithTheEditorAsIfCancelled)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ClosingEditor e;
    // 0.6 differs from the saved volume: an Overwrite that reached the library would rewrite "Kick
    // A" and change libraryContents.
    e.open->setRawValue ("slot0_vol", 0.6f);
    e.volume = e.open->rawValue ("slot0_vol");
    press (e.bar().saveOverButton);
    juce::Component::SafePointer<juce::AlertWindow> alert (frontAlert());
    ASSERT_NE (alert, nullptr);
    // A click on Overwrite that is still on its way when the editor goes.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == "Overwrite")
            button->triggerClick();

    e.closeEditor();
    // The queued Overwrite click is delivered before the alert and the library are checked.
    runPendingMessages();
    EXPECT_EQ (alert, nullptr);
    e.expectUntouched();
}

TEST (EditorDialogs, PreferencesAndTheColourSelectorGoWithTheEditorAndPendingChangesReachNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ClosingEditor e;
    e.open->editor->openPreferences();
    auto* tabs = dynamic_cast<cv::vokra::PreferencesTabs*> (e.open->editor->preferencesContent());
    ASSERT_NE (tabs, nullptr);
    tabs->page.openColourPicker();
    juce::Component::SafePointer<juce::Component> selector (tabs->page.colourSelector());
    ASSERT_NE (selector, nullptr);
    // The preferences' top-level window must be deleted along with the selector inside it.
    juce::Component::SafePointer<juce::Component> window (tabs->getTopLevelComponent());
    // A change whose message is still queued when the editor goes.
    dynamic_cast<juce::ColourSelector&> (*selector).setCurrentColour (juce::Colours::red);

    e.closeEditor();
    EXPECT_EQ (selector, nullptr);
    EXPECT_EQ (window, nullptr);
    e.expectUntouched();
}

TEST (EditorDialogs, AColourPickedAfterTheEditorWentIsNotApplied)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ClosingEditor e;
    e.open->editor->openPreferences();
    auto* tabs = dynamic_cast<cv::vokra::PreferencesTabs*> (e.open->editor->preferencesContent());
    ASSERT_NE (tabs, nullptr);
    press (control<cv::vokra::PipetteButton> (tabs->page, "pipetteButton"));
    auto* overlay = waitForColourPicker ({ 5, 5 });
    ASSERT_NE (overlay, nullptr);

    e.closeEditor();
    // A left click on the overlay is the pick itself; made after the close, it must not set the
    // accent.
    overlay->mouseDown (
        mouseEvent (*overlay, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }));
    e.expectUntouched();
}

} // namespace
} // namespace vokra_test
