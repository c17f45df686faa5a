#pragma once

#include "editor/BandpassView.h"
#include "editor/Knob.h"
#include "editor/SlotHue.h"
#include "editor/ToggleChip.h"
#include "library/TagClassifier.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cv::vokra
{

class VokraProcessor;

// The die that re-rolls one slot's sample; it bumps up to 118 % and back over 200 ms after each
// click. Message thread only.
class BouncingDiceButton : public juce::Button, public juce::Timer
{
public:
    static constexpr int kBounceMs = 200;
    static constexpr int kFrameMs = 16;
    static constexpr float kBounceHeight = 0.18f;
    static constexpr float kPressedScale = 0.92f;

    explicit BouncingDiceButton (const SlotHue& slotHue);

    using juce::Button::clicked;
    void clicked() override;
    void timerCallback() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // The drawing's scale now: 1 at rest, the bump while bouncing, smaller while pressed.
    float currentScale (bool down) const;

    SlotHue hue;
    juce::uint32 clickTime = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BouncingDiceButton)
};

// The padlock that keeps a slot out of every randomization; toggles on click.
// Message thread only.
class SlotLockButton : public juce::Button
{
public:
    static constexpr juce::uint32 kLockedColour = 0xffa8404c;

    SlotLockButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotLockButton)
};

// The card of one sample slot: its title (sample type and band role), where its sample comes
// from (file name, place in the filtered list, scan progress), a drop target for folders and
// audio files that a click also browses for (a right-click offers more), the dice, the lock, mute
// and solo, the six knobs and, on the fourth card, the band-pass editor. It follows the processor
// by looking on the window's tick (followState) rather than by notifications. Message thread only.
class SlotPanel : public juce::Component,
                  public juce::FileDragAndDropTarget,
                  public juce::SettableTooltipClient
{
public:
    static constexpr int kPaddingX = 20;
    static constexpr int kTop = 18;
    static constexpr int kHeaderHeight = 40;
    static constexpr int kCounterHeight = 14;
    static constexpr int kBoxHeight = 38;
    static constexpr int kBoxGap = 14;
    static constexpr int kChipHeight = 26;
    static constexpr int kChipWidth = 64;
    static constexpr int kChipGap = 8;
    static constexpr int kKnobAreaGap = 16;
    static constexpr int kBandpassHeight = 54;
    static constexpr int kBandpassGap = 10;
    static constexpr int kKnobHeight = 33;
    static constexpr int kKnobGap = 8;
    // The chooser's modes: what a click on the sample box offers, and the menu's two choices.
    static constexpr int kChooseFolderOrFile = juce::FileBrowserComponent::openMode |
                                               juce::FileBrowserComponent::canSelectFiles |
                                               juce::FileBrowserComponent::canSelectDirectories;
    static constexpr int kChooseFolder =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    static constexpr int kChooseFile =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    SlotPanel (VokraProcessor& processor, int slotIndex);
    ~SlotPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    // Repaints the card, and its band-pass curve, when what they show has changed.
    void followState();
    void mouseDown (const juce::MouseEvent& e) override;
    // Read out as the card's title with its sample; pressing it opens the chooser, its menu is
    // the sample box's.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Opens a chooser in one of the modes above; what it picks goes to sourceChosen. Opens the
    // system's chooser unless replaced (tests open no dialog).
    std::function<void (int chooserFlags)> launchChooser;
    // A folder or file picked in the chooser: the same as dropping it on the card.
    void sourceChosen (const juce::File& chosen);
    // The sample box's right-click menu: choose a folder or a file; show or copy the current file.
    juce::PopupMenu sourceMenu();
    // Where the chooser opens.
    juce::File chooserStart() const;
    // Where the file name or the invitation to drop one is drawn.
    juce::Rectangle<int> sampleBoxArea() const;

    // The dice's action: another file of the slot's filtered list, unless the slot is locked;
    // an audition follows in every case.
    void rerollSample();

    // What the card shows now.
    juce::String titleText() const;
    juce::String roleText() const;
    // Empty while the slot scans.
    juce::String counterText() const;
    // The file name, or the invitation to drop one.
    juce::String sampleText() const;
    juce::String tooltipAt (juce::Point<int> position) const;
    // "ADDING SAMPLES" and one to three dots, one more every 350 ms.
    static juce::String scanningText (juce::uint32 millisecondCounter);
    bool isDragHovering() const { return dragHover; }
    // Under whole words, when the slot finds fewer than three files: what another level would
    // give ("+6 WITH ANY NAME FORM"), or empty. The button beside the counter says it and
    // switches to that level with one click.
    juce::String levelHintText() const { return levelHint; }
    juce::TextButton& getLevelButton() { return levelButton; }

    BouncingDiceButton& getDiceButton() { return diceButton; }
    SlotLockButton& getLockButton() { return lockButton; }
    ToggleChip& getMuteChip() { return *muteChip; }
    ToggleChip& getSoloChip() { return *soloChip; }
    const juce::OwnedArray<Knob>& getKnobs() const { return knobs; }
    Knob* findKnob (const juce::String& paramId) const;
    // Only the fourth card has one.
    BandpassView* getBandpassView() const { return bandpassView.get(); }

private:
    struct Rows;
    juce::Rectangle<int> contentArea() const;
    Rows rows() const;
    void buildKnobs();
    // The file the card names: its place in the list, else the file the slot plays.
    juce::File currentFile() const;
    bool hasCurrentFile() const;
    void paintCard (juce::Graphics& g);
    void paintTitleAndRole (juce::Graphics& g, const Rows& r, juce::Colour ink);
    void paintCounter (juce::Graphics& g, const Rows& r, juce::Colour ink);
    void paintScanning (juce::Graphics& g, const Rows& r);
    void paintSampleBox (juce::Graphics& g, const Rows& r);
    void openSystemChooser (int chooserFlags);
    void updateLevelHint();

    VokraProcessor& processor;
    int slotIndex;
    SlotHue hue;
    BouncingDiceButton diceButton;
    std::unique_ptr<ToggleChip> muteChip, soloChip;
    SlotLockButton lockButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lockAttachment;
    juce::OwnedArray<Knob> knobs;
    std::unique_ptr<BandpassView> bandpassView;
    bool dragHover = false;
    juce::TextButton levelButton;
    juce::String levelHint, levelHintKey;
    tags::Matching hintLevel = tags::Matching::names;
    juce::String shownState() const;
    void noteShownState (juce::Graphics& g);
    // What the card shows on screen, or what a repaint already asked for; empty when parts of
    // it show different states.
    juce::String lastShown;
    juce::Rectangle<int> fileNameArea;
    // The open chooser; closes with the card.
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotPanel)
};

} // namespace cv::vokra
