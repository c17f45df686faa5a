#include "editor/PluginEditor.h"

#include "editor/FileManager.h"
#include "editor/PreferencesPanel.h"
#include "editor/PresetBar.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/SoundHistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cv::vokra
{
namespace
{
// The maker's web site, set once for the whole plug-in in the build (COMPANY_WEBSITE).
const juce::String kMakerWebsite { JucePlugin_ManufacturerWebsite };
const juce::String kLockSuffix { "  (right-click to lock - locked subsystems are skipped by ALL)" };

constexpr float kTitleFontHeight = 30.0f;
constexpr juce::uint32 kEndCapTextColour = 0xff5a1f28;
constexpr float kKeyVelocity = 0.8f;
constexpr int kKeyChannel = 1;
constexpr float kDisabledTuningAlpha = 0.4f;

const juce::Rectangle<int> kRandomizeTitleBounds { 312, 19, 776, 40 };
const juce::Rectangle<int> kRndGroupBounds { 312, 63, 776, 34 };
const juce::Rectangle<int> kOptionsBounds { 1340, 12, 44, 44 };
const juce::Rectangle<int> kMasterPanelBounds { 14, 620, 300, 216 };
const juce::Rectangle<int> kInstrumentTitleBounds { 374, 904, 240, 40 };
const juce::Rectangle<int> kTagBoxBounds { 374, 948, 240, 34 };
const juce::Rectangle<int> kPresetTitleBounds { 642, 904, 384, 40 };
const juce::Rectangle<int> kIntensityBounds { 1099, 12, 230, 92 };
const juce::Rectangle<int> kWaveformBounds { 326, 620, 524, 216 };
const juce::Rectangle<int> kNoAudioNoticeBounds { 14, 12, 290, 92 };
const juce::Rectangle<int> kBandViewBounds { 862, 620, 524, 216 };
// The four slot cards side by side.
constexpr int kSlotPanelLeft = 14;
constexpr int kSlotPanelStep = 346;
constexpr int kSlotPanelTop = 132;
constexpr int kSlotPanelWidth = 334;
constexpr int kSlotPanelHeight = 478;
constexpr int kLogoRight = 1376;
constexpr int kLogoTop = 953;
constexpr int kLogoHeight = 73;

struct TagItem
{
    const char* text;
    tags::TagChoice tag;
};

// The sample types offered in the box; the melodic ones are chosen elsewhere. A box item's id is
// the sample type's index + 1.
constexpr std::array<TagItem, 10> kTagItems { {
    { "KICK", tags::TagChoice::kick },
    { "SNARE", tags::TagChoice::snare },
    { "CLAP", tags::TagChoice::clap },
    { "PERC", tags::TagChoice::perc },
    { "TOM", tags::TagChoice::tom },
    { "HIHAT", tags::TagChoice::hat },
    { "SHAKER", tags::TagChoice::shakerTambourine },
    { "CYMBAL", tags::TagChoice::cymbalRide },
    { "FX", tags::TagChoice::fx },
    { "CUSTOM", tags::TagChoice::custom },
} };

int itemIdFor (tags::TagChoice tag)
{
    return static_cast<int> (tag) + 1;
}

void run (const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// The preferences window; its close button asks the editor to delete it later.
class PrefsWindow : public juce::DialogWindow
{
public:
    explicit PrefsWindow (juce::Colour background)
        : juce::DialogWindow ("Preferences", background, true, true)
    {
    }

    void closeButtonPressed() override
    {
        if (onClose)
            onClose();
    }

    std::function<void()> onClose;
};
} // namespace

VokraEditor::VokraEditor (VokraProcessor& p)
    : AudioProcessorEditor (p), processor (p), exportRenderer (p), masterPanel (p.parameterTree()),
      bandView (p)
{
    connectActions();
    setLookAndFeel (&lookAndFeel);

    canvas.setComponentID ("canvas");
    addAndMakeVisible (canvas);
    buildTitle (randomizeTitle, "randomizeTitle", "RANDOMIZE", kRandomizeTitleBounds);
    buildRandomizeBar();

    optionsButton.setComponentID ("optionsButton");
    optionsButton.setTooltip (
        "Options - accent colour, eyedropper, export folder / format / quality. Right-click: "
        "zoom.");
    actions.openPreferences = [this] { openPreferences(); };
    optionsButton.onClick = [this] { run (actions.openPreferences); };
    optionsButton.onMenu = [this]
    { zoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton)); };
    optionsButton.setBounds (kOptionsBounds);
    canvas.addAndMakeVisible (optionsButton);

    masterPanel.setComponentID ("masterPanel");
    masterPanel.setBounds (kMasterPanelBounds);
    canvas.addAndMakeVisible (masterPanel);

    buildTitle (instrumentTitle, "instrumentTitle", "INSTRUMENT", kInstrumentTitleBounds);
    buildSampleTypeBox();
    buildTitle (presetTitle, "presetTitle", "PRESET BROWSER", kPresetTitleBounds);
    buildPresetBar();
    buildHistoryButtons();
    buildLogoButton();
    buildNoAudioNotice();
    buildSlotPanels();
    buildWaveform();
    buildBandEditors();

    applyTheme();
    followSampleType();
    lastSampleChange = processor.library().sampleChanges();
    listenToParameters();

    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
    setResizable (true, false);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    dragConstrainer.setSizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    dragConstrainer.setFixedAspectRatio (static_cast<double> (Canvas::kWidth) / Canvas::kHeight);
    zoomCorner.setComponentID ("zoomCorner");
    zoomCorner.setAlwaysOnTop (true);
    zoomCorner.onDragStart = [this] { fitToScreen(); };
    zoomCorner.onDragEnd = [this] { rememberZoom(); };
    addAndMakeVisible (zoomCorner);
    // The remembered zoom stays the user's choice: a smaller screen opens a smaller window without
    // forgetting it.
    sizeToZoom (fittingZoom (processor.userSettings().zoom));
    frames = juce::VBlankAttachment (this, [this] { onFrame(); });
    parentHierarchyChanged();

    // Once in its window, whose frame takes room of its own.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<VokraEditor> (this)]
        {
            if (safeThis == nullptr)
                return;
            if (safeThis->processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
                safeThis->styleStandaloneWindow();
            safeThis->fitToScreen();
        });
}

