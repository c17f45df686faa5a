#pragma once

#include "processor/ExportRenderer.h"

#include "editor/Canvas.h"
#include "editor/FocusRing.h"
#include "editor/HistoryButtons.h"
#include "editor/IconButtons.h"
#include "editor/IntensityDragger.h"
#include "editor/LockableRndButton.h"
#include "editor/MasterFxPanel.h"
#include "editor/MultibandVisualizer.h"
#include "editor/ParameterWatcher.h"
#include "editor/PreviewScheduler.h"
#include "editor/RndSegmentGroup.h"
#include "editor/SlotPanel.h"
#include "editor/VokraLookAndFeel.h"
#include "editor/WaveformView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace cv::vokra
{

class VokraProcessor;
class PresetBar;

// Work the editor hands to the randomization engine, the offline render and the preview, the
// export and the preferences. A hook left empty does nothing. Called on the message thread.
struct EditorActions
{
    std::function<void()> reloadSamples;
    std::function<void()> rerollTuning;
    std::function<void()> rerollKnobs;
    std::function<void()> rerollBands;
    std::function<void()> rerollMaster;
    std::function<void()> rerollRoundRobin;
    std::function<void()> renderOfflineToWaveform;
    std::function<void()> startPreview;
    std::function<void()> doExport;
    std::function<void()> openPreferences;
};

// The plug-in window: every panel on one 1400 x 1036 design canvas scaled to the window, the
// randomize bar, the sample-type chooser, the four slot cards, the master, waveform and band
// panels, the computer-keyboard playing, and a 66 ms timer that keeps the offline render and the
// automatic audition in step with every change. Message thread only, except parameterChanged
// (any thread). Exists while the host shows the window.
class VokraEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int kMinWidth = 880;
    static constexpr int kMaxWidth = 2 * Canvas::kWidth;
    static constexpr int kMinHeight = 651;
    static constexpr int kMaxHeight = 2 * Canvas::kHeight;
    // The zoom steps the options button's menu offers.
    static constexpr std::array<float, 7> kZoomSteps {
        0.75f, 0.9f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f
    };
    static constexpr int kTimerIntervalMs = 66;
    // On screen the display's frames drive the tick; the timer only stands in should they stop.
    static constexpr int kStandInTickMs = 500;
    // A prepared stand-alone that plays no block for this long has lost its device.
    static constexpr juce::uint32 kStalledOutputMs = 1000;
    static constexpr int kTooltipDelayMs = 600;
    // The tooltip window looks for the mouse eight times a second, so it lives only while the
    // mouse moves over the window and this long after.
    static constexpr juce::uint32 kTooltipLifeMs = 5000;
    // From closing the preferences to grabbing the screen for the eyedropper.
    static constexpr int kUncoverDelayMs = 150;
    // The row of computer keys that plays the twelve semitones above the root note and its octave.
    static constexpr const char* kKeyboardRow = "awsedftgyhujk";

    explicit VokraEditor (VokraProcessor& processor);
    ~VokraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // Hears the clicks of every child: a click anywhere but the options button closes the
    // preferences.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    // Brings the preferences window to the front, or opens it.
    void openPreferences();
    // The open preferences window's content, or null.
    juce::Component* preferencesContent() const;
    PresetBar& getPresetBar() { return *presetBar; }

    // The canvas's scale: the whole design fits the window, centred in it.
    float canvasScale() const;
    // Sizes the window to the design at this scale and remembers it as the user's choice.
    void setZoom (float zoom);
    // The zoom steps, with the current one ticked and those the screen cannot hold disabled; a
    // choice calls setZoom.
    juce::PopupMenu zoomMenu();
    // The editor's largest size that keeps its window, frame included, inside the usable area
    // of the screen it is on (the main screen before it is shown); the largest editor when there
    // is no screen.
    juce::Point<int> roomOnScreen() const;
    // Whether the window at this zoom fits the screen it is on.
    bool zoomFits (float zoom) const;
    // The zoom itself when it fits, else the largest step that fits, else the scale that fills
    // the screen's room.
    float fittingZoom (float zoom) const;

    // The label of the current sample type, upper-cased; empty without a "global_tag" choice.
    juce::String currentTagText() const;

    // The editor's render goes here (setRender) after each offline render.
    WaveformView& getWaveform() { return waveform; }
    SlotPanel& getSlotPanel (int slot) { return *slotPanels[static_cast<size_t> (slot)]; }

    EditorActions actions;

private:
    // Ticks while the timer runs: stopping it pauses the window's tick, however it is driven.
    void timerCallback() override;
    void parentHierarchyChanged() override;
    void onFrame();
    bool tickIsDue() const;
    void tick();
    void letTooltipsRest (juce::uint32 now);
    // Any thread.
    void parameterChanged();

    void buildRandomizeBar();
    void addRandomizeButton (juce::TextButton& button, const juce::String& tooltip);
    void bindLock (LockableRndButton& button, const juce::String& lockParamId);
    void buildSampleTypeBox();
    void buildTitle (juce::Label& title, const juce::String& componentId, const juce::String& text,
                     juce::Rectangle<int> bounds);
    void buildLogoButton();
    void buildSlotPanels();
    void buildWaveform();
    void buildBandEditors();
    void applyTheme();
    void listenToParameters();
    void styleStandaloneWindow();

    bool isLockEngaged (const juce::String& lockParamId) const;
    void randomizeThenAudition (const std::function<void()>& action);
    void randomizeAll();
    void rerollBands();
    void exportFromWaveform();
    void roundRobin();
    void initialise();
    void startPreview();
    void buildPresetBar();
    void buildHistoryButtons();
    // Undo (false) or redo (true) one step of the sound.
    void stepHistory (bool forward);
    void applyAccent (juce::Colour colour);
    void rememberZoom();
    // Sizes the editor to the design at this scale, within its limits.
    void sizeToZoom (float zoom);
    // Shrinks a window that the screen cannot hold to a zoom that fits; the dragged corner never
    // makes it larger than the screen.
    void fitToScreen();
    void pickScreenColour();
    void grabScreenColour();

    void setSampleType (int index);
    void stepSampleType (int delta);
    void followSampleType();
    void fadeTuningForMelodicTypes (bool melodic);
    void followPlayhead();
    void repaintWhenUncovered();
    // The stand-alone says in the window itself when it has no audio output.
    void buildNoAudioNotice();
    void followAudioOutput();
    void followCrop();
    void playComputerKey (int position);
    void connectActions();
    void showRender();

    VokraProcessor& processor;
    // Renders, normalises and exports the current sound for this window.
    ExportRenderer exportRenderer;
    // Declared first: every component below draws with these and goes before them.
    juce::SharedResourcePointer<FontRoutingDefault> fontRouting;
    VokraLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltips;
    juce::uint32 lastMouseMove = 0;

    PreviewScheduler scheduler;
    bool rrExport = false;
    // Computer keys down since their first press, by position in kKeyboardRow.
    std::array<bool, 13> heldKeys {};
    int lastSampleChange = 0;
    int lastTag = -2;
    // The desktop's windows (menus, dialogs, message boxes, tooltips) at the last tick.
    int desktopWindows = 0;
    // The window is woken for every frame of the display anyway; a tick that rides on those
    // frames costs no wake-up of its own.
    juce::VBlankAttachment frames;
    juce::uint32 lastTick = 0;
    // The blocks the processor had played when the window last saw them change.
    juce::uint32 lastBlocks = 0;
    juce::uint32 lastBlocksChanged = 0;
    bool wasPrepared = false;

    Canvas canvas;
    // Dragging the corner keeps the design's proportions; a size the host or the window manager
    // imposes is taken as it comes, so that the two never fight over the window.
    juce::ComponentBoundsConstrainer dragConstrainer;
    struct ZoomCorner : juce::ResizableCornerComponent
    {
        using juce::ResizableCornerComponent::ResizableCornerComponent;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        std::function<void()> onDragStart, onDragEnd;
    };
    ZoomCorner zoomCorner { this, &dragConstrainer };
    juce::Label randomizeTitle;
    RndSegmentGroup rndGroup;
    juce::TextButton initButton { "INIT" };
    LockableRndButton samplesButton { "SAMPLES" };
    LockableRndButton tuningButton { "TUNING" };
    LockableRndButton knobsButton { "KNOBS" };
    LockableRndButton bandsButton { "BANDS" };
    LockableRndButton masterButton { "MASTER" };
    LockableRndButton rrButton { "RR" };
    juce::TextButton allButton { "ALL" };
    CogwheelButton optionsButton;
    MasterFxPanel masterPanel;
    juce::Label instrumentTitle;
    juce::ComboBox tagBox;
    juce::Label presetTitle;
    std::unique_ptr<PresetBar> presetBar;
    HistoryButton undoButton { -1 };
    HistoryButton redoButton { 1 };
    std::unique_ptr<juce::DialogWindow> prefsWindow;
    juce::TextButton logoButton;
    juce::Label noAudioNotice;
    std::array<std::unique_ptr<SlotPanel>, 4> slotPanels;
    IntensityDragger intensity;
    WaveformView waveform;
    MultibandVisualizer bandView;

    // Over every panel, around the control that has the keyboard focus.
    FocusRing focusRing { *this };

    // Last: parameter changes stop arriving before anything they touch goes.
    std::unique_ptr<ParameterWatcher> parameterWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraEditor)
};

} // namespace cv::vokra
