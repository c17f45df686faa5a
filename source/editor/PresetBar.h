#pragma once

#include "editor/CallOutHandle.h"
#include "editor/IconButtons.h"
#include "editor/PillLabel.h"
#include "files/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cv::vokra
{

// The editor's preset row: the current preset's name (a click opens the browser), previous and
// next through the whole library, save as a new preset and save over the current one. Owns the
// editor's preset store and the browser and save dialog it opens; both close with it.
// Message thread only.
class PresetBar : public juce::Component
{
public:
    static constexpr int kWidth = 384;
    static constexpr int kHeight = 34;

    explicit PresetBar (VokraProcessor& processor);
    ~PresetBar() override;

    // Refills presetList from the library: by category, then by name.
    void rebuildPresetList();
    // Loads and applies one entry; the index wraps around the list.
    void loadPresetByIndex (int index);
    // Restores the preset's state into the processor and shows its name.
    void applyPreset (const PresetManager::Preset& preset);
    void saveOverCurrent();
    void openSaveDialog();
    void openPresetBrowser();

    // Stores the current sound as a preset; what the save dialog's Save does.
    // False, with a message, when the file could not be written; nothing is renamed then.
    bool saveCurrentAs (const juce::String& category, const juce::String& name);
    // What the browser's load does.
    void presetLoadedInBrowser (const PresetManager::Preset& preset);

    // Points the bar at another library (tests keep theirs in a temporary folder).
    void usePresetStore (std::unique_ptr<PresetManager> store);
    PresetManager& store() { return *presetManager; }

    // Closes the browser, the save dialog and the overwrite question now.
    void closeDialogs();

    // Shows the processor's preset: its name, a mark once the sound changed, and its place in
    // the list. The name changes under the bar through undo and a host's restore.
    void followPreset();
    // "(init)" without a preset; the name, then " *" once modified.
    static juce::String displayName (const PresetIdentity& preset);

    void resized() override;

    // Runs after a preset was applied: the views that show the sound repaint.
    std::function<void()> onPresetApplied;

    juce::StringArray presetList; // "category/name" per preset
    int currentPreset = -1;

    PillLabel presetName;
    ChevronButton prevButton { -1 };
    ChevronButton nextButton { 1 };
    DisketteButton saveButton;
    SaveOverButton saveOverButton;

    CallOutHandle browserBox;
    CallOutHandle saveBox;
    // The open overwrite question, answered "Cancel" when the bar goes.
    juce::Component::SafePointer<juce::Component> overwriteQuestion;

private:
    void updateSaveOverButton();
    juce::String currentTagText() const;
    // Names the saved or loaded preset, unmodified, as the sound's current step.
    void nameCurrentPreset (const juce::String& category, const juce::String& name, bool saved);

    void showPreset (const PresetIdentity& preset);

    VokraProcessor& processor;
    std::unique_ptr<PresetManager> presetManager;
    PresetIdentity shownPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace cv::vokra