VokraEditor::~VokraEditor()
{
    parameterWatcher.reset();
    // The stand-alone window outlives the editor; it must not keep drawing with our look.
    if (auto* window = getTopLevelComponent();
        window != this && &window->getLookAndFeel() == &lookAndFeel)
        window->setLookAndFeel (nullptr);
    // Nothing that outlives the editor may keep reaching it, its store or its look.
    prefsWindow.reset();
    presetBar.reset();
    setLookAndFeel (nullptr);
}

void VokraEditor::buildTitle (juce::Label& title, const juce::String& componentId,
                              const juce::String& text, juce::Rectangle<int> bounds)
{
    title.setComponentID (componentId);
    title.setText (text, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (VokraLookAndFeel::gothamUltra (kTitleFontHeight));
    title.setInterceptsMouseClicks (false, false);
    title.setBounds (bounds);
    canvas.addAndMakeVisible (title);
}

void VokraEditor::buildRandomizeBar()
{
    rndGroup.setComponentID ("rndGroup");
    rndGroup.setBounds (kRndGroupBounds);
    canvas.addAndMakeVisible (rndGroup);

    for (auto* endButton : { &initButton, &allButton })
    {
        endButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        endButton->setColour (juce::TextButton::textColourOffId, juce::Colour (kEndCapTextColour));
    }

    addRandomizeButton (initButton,
                        "INIT - reset every slot knob and master FX knob to its default.");
    addRandomizeButton (samplesButton,
                        "Randomize every slot's sample from its folder." + kLockSuffix);
    addRandomizeButton (tuningButton,
                        "Randomize every slot's TUNING, scaled by INTENSITY." + kLockSuffix);
    addRandomizeButton (knobsButton, "Randomize every knob, scaled by INTENSITY." + kLockSuffix);
    addRandomizeButton (bandsButton,
                        "Re-shuffle LOW/MID/HIGH; crossover scaled by INTENSITY." + kLockSuffix);
    addRandomizeButton (masterButton, "Randomize the master FX knobs." + kLockSuffix);
    addRandomizeButton (rrButton, "ROUND ROBIN - small variations to make similar samples.");
    addRandomizeButton (allButton, "Randomize everything in the plugin." + kLockSuffix);

    bindLock (samplesButton, ids::rndLockSamples);
    bindLock (tuningButton, ids::rndLockTuning);
    bindLock (knobsButton, ids::rndLockKnobs);
    bindLock (bandsButton, ids::rndLockBands);
    bindLock (masterButton, ids::rndLockMaster);
    // The RR button has no lock: a right-click plays it like a left one.
    rrButton.valueStateTree = &processor.parameterTree();

    initButton.onClick = [this] { initialise(); };
    samplesButton.onPress = [this] { randomizeThenAudition (actions.reloadSamples); };
    tuningButton.onPress = [this] { randomizeThenAudition (actions.rerollTuning); };
    knobsButton.onPress = [this] { randomizeThenAudition (actions.rerollKnobs); };
    bandsButton.onPress = [this] { randomizeThenAudition ([this] { rerollBands(); }); };
    masterButton.onPress = [this] { randomizeThenAudition (actions.rerollMaster); };
    rrButton.onPress = [this] { roundRobin(); };
    allButton.onClick = [this] { randomizeThenAudition ([this] { randomizeAll(); }); };

    rndGroup.leftEnd = &initButton;
    rndGroup.segments = { &samplesButton, &tuningButton, &knobsButton,
                          &bandsButton,   &masterButton, &rrButton };
    rndGroup.rightEnd = &allButton;
    rndGroup.resized();
}

void VokraEditor::addRandomizeButton (juce::TextButton& button, const juce::String& tooltip)
{
    button.setComponentID (button.getButtonText());
    // Return on a focused button would press it behind the user's back; the bar is for the mouse.
    button.setWantsKeyboardFocus (false);
    button.getProperties().set ("mono", true);
    button.setTooltip (tooltip);
    rndGroup.addAndMakeVisible (button);
}

void VokraEditor::bindLock (LockableRndButton& button, const juce::String& lockParamId)
{
    button.valueStateTree = &processor.parameterTree();
    button.lockParamId = lockParamId;
    button.lockValue = processor.parameterTree().getRawParameterValue (lockParamId);
}

void VokraEditor::buildSampleTypeBox()
{
    tagBox.setComponentID ("tagBox");
    for (const auto& item : kTagItems)
        tagBox.addItem (item.text, itemIdFor (item.tag));
    tagBox.getProperties().set ("mono23", true);
    tagBox.setTooltip (
        "Sample type filter - only matching files are pulled from each slot's folder.");
    // The editor steps through the types with the arrow keys, wrapping at the ends.
    tagBox.setWantsKeyboardFocus (false);
    tagBox.onChange = [this]
    {
        if (const int id = tagBox.getSelectedId(); id > 0)
            setSampleType (id - 1);
    };
    tagBox.setBounds (kTagBoxBounds);
    canvas.addAndMakeVisible (tagBox);
}

void VokraEditor::buildLogoButton()
{
    const int width = static_cast<int> (Canvas::productMarkWidth());
    logoButton.setComponentID ("logoButton");
    logoButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    logoButton.setTooltip ("Visit " + juce::URL (kMakerWebsite).getDomain() +
                           " - more instruments and news from the makers of VOKRA.");
    logoButton.onClick = [] { juce::URL (kMakerWebsite).launchInDefaultBrowser(); };
    logoButton.setTitle ("Visit " + juce::URL (kMakerWebsite).getDomain());
    logoButton.setBounds (kLogoRight - width, kLogoTop, width, kLogoHeight);
    canvas.addAndMakeVisible (logoButton);
}

// Top left, beside the randomize bar, where nothing else is drawn.
void VokraEditor::buildNoAudioNotice()
{
    noAudioNotice.setComponentID ("noAudioNotice");
    noAudioNotice.setText ("NO AUDIO OUTPUT - choose a device under Options > Audio/MIDI Settings",
                           juce::dontSendNotification);
    noAudioNotice.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true));
    noAudioNotice.setJustificationType (juce::Justification::centredLeft);
    noAudioNotice.setMinimumHorizontalScale (1.0f);
    noAudioNotice.setInterceptsMouseClicks (false, false);
    noAudioNotice.setBounds (kNoAudioNoticeBounds);
    canvas.addChildComponent (noAudioNotice);
    followAudioOutput();
}

