#pragma once

#include "editor/CallOutHandle.h"
#include "files/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small box that names a new category for the save dialog. Lives in its own call-out box
// and closes itself. Message thread only.
class FolderNameInput : public juce::Component
{
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 46;

    FolderNameInput();

    // Hands a non-blank name to onNameEntered, then closes the box (also for a blank one).
    void confirm();
    void resized() override;

    std::function<void (const juce::String&)> onNameEntered;
    juce::TextEditor nameEditor;
    juce::TextButton okButton { "OK" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderNameInput)
};

// Collects a category and a name for a new preset; storing it is the caller's onSave. Lives in a
// call-out box and closes itself. Message thread only.
class SavePresetDialog : public juce::Component
{
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;

    SavePresetDialog (PresetManager& manager, const juce::String& initialCategory,
                      const juce::String& initialName);

    // Warns in the dialog about an empty category or name, or about a preset of that file name
    // that a second click replaces; otherwise hands both, trimmed, to onSave and closes the box
    // once onSave reports the preset written.
    void saveClicked();
    // Opens the folder-name box; the name becomes a category of the box, not yet a folder.
    void newFolderClicked();
    // The folder-name box's answer: an existing category matching it in any case is not added
    // twice, and the box takes the text as typed.
    void addCategory (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<bool (const juce::String& category, const juce::String& name)> onSave;

    PresetManager& manager;
    juce::Label categoryLabel;
    juce::ComboBox categoryBox;
    juce::TextButton newFolderButton { "+ Folder" };
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::Label warningLabel;
    juce::TextButton dialogSaveButton { "Save" };
    juce::TextButton dialogCancelButton { "Cancel" };

    // The open folder-name box; it goes when the dialog goes.
    cv::vokra::CallOutHandle folderInput;

private:
    juce::File confirmedReplacement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
