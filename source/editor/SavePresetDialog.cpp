/*
 * Builds the two call-out components of saving a preset. SavePresetDialog fills its category box
 * from the manager's categories, checks the fields on Save, and calls onSave before dismissing
 * itself. Its + Folder button launches a FolderNameInput through folderInput, whose answer comes
 * back through addCategory. Warnings and the replace confirmation share warningLabel, and
 * confirmedReplacement remembers which existing file the last Save asked about.
 */
#include "editor/SavePresetDialog.h"

namespace
{
constexpr float kLabelFontHeight = 11.0f;
constexpr float kFieldFontHeight = 12.0f;
constexpr juce::uint32 kHintColour = 0xff808080;

juce::Font fieldFont()
{
    return juce::Font ("Inter", kFieldFontHeight, juce::Font::plain);
}

constexpr juce::uint32 kWarningColour = 0xffa8404c;
} // namespace

//==============================================================================
FolderNameInput::FolderNameInput()
{
    nameEditor.setFont (fieldFont());
    nameEditor.setTextToShowWhenEmpty ("NEW FOLDER NAME...", juce::Colour (kHintColour));
    // Return and OK both confirm, so either way the box reports and closes.
    nameEditor.onReturnKey = [this] { confirm(); };
    okButton.onClick = [this] { confirm(); };
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (okButton);
    setSize (kWidth, kHeight);
}

void FolderNameInput::confirm()
{
    const auto text = nameEditor.getText().trim();
    if (text.isNotEmpty() && onNameEntered)
        onNameEntered (text);
    cv::vokra::dismissEnclosingCallOut (*this);
}

void FolderNameInput::resized()
{
    auto area = getLocalBounds().reduced (6, 8);
    okButton.setBounds (area.removeFromRight (42).reduced (1, 0));
    area.removeFromRight (4);
    nameEditor.setBounds (area);
}

//==============================================================================
SavePresetDialog::SavePresetDialog (PresetManager& presetManager,
                                    const juce::String& initialCategory,
                                    const juce::String& initialName)
    : manager (presetManager)
{
    for (auto* label : { &categoryLabel, &nameLabel })
    {
        label->setFont (juce::Font ("Inter", "Bold", kLabelFontHeight));
        label->setJustificationType (juce::Justification::centredRight);
    }
    categoryLabel.setText ("Category:", juce::dontSendNotification);
    nameLabel.setText ("Preset Name:", juce::dontSendNotification);

    categoryBox.setEditableText (true);
    // Item IDs start at 1, since a ComboBox treats ID 0 as no item; addCategory continues this
    // numbering.
    categoryBox.addItemList (manager.getCategories(), 1);
    // The box is editable, so an initial category that is not among the listed ones still shows,
    // as typed text.
    if (initialCategory.isNotEmpty())
        categoryBox.setText (initialCategory, juce::dontSendNotification);
    else if (categoryBox.getNumItems() > 0)
        categoryBox.setSelectedItemIndex (0, juce::dontSendNotification);

    newFolderButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    newFolderButton.onClick = [this] { newFolderClicked(); };

    nameEditor.setFont (fieldFont());
    nameEditor.setTextToShowWhenEmpty ("PRESET NAME...", juce::Colour (kHintColour));
    if (initialName.isNotEmpty())
    {
        nameEditor.setText (initialName, false);
        // Selecting the suggested name lets typing replace it in one go.
        nameEditor.selectAll();
    }
    nameEditor.onReturnKey = [this] { saveClicked(); };

    // The warning sits in the dialog: a message box over it would take the focus from the call-out
    // box, which then closes and loses what was typed.
    warningLabel.setComponentID ("saveWarning");
    warningLabel.setFont (juce::Font ("Inter", "Bold", kLabelFontHeight));
    warningLabel.setColour (juce::Label::textColourId, juce::Colour (kWarningColour));
    warningLabel.setJustificationType (juce::Justification::centredLeft);

    dialogSaveButton.onClick = [this] { saveClicked(); };
    dialogCancelButton.onClick = [this] { cv::vokra::dismissEnclosingCallOut (*this); };

    for (auto* child : std::initializer_list<juce::Component*> {
             &categoryLabel, &categoryBox, &newFolderButton, &nameLabel, &nameEditor, &warningLabel,
             &dialogSaveButton, &dialogCancelButton })
        addAndMakeVisible (child);
    setSize (kWidth, kHeight);
}