// A stand-alone without an output device never prepares the processor; a device that was closed
// releases it, and one that failed may simply stop asking for blocks. Either way no audio plays.
// A plug-in's host owns its output.
void VokraEditor::followAudioOutput()
{
    const auto now = juce::Time::getMillisecondCounter();
    const bool prepared = processor.isPrepared();
    const auto blocks = processor.blocksPlayed();
    if (blocks != lastBlocks || ! wasPrepared)
    {
        lastBlocks = blocks;
        lastBlocksChanged = now;
    }
    wasPrepared = prepared;
    const bool silent = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone &&
                        (! prepared || now - lastBlocksChanged > kStalledOutputMs);
    if (noAudioNotice.isVisible() != silent)
        noAudioNotice.setVisible (silent);
}

void VokraEditor::buildSlotPanels()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        auto& panel = slotPanels[static_cast<size_t> (slot)];
        panel = std::make_unique<SlotPanel> (processor, slot);
        panel->setComponentID ("slotPanel" + juce::String (slot));
        panel->setBounds (kSlotPanelLeft + kSlotPanelStep * slot, kSlotPanelTop, kSlotPanelWidth,
                          kSlotPanelHeight);
        canvas.addAndMakeVisible (*panel);
    }
}

void VokraEditor::buildWaveform()
{
    waveform.setComponentID ("waveform");
    waveform.onExport = [this] { exportFromWaveform(); };
    waveform.onRrExportToggled = [this] (bool on) { rrExport = on; };
    waveform.tagText = [this] { return currentTagText(); };
    waveform.recipe = [this] { return exportRenderer.recipe(); };
    waveform.summaryText = [this] { return processor.userSettings().exportSummary(); };
    waveform.onSummaryClick = [this] { run (actions.openPreferences); };
    waveform.onPlayClick = [this] { startPreview(); };
    waveform.onShowExport = [] (const juce::File& file) { showInFileManager (file); };
    // The crop is part of the session: a reopened window, a reloaded session and the stand-alone's
    // next start show the crop the user left.
    waveform.crop = processor.session().exportCrop();
    waveform.onCropChanged = [this] (float crop) { processor.session().setExportCrop (crop); };
    waveform.setBounds (kWaveformBounds);
    canvas.addAndMakeVisible (waveform);
}

