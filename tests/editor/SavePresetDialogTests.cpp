/*
 * Checks the preset-saving dialog and its folder-name box as the editor uses them. The tests cover
 * exact child bounds at fixed sizes, and the starting category and name taken from a PresetManager
 * over a temporary folder. They also cover what the Save button, Return, the + Folder button and
 * addCategory do. The dialog only gathers a category and a name and hands them, trimmed, to its
 * onSave callback. The store is read for its categories and for clashes with files already there.
 * Tests that look for windows or alerts on screen are skipped when no display is present.
 */
#include "editor/CallOutHandle.h"
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/SavePresetDialog.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// Pairs a child component with the bounds it must have; the what text is streamed into a failing
// check so the failing child is named.
struct Placement
{
    const char* what;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

TEST (SavePresetDialog, LayoutAt360By200)
{
    TempFolder temp;
    PresetManager store (temp.path());
    SavePresetDialog dialog (store, {}, {});
    // The rectangles below are in the dialog's own coordinates at exactly this size.
    dialog.setSize (360, 200);

    // Labels take x 10 to 92 and fields start at 96. The category box ends at 272, and + Folder
    // sits 6 px on at 278, ending at 348 like Cancel (272 + 76), 12 px short of the 360 edge. The
    // name editor and warning run to 350. Buttons are 24 high, so + Folder at y 9 is centred in
    // the 26-high row at y 8.
    const Placement expected[] {
        { "Category:", &dialog.categoryLabel, { 10, 8, 82, 26 } },
        { "category box", &dialog.categoryBox, { 96, 8, 176, 26 } },
        { "+ Folder", &dialog.newFolderButton, { 278, 9, 70, 24 } },
        { "Preset Name:", &dialog.nameLabel, { 10, 42, 82, 26 } },
        { "name", &dialog.nameEditor, { 96, 42, 254, 26 } },
        { "warning", &dialog.warningLabel, { 96, 72, 254, 20 } },
        { "Save", &dialog.dialogSaveButton, { 186, 97, 76, 24 } },
        { "Cancel", &dialog.dialogCancelButton, { 272, 97, 76, 24 } },
    };
    for (const auto& place : expected)
        EXPECT_EQ (place.component->getBounds(), place.bounds) << place.what;
}

TEST (FolderNameInput, LayoutAt240By46)
{
    // No setSize call is made, so the 240 by 46 checked below is the size the input gives itself.
    FolderNameInput input;
    EXPECT_EQ (input.getBounds(), juce::Rectangle<int> (0, 0, 240, 46));
    // The editor spans x 6 to 188, then a 5 px gap, then OK from 193 to 233. Both are 30 high from
    // y 8, leaving 8 px below within the 46.
    EXPECT_EQ (input.okButton.getBounds(), juce::Rectangle<int> (193, 8, 40, 30));
    EXPECT_EQ (input.nameEditor.getBounds(), juce::Rectangle<int> (6, 8, 182, 30));
    EXPECT_EQ (input.nameEditor.getTextToShowWhenEmpty(), "NEW FOLDER NAME...");
}

TEST (SavePresetDialog, StartsOnTheFirstCategoryOrTheGivenOneWithTheNameSelected)
{
    TempFolder temp;
    PresetManager store (temp.path());
    // These two categories sort differently by case. 'D' (68) comes before 'b' (98) by code point,
    // so "Drums" is first although "bass" would lead if case were ignored.
    writePreset (store, "bass", "a");
    writePreset (store, "Drums", "b");

    SavePresetDialog fresh (store, {}, {});
    EXPECT_EQ (fresh.categoryBox.getNumItems(), 2);
    EXPECT_EQ (fresh.categoryBox.getText(), "Drums"); // sorted by code point
    EXPECT_TRUE (fresh.nameEditor.isEmpty());
    EXPECT_EQ (fresh.nameEditor.getTextToShowWhenEmpty(), "PRESET NAME...");

    // A category not in the store is still shown as given. The given name is selected, so typing
    // replaces it.
    SavePresetDialog given (store, "Loops", "My Kit");
    EXPECT_EQ (given.categoryBox.getText(), "Loops");
    EXPECT_EQ (given.nameEditor.getText(), "My Kit");
    EXPECT_EQ (given.nameEditor.getHighlightedText(), "My Kit");

    // With no categories at all the box is left blank.
    TempFolder emptyRoot;
    PresetManager emptyStore (emptyRoot.path());
    SavePresetDialog empty (emptyStore, {}, {});
    EXPECT_TRUE (empty.categoryBox.getText().isEmpty());
}

TEST (SavePresetDialog, SaveButtonAndReturnHandTheTrimmedTextsToOnSave)
{
    TempFolder temp;
    PresetManager store (temp.path());

    // The same setup runs once through the Save button and once through Return in the name editor;
    // both must reach onSave.
    for (const bool viaReturn : { false, true })
    {
        SavePresetDialog dialog (store, {}, {});
        juce::StringArray saved;
        dialog.onSave = [&] (const juce::String& category, const juce::String& name)
        {
            saved = { category, name };
            return true;
        };
        // Both fields get leading and trailing spaces. Only the ends may be trimmed; the inner
        // slash, colon and space must survive.
        dialog.categoryBox.setText ("  Drums/808 ", juce::dontSendNotification);
        dialog.nameEditor.setText (" Big: One  ", false);

        if (viaReturn)
        {
            dialog.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // Pending messages are run so any handling that Return posts has happened before the
            // result is checked.
            runPendingMessages();
        }
        else
        {
            press (dialog.dialogSaveButton);
        }
        EXPECT_EQ (saved, juce::StringArray ({ "Drums/808", "Big: One" }))
            << (viaReturn ? "Return" : "Save");
    }
    // The dialog only collects the names: nothing is written by it.
    EXPECT_TRUE (store.getCategories().isEmpty());
}

// "Sa*me" would be saved over "Sa:me": both are the file "Sa_me". The first Save says so, the
// second replaces it; another name is saved at once.
TEST (SavePresetDialog, ASaveOverAnExistingPresetAsksFirst)
{
    TempFolder temp;
    PresetManager store (temp.path());
    // An existing preset whose name maps to the same file as "Sa*me". Its file text is kept to
    // prove the first Save leaves it untouched.
    ASSERT_TRUE (store.savePreset ({ "Sa:me", "Drums", "c3RhdGU=" }));
    const auto before = store.presetFile ("Drums", "Sa:me").loadFileAsString();

    SavePresetDialog dialog (store, {}, {});
    int saves = 0;
    // Counts calls. The comparison is true after every increment, so each call reports success.
    dialog.onSave = [&] (const juce::String&, const juce::String&) { return ++saves > 0; };
    dialog.categoryBox.setText ("Drums", juce::dontSendNotification);
    dialog.nameEditor.setText ("Sa*me", false);
    press (dialog.dialogSaveButton);
    // On the first press onSave is not called, and the warning names the clashing file by its
    // sanitised name.
    EXPECT_EQ (saves, 0);
    EXPECT_EQ (dialog.warningLabel.getText(), "\"Drums/Sa_me\" exists. Save again to replace it.");
    EXPECT_EQ (store.presetFile ("Drums", "Sa:me").loadFileAsString(), before);
    // A second press with the same texts goes through, so the warning doubles as the confirmation.
    press (dialog.dialogSaveButton);
    EXPECT_EQ (saves, 1);

    // A fresh dialog with a name that has no file behind it saves on the first press.
    SavePresetDialog other (store, {}, {});
    other.onSave = dialog.onSave;
    other.categoryBox.setText ("Drums", juce::dontSendNotification);
    other.nameEditor.setText ("Different", false);
    press (other.dialogSaveButton);
    EXPECT_EQ (saves, 2);
}

TEST (SavePresetDialog, BlankFieldsWarnAndSaveNothing)
{
    // Alerts are looked for on screen, which needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* category;
        const char* name;
        const char* warning;
    };
    // With both fields blank only the category warning shows, so the category is checked before
    // the name.
    const Case cases[] {
        { "   ", "Kick", "Please enter a category." },
        { "Drums", "   ", "Please enter a preset name." },
        { "", "", "Please enter a category." },
    };