void SavePresetDialog::saveClicked()
{
    const auto category = categoryBox.getText().trim();
    const auto name = nameEditor.getText().trim();

    // The category is checked first, and an empty message clears an earlier warning, so the
    // label's text alone decides whether to go on.
    warningLabel.setText (category.isEmpty() ? "Please enter a category."
                          : name.isEmpty()   ? "Please enter a preset name."
                                             : juce::String(),
                          juce::dontSendNotification);
    if (warningLabel.getText().isNotEmpty())
        return;

    // Names that differ only in characters a file name cannot hold land in one file: the first
    // Save over a preset that exists asks, the second replaces it.
    const auto target = manager.presetFile (category, name);
    // Example: the first Save onto an existing file stores it in confirmedReplacement and warns; a
    // second Save with the same target passes, while a Save aimed at another existing file asks
    // again.
    if (target.exists() && target != confirmedReplacement)
    {
        confirmedReplacement = target;
        warningLabel.setText ("\"" + PresetManager::savedName (category, name) +
                                  "\" exists. Save again to replace it.",
                              juce::dontSendNotification);
        return;
    }

    // A save that wrote nothing keeps the dialog and its text for another try.
    if (onSave && ! onSave (category, name))
        return;
    // With no onSave set, a valid Save reaches here and closes the box without storing anything.
    cv::vokra::dismissEnclosingCallOut (*this);
}

void SavePresetDialog::newFolderClicked()
{
    auto input = std::make_unique<FolderNameInput>();
    // The folder box is a separate call-out, so its answer reaches the dialog through a
    // SafePointer and is dropped once the dialog is gone.
    input->onNameEntered = [safeThis = juce::Component::SafePointer<SavePresetDialog> (this)] (
                               const juce::String& text)
    {
        if (safeThis != nullptr)
            safeThis->addCategory (text);
    };
    folderInput.launch (std::move (input), newFolderButton);
}

void SavePresetDialog::addCategory (const juce::String& text)
{
    bool known = false;
    for (int i = 0; i < categoryBox.getNumItems() && ! known; ++i)
        known = categoryBox.getItemText (i).equalsIgnoreCase (text);
    if (! known)
        categoryBox.addItem (text, categoryBox.getNumItems() + 1);
    categoryBox.setText (text, juce::dontSendNotification);
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (cv::vokra::dialogAccent (*this));
}

void SavePresetDialog::resized()
{
    constexpr int kRowHeight = 26;
    constexpr int kLabelWidth = 82;
    constexpr int kGap = 4;
    constexpr int kFolderCellWidth = 74;
    constexpr int kButtonCellWidth = 80;

    // Rows from the top: category 26, gap 8, name 26, gap 4, warning 20, gap 4, buttons 26, which
    // is 114 of the 184 pixels left inside the 8-pixel margins.
    auto area = getLocalBounds().reduced (10, 8);

    auto categoryRow = area.removeFromTop (kRowHeight);
    categoryLabel.setBounds (categoryRow.removeFromLeft (kLabelWidth));
    categoryRow.removeFromLeft (kGap);
    // The + Folder cell is taken from the right first, so the category box gets whatever width
    // remains.
    newFolderButton.setBounds (categoryRow.removeFromRight (kFolderCellWidth).reduced (2, 1));
    categoryRow.removeFromRight (kGap);
    categoryBox.setBounds (categoryRow);

    area.removeFromTop (8);
    auto nameRow = area.removeFromTop (kRowHeight);
    nameLabel.setBounds (nameRow.removeFromLeft (kLabelWidth));
    nameRow.removeFromLeft (kGap);
    nameEditor.setBounds (nameRow);

    area.removeFromTop (4);
    // Trimming the label width and gap starts the warning under the fields rather than under the
    // labels.
    warningLabel.setBounds (area.removeFromTop (20).withTrimmedLeft (kLabelWidth + kGap));
    area.removeFromTop (4);
    auto buttonRow = area.removeFromTop (kRowHeight);
    dialogCancelButton.setBounds (buttonRow.removeFromRight (kButtonCellWidth).reduced (2, 1));
    buttonRow.removeFromRight (6);
    // Cancel sits at the far right and Save just left of it, 6 pixels apart.
    dialogSaveButton.setBounds (buttonRow.removeFromRight (kButtonCellWidth).reduced (2, 1));
}