void VokraEditor::buildBandEditors()
{
    intensity.setComponentID ("intensity");
    intensity.setTooltip ("INTENSITY - how far KNOBS, BANDS, TUNING and MASTER roll. Drag up/down "
                          "(Shift = fine).");
    intensity.attach (processor.parameterTree(), ids::rndIntensity);
    intensity.setBounds (kIntensityBounds);
    canvas.addAndMakeVisible (intensity);

    bandView.setComponentID ("bandView");
    bandView.setBounds (kBandViewBounds);
    canvas.addAndMakeVisible (bandView);
}

void VokraEditor::applyTheme()
{
    lookAndFeel.accent = juce::Colour (processor.userSettings().accent);
    lookAndFeel.updateThemeColours();
    sendLookAndFeelChange();
}

// The parameter tree's own listener list may not change while the audio thread calls it, so the
// editor listens on the parameters themselves.
void VokraEditor::listenToParameters()
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    parameterWatcher = std::make_unique<ParameterWatcher> (processor.parameterTree(), ids,
                                                           [this] { parameterChanged(); });
}

// The stand-alone application's window takes the editor's look: no native title bar, and a
// title that the task bar and the window switcher show, though its own bar draws none.
void VokraEditor::styleStandaloneWindow()
{
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
    {
        window->setUsingNativeTitleBar (false);
        window->setName (JucePlugin_Name);
        window->setLookAndFeel (&lookAndFeel);
        window->repaint();
    }
}

// Only the margins around the canvas show, when the window is not of the design's proportions.
void VokraEditor::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.accent);
}

float VokraEditor::canvasScale() const
{
    return juce::jmin (static_cast<float> (getWidth()) / Canvas::kWidth,
                       static_cast<float> (getHeight()) / Canvas::kHeight);
}

void VokraEditor::resized()
{
    const float scale = canvasScale();
    canvas.setTransform (juce::AffineTransform::scale (scale).translated (
        (static_cast<float> (getWidth()) - Canvas::kWidth * scale) / 2.0f,
        (static_cast<float> (getHeight()) - Canvas::kHeight * scale) / 2.0f));
    constexpr int kCornerSize = 18;
    zoomCorner.setBounds (
        getLocalBounds().removeFromBottom (kCornerSize).removeFromRight (kCornerSize));
    focusRing.follow (juce::Component::getCurrentlyFocusedComponent());
}

void VokraEditor::setZoom (float zoom)
{
    sizeToZoom (
        fittingZoom (juce::jlimit (VokraSettings::kMinZoom, VokraSettings::kMaxZoom, zoom)));
    rememberZoom();
}

void VokraEditor::sizeToZoom (float zoom)
{
    setSize (juce::jlimit (kMinWidth, kMaxWidth, juce::roundToInt (Canvas::kWidth * zoom)),
             juce::jlimit (kMinHeight, kMaxHeight, juce::roundToInt (Canvas::kHeight * zoom)));
}

juce::Point<int> VokraEditor::roomOnScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* window = getTopLevelComponent();
    const auto* display = window->isOnDesktop()
                              ? displays.getDisplayForRect (window->getScreenBounds())
                              : displays.getPrimaryDisplay();
    if (display == nullptr)
        return { kMaxWidth, kMaxHeight };
    const auto frame = window != this ? juce::Point<int> (window->getWidth() - getWidth(),
                                                          window->getHeight() - getHeight())
                                      : juce::Point<int>();
    return { display->userArea.getWidth() - juce::jmax (0, frame.x),
             display->userArea.getHeight() - juce::jmax (0, frame.y) };
}