    TempFolder temp;
    PresetManager store (temp.path());
    for (const auto& c : cases)
    {
        SavePresetDialog dialog (store, {}, {});
        bool saved = false;
        dialog.onSave = [&] (const juce::String&, const juce::String&) { return saved = true; };
        dialog.categoryBox.setText (c.category, juce::dontSendNotification);
        dialog.nameEditor.setText (c.name, false);
        // saveClicked is called directly, then messages run so that any posted alert would have
        // appeared before frontAlert is asked.
        dialog.saveClicked();
        runPendingMessages();

        EXPECT_EQ (frontAlert(), nullptr) << c.warning;
        EXPECT_EQ (dialog.warningLabel.getText(), c.warning);
        EXPECT_TRUE (dialog.warningLabel.isVisible());
        EXPECT_FALSE (saved) << c.warning;
    }
}

TEST (SavePresetDialog, NewFolderMatchingACategoryInAnyCaseTakesTheTypedText)
{
    TempFolder temp;
    PresetManager store (temp.path());
    writePreset (store, "Drums", "a");
    SavePresetDialog dialog (store, {}, {});

    // The typed name differs from the existing "Drums" only in case. No second item is added, and
    // the box shows the typed spelling.
    dialog.addCategory ("drums");
    EXPECT_EQ (dialog.categoryBox.getNumItems(), 1);
    EXPECT_EQ (dialog.categoryBox.getText(), "drums");

    // A new name is appended at item index 1 with item id 2, one past the existing item, and
    // becomes the selection.
    dialog.addCategory ("Loops");
    ASSERT_EQ (dialog.categoryBox.getNumItems(), 2);
    EXPECT_EQ (dialog.categoryBox.getItemText (1), "Loops");
    EXPECT_EQ (dialog.categoryBox.getItemId (1), 2);
    EXPECT_EQ (dialog.categoryBox.getText(), "Loops");
    // No folder until a preset is saved into it.
    EXPECT_FALSE (temp.file ("Loops").exists());
}

