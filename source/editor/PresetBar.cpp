/*
 * Shows the current preset's name beside previous, next, save-as and save-over buttons, all driven
 * by the processor session's preset identity. Presets are flattened into a "category/name" list
 * that previous and next step through with wrap-around. The index into that list, currentPreset,
 * is looked up again from the session whenever the shown identity changes. Loading and saving both
 * record an undo step before changing state, then rename the session's preset and refresh the
 * label. The browser, save dialog and overwrite question are asynchronous: their callbacks hold
 * SafePointers, and closeDialogs shuts them before the bar goes or the preset store is swapped.
 */
#include "editor/PresetBar.h"

#include "editor/PresetBrowser.h"
#include "editor/SavePresetDialog.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetState.h"
#include "processor/SoundHistory.h"

namespace cv::vokra
{
namespace
{
constexpr int kNameWidth = 240;
constexpr int kIconWidth = 30;
constexpr int kIconGap = 6;
// Only this result from the overwrite question leads to a save; any other result, including the 0
// sent by closeDialogs, does nothing.
constexpr int kOverwriteResult = 1;
// The label's text when the session has no preset name.
const juce::String kNoPreset { "(init)" };
const juce::String kModifiedMark { PillLabel::kKeptMark };

struct Entry
{
    juce::String category;
    juce::String name;
};

// The split is at the first "/": "Drums/Kick A" gives {"Drums", "Kick A"}, while a string without
// a slash gives the whole string as category and an empty name.
Entry splitEntry (const juce::String& entry)
{
    return { entry.upToFirstOccurrenceOf ("/", false, false),
             entry.fromFirstOccurrenceOf ("/", false, false) };
}
} // namespace

PresetBar::PresetBar (VokraProcessor& p)
    : processor (p), presetManager (std::make_unique<PresetManager>())
{
    presetName.setComponentID ("presetName");
    presetName.setText (kNoPreset, juce::dontSendNotification);
    presetName.setTooltip ("Click to browse / load presets.");
    presetName.onClick = [this] { openPresetBrowser(); };

    prevButton.setComponentID ("prevButton");
    prevButton.setTooltip ("Previous preset.");
    prevButton.setTitle ("Previous Preset");
    // Previous and next pass an unbounded index and loadPresetByIndex wraps it. With currentPreset
    // at -1, next loads entry 0 and previous loads the second-to-last entry.
    prevButton.onClick = [this] { loadPresetByIndex (currentPreset - 1); };

    nextButton.setComponentID ("nextButton");
    nextButton.setTooltip ("Next preset.");
    nextButton.setTitle ("Next Preset");
    nextButton.onClick = [this] { loadPresetByIndex (currentPreset + 1); };

    saveButton.setComponentID ("saveButton");
    saveButton.setTooltip ("Save the current state as a preset.");
    saveButton.setTitle ("Save Preset As");
    saveButton.onClick = [this] { openSaveDialog(); };

    saveOverButton.setComponentID ("saveOverButton");
    saveOverButton.setTooltip ("Save over the current preset.");
    saveOverButton.onClick = [this] { saveOverCurrent(); };

    for (auto* child : std::initializer_list<juce::Component*> {
             &presetName, &prevButton, &nextButton, &saveButton, &saveOverButton })
        addAndMakeVisible (child);

    // The list is built first because showPreset looks up the current entry in it.
    rebuildPresetList();
    showPreset (processor.session().presetIdentity());
}

PresetBar::~PresetBar()
{
    closeDialogs();
}

void PresetBar::closeDialogs()
{
    // Closing the pop-ups and ending the question with 0 means none of their callbacks can act on
    // a bar that is going.
    browserBox.close();
    saveBox.close();
    if (overwriteQuestion != nullptr)
        overwriteQuestion->exitModalState (0);
}

void PresetBar::usePresetStore (std::unique_ptr<PresetManager> newStore)
{
    // The browser and save dialog are built on *presetManager, so they are closed before the store
    // they refer to is replaced.
    closeDialogs();
    presetManager = std::move (newStore);
    rebuildPresetList();
    showPreset (processor.session().presetIdentity());
}

juce::String PresetBar::displayName (const PresetIdentity& preset)
{
    // Example: an unmodified, unnamed sound shows "(init)"; a modified "Pad" shows "Pad" followed
    // by the kept mark.
    const auto name = preset.name.isEmpty() ? kNoPreset : preset.name;
    return preset.modified ? name + kModifiedMark : name;
}

// Runs on every tick of the window: only a change of the preset moves the list's current entry,
// which an entry that failed to load keeps otherwise.
void PresetBar::followPreset()
{
    const auto preset = processor.session().presetIdentity();
    // A change in any of the three fields triggers a refresh; otherwise currentPreset is left
    // exactly where it is.
    if (preset.name != shownPreset.name || preset.category != shownPreset.category ||
        preset.modified != shownPreset.modified)
        showPreset (preset);
}

void PresetBar::showPreset (const PresetIdentity& preset)
{
    shownPreset = preset;
    presetName.setText (displayName (preset), juce::dontSendNotification);
    // Typed names that sanitising changed are not in the list: no current entry then.
    currentPreset =
        preset.name.isEmpty() ? -1 : presetList.indexOf (preset.category + "/" + preset.name);
    updateSaveOverButton();
}

void PresetBar::resized()
{
    auto area = getLocalBounds();
    presetName.setBounds (area.removeFromLeft (kNameWidth));
    for (auto* button : std::initializer_list<juce::Component*> { &prevButton, &nextButton,
                                                                  &saveButton, &saveOverButton })
    {
        area.removeFromLeft (kIconGap);
        button->setBounds (area.removeFromLeft (kIconWidth));
    }
}

// A sound changed from no preset (after INIT, say) has nothing to save over: the button then
// saves it as a new preset.
void PresetBar::updateSaveOverButton()
{
    saveOverButton.setEnabled (juce::isPositiveAndBelow (currentPreset, presetList.size()) ||
                               (shownPreset.name.isEmpty() && shownPreset.modified));
}

void PresetBar::rebuildPresetList()
{
    presetList.clear();
    // Entries follow the order in which the store returns categories and presets, which is the
    // order previous and next step through.
    for (const auto& category : presetManager->getCategories())
        for (const auto& preset : presetManager->getPresetsInCategory (category))
            presetList.add (category + "/" + preset);
}

void PresetBar::loadPresetByIndex (int index)
{
    const int count = presetList.size();
    if (count == 0)
        return;

    // The double modulo also wraps negative indices. With count 5, index -1 gives -1 + 5 = 4, then
    // 4 % 5 = 4; index 5 gives 0.
    currentPreset = ((index % count) + count) % count;
    const auto entry = splitEntry (presetList[currentPreset]);
    PresetManager::Preset preset;
    // currentPreset has already moved, so if the load fails, the next step continues from the
    // failed entry.
    if (presetManager->loadPreset (entry.category, entry.name, preset))
        applyPreset (preset);
    updateSaveOverButton();
}

void PresetBar::applyPreset (const PresetManager::Preset& preset)
{
    // What the user changed before the load stays a step of its own.
    processor.history().record();
    // The state is applied first, then the identity is renamed, so showPreset sees the new preset.
    presetstate::apply (processor, preset);
    nameCurrentPreset (preset.category, preset.name, false);
    if (onPresetApplied)
        onPresetApplied();
}

void PresetBar::nameCurrentPreset (const juce::String& category, const juce::String& name,
                                   bool saved)
{
    // A freshly loaded or saved preset always starts out unmodified.
    processor.session().setPresetIdentity ({ category, name, false });
    if (saved)
        processor.history().presetSaved();
    else
        processor.history().presetLoaded();
    showPreset (processor.session().presetIdentity());
}

bool PresetBar::saveCurrentAs (const juce::String& category, const juce::String& name)
{
    // The preset's own state names it, so loading it into a session names it there too.
    processor.history().record();
    // The identity from before the save is held so a failed write can put it back.
    const auto previous = processor.session().presetIdentity();
    if (! presetManager->savePreset (presetstate::capture (processor, category, name)))
    {
        // Nothing was written: the sound keeps its old name, and an open dialog its text.
        processor.session().setPresetIdentity (previous);
        juce::AlertWindow::showAsync (
            juce::MessageBoxOptions()
                .withIconType (juce::MessageBoxIconType::WarningIcon)
                .withTitle ("Preset not saved")
                .withMessage ("\"" + name + "\" could not be written to " +
                              presetManager->getRoot().getFullPathName() + ".")
                .withButton ("OK"),
            nullptr);
        return false;
    }
    // The list is rebuilt first so that a newly saved name already has an index when
    // nameCurrentPreset calls showPreset.
    rebuildPresetList();
    nameCurrentPreset (category, name, true);
    return true;
}

void PresetBar::presetLoadedInBrowser (const PresetManager::Preset& preset)
{
    applyPreset (preset);
}

void PresetBar::saveOverCurrent()
{
    // Without a valid entry, an unnamed but modified sound opens the save-as dialog instead;
    // anything else does nothing, matching updateSaveOverButton.
    if (! juce::isPositiveAndBelow (currentPreset, presetList.size()))
    {
        if (shownPreset.name.isEmpty() && shownPreset.modified)
            saveButton.triggerClick();
        return;
    }

    const auto entry = splitEntry (presetList[currentPreset]);
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Overwrite preset")
            .withMessage ("Overwrite \"" + entry.name + "\" with the current settings?")
            .withButton ("Overwrite")
            .withButton ("Cancel");
    juce::AlertWindow::showAsync (
        options,
        [safeThis = juce::Component::SafePointer<PresetBar> (this), entry] (int result)
        {
            if (result != kOverwriteResult || safeThis == nullptr)
                return;
            safeThis->saveCurrentAs (entry.category, entry.name);
        });
    // The box is on screen and in front once showAsync returns on the message thread.
    overwriteQuestion =
        dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

void PresetBar::openSaveDialog()
{
    auto dialog =
        std::make_unique<SavePresetDialog> (*presetManager, juce::String(), juce::String());
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->setSize (SavePresetDialog::kWidth, SavePresetDialog::kHeight);
    dialog->onSave = [safeThis = juce::Component::SafePointer<PresetBar> (this)] (
                         const juce::String& category, const juce::String& name)
    { return safeThis != nullptr && safeThis->saveCurrentAs (category, name); };
    saveBox.launch (std::move (dialog), saveButton);
}

void PresetBar::openPresetBrowser()
{
    // Where the current preset lives; without one, where the sample type's presets would.
    const auto current = processor.session().presetIdentity();
    auto browser = std::make_unique<PresetBrowser> (
        *presetManager, current.name.isNotEmpty() ? current.category : currentTagText());
    browser->setLookAndFeel (&getLookAndFeel());
    browser->setSize (PresetBrowser::kWidth, PresetBrowser::kHeight);
    browser->onLoad = [safeThis = juce::Component::SafePointer<PresetBar> (this)] (
                          const PresetManager::Preset& preset)
    {
        if (safeThis != nullptr)
            safeThis->presetLoadedInBrowser (preset);
    };
    browserBox.launch (std::move (browser), presetName);
}

// The browser opens on the category named like the current sample type.
juce::String PresetBar::currentTagText() const
{
    // Gives an empty string when the parameter is missing or is not a choice parameter; otherwise,
    // the choice's name in capitals.
    if (auto* tag = dynamic_cast<juce::AudioParameterChoice*> (
            processor.parameterTree().getParameter (ids::globalTag)))
        return tag->getCurrentChoiceName().toUpperCase();
    return {};
}

} // namespace cv::vokra