bool VokraEditor::zoomFits (float zoom) const
{
    const auto room = roomOnScreen();
    return juce::roundToInt (Canvas::kWidth * zoom) <= room.x &&
           juce::roundToInt (Canvas::kHeight * zoom) <= room.y;
}

float VokraEditor::fittingZoom (float zoom) const
{
    if (zoomFits (zoom))
        return zoom;
    for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
        if (*step < zoom && zoomFits (*step))
            return *step;
    const auto room = roomOnScreen();
    // Rounded down, so that the window's last pixel stays on the screen.
    const auto filling = juce::jmin (static_cast<float> (room.x) / Canvas::kWidth,
                                     static_cast<float> (room.y) / Canvas::kHeight);
    return std::floor (filling * 1000.0f) / 1000.0f;
}

void VokraEditor::fitToScreen()
{
    const auto room = roomOnScreen();
    dragConstrainer.setSizeLimits (kMinWidth, kMinHeight,
                                   juce::jlimit (kMinWidth, kMaxWidth, room.x),
                                   juce::jlimit (kMinHeight, kMaxHeight, room.y));
    if (getWidth() > room.x || getHeight() > room.y)
        sizeToZoom (fittingZoom (canvasScale()));
}

void VokraEditor::rememberZoom()
{
    processor.userSettings().zoom = canvasScale();
    processor.userSettings().save();
}

juce::PopupMenu VokraEditor::zoomMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("ZOOM");
    const auto percent = [] (float zoom)
    { return juce::String (juce::roundToInt (zoom * 100.0f)) + " %"; };
    const float current = canvasScale();
    const auto isCurrent = [current] (float zoom) { return std::abs (zoom - current) < 0.005f; };
    // A size dragged with the corner is between the steps: it is shown ticked in its place.
    bool currentShown = std::any_of (kZoomSteps.begin(), kZoomSteps.end(), isCurrent);
    for (const float step : kZoomSteps)
    {
        if (! currentShown && step > current)
        {
            menu.addItem (percent (current), false, true, nullptr);
            currentShown = true;
        }
        menu.addItem (percent (step), zoomFits (step), isCurrent (step),
                      [this, step] { setZoom (step); });
    }
    if (! currentShown)
        menu.addItem (percent (current), false, true, nullptr);
    return menu;
}

void VokraEditor::ZoomCorner::mouseDown (const juce::MouseEvent& e)
{
    if (onDragStart)
        onDragStart();
    juce::ResizableCornerComponent::mouseDown (e);
}

void VokraEditor::ZoomCorner::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableCornerComponent::mouseUp (e);
    if (onDragEnd)
        onDragEnd();
}

bool VokraEditor::isLockEngaged (const juce::String& lockParamId) const
{
    const auto* value = processor.parameterTree().getRawParameterValue (lockParamId);
    return value != nullptr && value->load() >= kSwitchOn;
}

// Dice actions audition their result a few ticks later rather than after the settle time. Each
// roll is one step of the history, apart from what changed before it.
void VokraEditor::randomizeThenAudition (const std::function<void()>& action)
{
    auto& history = processor.history();
    history.record();
    run (action);
    history.record();
    scheduler.auditionAfterCountdown();
}

// Locked subsystems are skipped.
void VokraEditor::randomizeAll()
{
    const std::array<std::pair<const char*, const std::function<void()>*>, 5> steps { {
        { ids::rndLockSamples, &actions.reloadSamples },
        { ids::rndLockKnobs, &actions.rerollKnobs },
        { ids::rndLockBands, &actions.rerollBands },
        { ids::rndLockTuning, &actions.rerollTuning },
        { ids::rndLockMaster, &actions.rerollMaster },
    } };
    for (const auto& [lockParamId, action] : steps)
        if (! isLockEngaged (lockParamId))
            run (*action);
    bandView.repaint();
}

// The bands live outside the parameters, so the band view learns of them here.
void VokraEditor::rerollBands()
{
    run (actions.rerollBands);
    bandView.repaint();
}

void VokraEditor::exportFromWaveform()
{
    if (rrExport)
        randomizeThenAudition (actions.rerollRoundRobin);
    run (actions.doExport);
}

void VokraEditor::roundRobin()
{
    randomizeThenAudition (actions.rerollRoundRobin);
    if (rrExport)
        run (actions.doExport);
}

void VokraEditor::initialise()
{
    processor.history().record();
    processor.resetToDefaults();
    processor.history().record();
    scheduler.auditionAfterCountdown();
}