TEST (FolderNameInput, OnlyANonBlankNameIsHandedOnTrimmed)
{
    // Each typed text is paired with the text onNameEntered must receive, or with nullptr where it
    // must not be called at all.
    const std::pair<const char*, const char*> cases[] { { "  Loops ", "Loops" },
                                                        { "   ", nullptr },
                                                        { "", nullptr } };
    for (const auto& [typed, handed] : cases)
    {
        FolderNameInput input;
        juce::String received;
        bool called = false;
        input.onNameEntered = [&] (const juce::String& text)
        {
            received = text;
            called = true;
        };
        input.nameEditor.setText (typed, false);
        // confirm is called directly. It trims the text and stays silent for empty or blank input.
        input.confirm();
        EXPECT_EQ (called, handed != nullptr) << typed;
        if (handed != nullptr)
        {
            EXPECT_EQ (received, handed);
        }
    }
}

TEST (SavePresetDialog, PlusFolderOpensTheNameBoxWhoseAnswerBecomesTheCategory)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempFolder temp;
    PresetManager store (temp.path());
    writePreset (store, "Drums", "a");
    // A window for the dialog to open in, as the editor is.
    juce::Component window;
    window.setSize (800, 600);
    // The anchor needs a window on the desktop so the call-out has somewhere to open.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    juce::Component anchor;
    anchor.setBounds (100, 100, 30, 30);
    window.addAndMakeVisible (anchor);
    // The dialog is launched in a call-out. The handle owns it, so the dialog is reached through
    // content() and cast back.
    cv::vokra::CallOutHandle dialogBox;
    dialogBox.launch (std::make_unique<SavePresetDialog> (store, juce::String(), juce::String()),
                      anchor);
    auto& dialog = dynamic_cast<SavePresetDialog&> (*dialogBox.content());

    // + Folder opens a second call-out, held by the dialog's folderInput handle, whose content is
    // a FolderNameInput.
    press (dialog.newFolderButton);
    ASSERT_TRUE (dialog.folderInput.isOpen());
    auto& input = dynamic_cast<FolderNameInput&> (*dialog.folderInput.content());
    input.nameEditor.setText ("Loops", false);
    press (input.okButton);

    // The inner call-out closes through the message loop, so messages run for up to 2000 ms until
    // it is gone. The outer dialog must stay open with the new category chosen.
    EXPECT_TRUE (runMessagesUntil ([&] { return ! dialog.folderInput.isOpen(); }, 2000));
    EXPECT_EQ (dialog.categoryBox.getText(), "Loops");
    EXPECT_TRUE (dialogBox.isOpen());

    // Cancel closes the outer call-out, which is likewise only seen after messages run.
    press (dialog.dialogCancelButton);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! dialogBox.isOpen(); }, 2000));
}

TEST (SavePresetDialog, Screenshot)
{
    TempFolder temp;
    PresetManager store (temp.path());
    writePreset (store, "Drums", "a");
    const juce::SharedResourcePointer<cv::vokra::FontRoutingDefault> fonts; // as inside the editor
    cv::vokra::VokraLookAndFeel look;
    // Theme colours are recomputed after the accent changes and before the dialog takes the look;
    // the pixel check below expects exactly this colour at (3, 3).
    look.accent = juce::Colour (0xffebebeb);
    look.updateThemeColours();
    SavePresetDialog dialog (store, {}, {});
    dialog.setLookAndFeel (&look);
    dialog.setSize (360, 200);

    // saveScreenshot returns the written image file. Reading it back checks the 360 px width and
    // the accent at (3, 3).
    const auto file = saveScreenshot (dialog, "save-preset-dialog");
    const auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), 360);
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xffebebeb));

    // After its warning, with what was typed still there.
    dialog.onSave = [] (const juce::String&, const juce::String&) { return false; };
    // A blank name with the default category makes saveClicked show the name warning, so this
    // onSave is never reached.
    dialog.nameEditor.setText ("   ", false);
    dialog.saveClicked();
    EXPECT_TRUE (saveScreenshot (dialog, "save-preset-dialog-warning").existsAsFile());
    // Detaches the local look and feel so the dialog no longer refers to it.
    dialog.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vokra_test