void VokraEditor::connectActions()
{
    auto& dice = processor.dice();
    actions.reloadSamples = [&dice] { dice.reloadSamples(); };
    actions.rerollTuning = [&dice] { dice.rerollTuning(); };
    actions.rerollKnobs = [&dice] { dice.rerollKnobs(); };
    actions.rerollBands = [&dice] { dice.rerollBands(); };
    actions.rerollMaster = [&dice] { dice.rerollMaster(); };
    actions.rerollRoundRobin = [&dice] { dice.rerollRoundRobin(); };
    actions.renderOfflineToWaveform = [this]
    {
        exportRenderer.renderOfflineToWaveform();
        showRender();
    };
    actions.startPreview = [this] { processor.audition().start(); };
    actions.doExport = [this]
    {
        // The export keeps what the waveform shows: its crop, from its first audible sample.
        exportRenderer.setCrop (waveform.crop);
        exportRenderer.setRoundRobinExport (rrExport);
        const auto outcome = exportRenderer.doExport();
        waveform.showExport (outcome.file, outcome.error);
        showRender();
    };
}

void VokraEditor::startPreview()
{
    run (actions.startPreview);
    scheduler.holdOffPreview();
}

void VokraEditor::setSampleType (int index)
{
    if (auto* parameter = processor.parameterTree().getParameter (ids::globalTag))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

void VokraEditor::stepSampleType (int delta)
{
    const int count = tagBox.getNumItems();
    if (count == 0)
        return;
    const int index = (tagBox.getSelectedItemIndex() + count + delta) % count;
    tagBox.setSelectedId (tagBox.getItemId (index), juce::sendNotificationAsync);
}

void VokraEditor::playComputerKey (int position)
{
    const int root =
        static_cast<int> (processor.parameterTree().getRawParameterValue (ids::rootNote)->load());
    processor.keyboard().noteOn (kKeyChannel, juce::jlimit (0, 127, position + root), kKeyVelocity);
    scheduler.holdOffPreview();
}

bool VokraEditor::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    if (key == juce::KeyPress ('z', command, 0))
    {
        stepHistory (false);
        return true;
    }
    if (key == juce::KeyPress ('z', command | shift, 0) || key == juce::KeyPress ('y', command, 0))
    {
        stepHistory (true);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        stepSampleType (key.isKeyCode (juce::KeyPress::upKey) ? -1 : 1);
        return true;
    }

    const int position =
        juce::String (kKeyboardRow)
            .indexOfChar (juce::CharacterFunctions::toLowerCase (key.getTextCharacter()));
    if (position < 0)
        return false;
    // A held key repeats its press; the hit was played by the first one.
    if (! heldKeys[static_cast<size_t> (position)])
    {
        heldKeys[static_cast<size_t> (position)] = true;
        playComputerKey (position);
    }
    return true;
}

// Releases send nothing, every sound being a one-shot; they only let a key play again.
bool VokraEditor::keyStateChanged (bool)
{
    for (size_t position = 0; position < heldKeys.size(); ++position)
        if (heldKeys[position] && ! juce::KeyPress::isKeyCurrentlyDown (kKeyboardRow[position]))
            heldKeys[position] = false;
    return false;
}

void VokraEditor::parameterChanged()
{
    // Any thread. Changes made here arrive on the message thread; host automation arrives on the
    // audio thread and must not add phantom hits to what the host plays or bounces.
    scheduler.noteParameterChange (juce::Time::getMillisecondCounter(),
                                   juce::MessageManager::existsAndIsCurrentThread());
}

void VokraEditor::followSampleType()
{
    // A melodic type is chosen elsewhere and is no item of the box; the box names it still.
    const auto tag = static_cast<tags::TagChoice> (processor.currentTag());
    if (tagBox.indexOfItemId (itemIdFor (tag)) < 0)
    {
        const auto name =
            juce::String (tags::kTagChoiceLabels[static_cast<size_t> (tag)]).toUpperCase();
        if (tagBox.getText() != name)
            tagBox.setText (name, juce::dontSendNotification);
    }
    else if (tagBox.getSelectedId() != itemIdFor (tag))
        tagBox.setSelectedId (itemIdFor (tag), juce::dontSendNotification);

    if (static_cast<int> (tag) != lastTag)
    {
        lastTag = static_cast<int> (tag);
        fadeTuningForMelodicTypes (tags::isMelodicTag (tag));
        bandView.repaint(); // the band names follow the sample type
    }
}

// Melodic samples are tuned to C by their key, so the tuning knobs have nothing to do.
void VokraEditor::fadeTuningForMelodicTypes (bool melodic)
{
    std::vector<Knob*> tuning { masterPanel.findKnob (ids::masterPitch) };
    for (int slot = 0; slot < kNumSlots; ++slot)
        tuning.push_back (
            slotPanels[static_cast<size_t> (slot)]->findKnob (paramId (slot, ids::tune)));

    for (auto* knob : tuning)
        if (knob != nullptr)
        {
            knob->setEnabled (! melodic);
            knob->setAlpha (melodic ? kDisabledTuningAlpha : 1.0f);
        }
}

juce::String VokraEditor::currentTagText() const
{
    return exportRenderer.currentTagText();
}

void VokraEditor::showRender()
{
    const auto& rendered = exportRenderer.waveform();
    waveform.setRender (rendered.buffer, rendered.sampleRate, rendered.startSample);
}

// The playhead as a fraction of the preview.
// A restored session brings its own crop; a drag in progress keeps the user's.
void VokraEditor::followCrop()
{
    if (const auto crop = processor.session().exportCrop();
        crop != waveform.crop && ! waveform.isMouseButtonDown())
    {
        waveform.crop = crop;
        waveform.repaint();
    }
}

// Without a compositor the display server leaves what a closed menu, dialog or message box
// covered for the window to repaint, and its notice does not always reach the window: a window
// fewer on the desktop repaints the whole window once. The canvas keeps its image, so this costs
// one copy of it.
void VokraEditor::repaintWhenUncovered()
{
    const int windows = juce::Desktop::getInstance().getNumComponents();
    if (windows < desktopWindows)
        getTopLevelComponent()->repaint();
    desktopWindows = windows;
}

void VokraEditor::followPlayhead()
{
    const auto length = juce::jmax (1, processor.audition().playhead().length);
    const auto playhead =
        juce::jlimit (0.0f, 1.0f,
                      static_cast<float> (processor.audition().playhead().position) /
                          static_cast<float> (length));
    if (playhead != waveform.playhead)
    {
        waveform.playhead = playhead;
        waveform.repaint();
    }
}

void VokraEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    const int interval = getPeer() != nullptr ? kStandInTickMs : kTimerIntervalMs;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

bool VokraEditor::tickIsDue() const
{
    return juce::Time::getMillisecondCounter() - lastTick >=
           static_cast<juce::uint32> (kTimerIntervalMs);
}

void VokraEditor::onFrame()
{
    if (isTimerRunning() && tickIsDue())
        tick();
}

void VokraEditor::timerCallback()
{
    // Off screen the timer is the tick; on screen it stands in for frames that stopped coming.
    if (getPeer() == nullptr || tickIsDue())
        tick();
}

void VokraEditor::tick()
{
    const auto now = juce::Time::getMillisecondCounter();
    lastTick = now;
    // While the host plays, its output is the user's music: no automatic audition joins it.
    const bool mayAudition = ! processor.isHostPlaying();
    if (scheduler.advanceCountdowns() && mayAudition)
        startPreview();

    repaintWhenUncovered();
    letTooltipsRest (now);
    followAudioOutput();
    followPlayhead();
    followCrop();
    followSampleType();
    // The window's one tick looks after the cards: one wake-up for all of them.
    for (auto& panel : slotPanels)
        panel->followState();
    presetBar->followPreset();
    if (const auto refusal = processor.session().takeUntoldStateRefusal(); refusal.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Sound not loaded", refusal);
    undoButton.setEnabled (processor.history().undoSteps() > 0);
    redoButton.setEnabled (processor.history().redoSteps() > 0);

    if (processor.audition().takeRequest())
        scheduler.auditionAfterCountdown();

    if (const int changes = processor.library().sampleChanges(); changes != lastSampleChange)
    {
        lastSampleChange = changes;
        scheduler.noteSampleChange (now);
    }

    if (scheduler.takeDueRender (now))
        run (actions.renderOfflineToWaveform);
    if (scheduler.takeDuePreview (now) && mayAudition)
        startPreview();
}

void VokraEditor::buildPresetBar()
{
    // Under the "PRESET BROWSER" title.
    const juce::Rectangle<int> bounds { kPresetTitleBounds.getX(), 948, PresetBar::kWidth,
                                        PresetBar::kHeight };
    presetBar = std::make_unique<PresetBar> (processor);
    presetBar->setComponentID ("presetBar");
    presetBar->setBounds (bounds);
    presetBar->onPresetApplied = [this] { canvas.repaint(); };
    canvas.addAndMakeVisible (*presetBar);
}

// Right of the preset bar, in its row.
void VokraEditor::buildHistoryButtons()
{
    constexpr int kGap = 6;
    constexpr int kWidth = 30;
    auto area = presetBar->getBounds().withX (presetBar->getRight() + kGap).withWidth (kWidth);
    for (auto* button : { &undoButton, &redoButton })
    {
        const bool forward = button == &redoButton;
        button->setComponentID (forward ? "redoButton" : "undoButton");
        button->setTooltip (forward ? "Redo (Ctrl+Shift+Z)." : "Undo the last change (Ctrl+Z).");
        button->onClick = [this, forward] { stepHistory (forward); };
        button->setBounds (area);
        area.translate (kWidth + kGap, 0);
        canvas.addAndMakeVisible (*button);
    }
}

// Bands live outside the parameters: their view repaints here. A step back is auditioned like
// a roll.
void VokraEditor::stepHistory (bool forward)
{
    auto& history = processor.history();
    if (forward ? history.redo() : history.undo())
    {
        presetBar->followPreset();
        bandView.repaint();
        scheduler.auditionAfterCountdown();
    }
}

void VokraEditor::mouseDown (const juce::MouseEvent& e)
{
    const bool onOptions =
        e.eventComponent == &optionsButton || optionsButton.isParentOf (e.eventComponent);
    if (prefsWindow != nullptr && ! onOptions)
        prefsWindow.reset();
}

// A window that opens under a mouse at rest is entered but not moved over: no tooltips yet.
void VokraEditor::mouseMove (const juce::MouseEvent&)
{
    lastMouseMove = juce::Time::getMillisecondCounter();
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (this, kTooltipDelayMs);
}

void VokraEditor::letTooltipsRest (juce::uint32 now)
{
    if (tooltips != nullptr && now - lastMouseMove > kTooltipLifeMs &&
        ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        tooltips.reset();
}

juce::Component* VokraEditor::preferencesContent() const
{
    return prefsWindow != nullptr ? prefsWindow->getContentComponent() : nullptr;
}

void VokraEditor::applyAccent (juce::Colour colour)
{
    processor.userSettings().accent = colour.getARGB();
    lookAndFeel.accent = colour;
    lookAndFeel.updateThemeColours();
    sendLookAndFeelChange();
    getTopLevelComponent()->repaint();
}

void VokraEditor::openPreferences()
{
    if (prefsWindow != nullptr)
    {
        prefsWindow->toFront (true);
        return;
    }

    auto tabs = std::make_unique<PreferencesTabs> (processor.userSettings());
    auto& page = tabs->page;
    page.onColourChanged = [this] (juce::Colour colour)
    {
        applyAccent (colour);
        if (prefsWindow != nullptr)
        {
            prefsWindow->setBackgroundColour (lookAndFeel.accent);
            prefsWindow->setOpaque (lookAndFeel.accent.isOpaque());
            prefsWindow->repaint();
        }
    };
    page.onSettingsChanged = [this]
    {
        processor.userSettings().save();
        canvas.repaint(); // the waveform shows the export choice
    };
    page.onMatchingChanged = [this] (tags::Matching matching) { processor.setMatching (matching); };
    page.onPickScreenColour = [this] { pickScreenColour(); };

    tabs->setLookAndFeel (&lookAndFeel);
    tabs->setSize (PreferencesTabs::kWidth,
                   PreferencesTabs::kTabBarDepth + PreferencesTabs::kPageHeight);

    auto window = std::make_unique<PrefsWindow> (lookAndFeel.accent);
    window->setUsingNativeTitleBar (false);
    window->setLookAndFeel (&lookAndFeel);
    window->setContentOwned (tabs.release(), true);
    window->setResizable (false, false);
    window->setAlwaysOnTop (true);
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    // Never deleted from inside its own callback.
    window->onClose = [safeThis = juce::Component::SafePointer<VokraEditor> (this)]
    {
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->prefsWindow.reset();
            });
    };
    window->setVisible (true);
    window->toFront (true);
    prefsWindow = std::move (window);
}

// The window goes first so that it does not cover the screen being sampled, and the screen is
// grabbed only once the editor has painted itself again where the window was (the server takes a
// moment to report the uncovered area); the colour arrives later and only reaches an editor that
// still exists.
void VokraEditor::pickScreenColour()
{
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<VokraEditor> (this)]
        {
            if (safeThis == nullptr)
                return;
            safeThis->prefsWindow.reset();
            juce::Timer::callAfterDelay (kUncoverDelayMs,
                                         [safeThis]
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->grabScreenColour();
                                         });
        });
}

void VokraEditor::grabScreenColour()
{
    repaint();
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    // The preferences come back once the pick is over, showing the colour picked or the one
    // kept when the pick was cancelled.
    pickColorFromScreen (
        [safeThis = juce::Component::SafePointer<VokraEditor> (this)] (uint32_t picked)
        {
            juce::MessageManager::callAsync (
                [safeThis, picked]
                {
                    if (safeThis == nullptr)
                        return;
                    if (picked != 0)
                    {
                        safeThis->applyAccent (juce::Colour (picked));
                        safeThis->processor.userSettings().save();
                    }
                    safeThis->openPreferences();
                });
        });
}

} // namespace cv::vokra
