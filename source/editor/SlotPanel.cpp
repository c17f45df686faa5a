/*
 * Builds one slot's card: title and band role, a counter placing the current file in the filtered
 * list, a sample box that takes drops and clicks, a bouncing dice, lock, mute and solo, six knobs
 * and, for the bandpass slot, a bandpass view. Each paint reads what it shows from the processor's
 * library; followState, run on each tick, refreshes the level hint and repaints only when
 * shownState differs from lastShown, which noteShownState keeps equal to what is on screen. A
 * chosen folder or file goes through sourceChosen, which stores it and starts a scan whose
 * progress replaces the sample box until it ends.
 */
#include "editor/SlotPanel.h"

#include "processor/RandomizationEngine.h"

#include "editor/BandNames.h"
#include "editor/DescribedGroup.h"
#include "editor/FileManager.h"
#include "editor/MenuPlacement.h"
#include "editor/UpperCase.h"
#include "editor/VokraLookAndFeel.h"
#include "files/SafeFiles.h"
#include "library/AudioFiles.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cv::vokra
{
namespace
{

constexpr float kCardCorner = 16.0f;
constexpr float kBoxCorner = 9.0f;
constexpr float kTitleHeight = 32.0f;
constexpr float kSmallestTitleHeight = 18.0f;
constexpr int kTitleGap = 8;
constexpr float kRoleShear = -0.2f;
constexpr juce::uint8 kCounterAlpha = 0xa6;
constexpr int kCounterWidth = 90;
constexpr int kBoxTextInset = 12;
constexpr int kFileNameLeft = 32;
constexpr int kFileNameReserve = 74; // the glyph on the left, the dice on the right
constexpr int kDiceWidth = 34;
constexpr int kDiceInset = 5;
constexpr int kDiceGap = 6;
constexpr int kLockRightInset = 44;
constexpr int kLockTop = 32;
constexpr int kLockSize = 26;
constexpr int kScanTextTop = 6;
constexpr int kScanTextHeight = 16;
constexpr int kProgressHeight = 7;
constexpr int kProgressBottom = 6;
constexpr juce::uint8 kTrackAlpha = 0x80;
constexpr juce::uint8 kDropHintAlpha = 0x8c;
constexpr juce::uint32 kDotPeriodMs = 350;
constexpr float kDashes[] = { 4.0f, 3.0f };

const juce::String kNoFile { "NO FILE" };
const juce::String kNoMatch { "NO MATCH" };
const juce::String kNotListed { "-" };
const juce::String kDropHint { "DROP SAMPLE / FOLDER" };
const juce::String kDropToAdd { "+  DROP TO ADD" };
const juce::String kScanningText { "ADDING SAMPLES" };

struct KnobRow
{
    const char* leaf;
    const char* caption;
    const char* tooltip;
};

constexpr std::array<KnobRow, 6> kSlotKnobs { {
    { ids::vol, "VOL", "VOLUME - slot output level." },
    { ids::tune, "TUN", "TUNING - pitch this slot in semitones." },
    { ids::dly, "DLY", "DELAY - playback start delay for this slot." },
    { ids::atk, "ATK", "ATTACK - amplitude attack time of the slot envelope." },
    { ids::decay, "DCY", "DECAY - amplitude decay time of the slot envelope." },
    { ids::bits, "BIT", "BITCRUSH - bitcrush depth (global BITCRUSH must be on)." },
} };

// "*.wav;*.aif;..." for the chooser: the very names a drop takes.
juce::String audioFilePatterns()
{
    // Each extension already carries its dot, so entries such as .wav and .aif give "*.wav;*.aif".
    juce::StringArray patterns;
    for (const auto extension : audiofiles::kAudioExtensions)
        patterns.add ("*" + juce::String (extension.data(), extension.size()));
    return patterns.joinIntoString (";");
}

// Dropped and saved paths are absolute; anything else names nothing on disk.
juce::File existingFile (const juce::String& path)
{
    // A relative or empty path becomes a default File, which names no location.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void strokeDashed (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
{
    juce::Path outline;
    outline.addRoundedRectangle (area, kBoxCorner);
    juce::Path dashed;
    // Dashes of 4 pixels with gaps of 3 run along the rounded outline; the result is filled
    // because createDashedStroke returns the stroke's outline as a path.
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, kDashes, 2);
    g.fillPath (dashed);
}

// A quaver in a 12 x 12 box: head, stem and flag.
void paintNoteGlyph (juce::Graphics& g, juce::Point<float> origin)
{
    const auto at = [origin] (float x, float y) { return origin + juce::Point<float> (x, y); };
    g.fillEllipse (juce::Rectangle<float> (5.28f, 5.28f).withPosition (at (0.6f, 6.72f)));
    juce::Path stem;
    stem.startNewSubPath (at (7.44f, 7.92f));
    stem.lineTo (at (7.44f, 0.96f));
    stem.lineTo (at (11.76f, 2.88f));
    g.strokePath (stem, juce::PathStrokeType (1.44f, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
BouncingDiceButton::BouncingDiceButton (const SlotHue& slotHue)
    : juce::Button ("Dice"), hue (slotHue)
{
}

void BouncingDiceButton::clicked()
{
    // Each click restarts the clock, so a click during a bounce starts it over instead of starting
    // a second timer.
    clickTime = juce::Time::getMillisecondCounter();
    if (! isTimerRunning())
        startTimer (kFrameMs);
}

void BouncingDiceButton::timerCallback()
{
    // The timer stops before the final repaint, so that frame is drawn at rest: currentScale
    // returns 1 once the timer no longer runs.
    if (juce::Time::getMillisecondCounter() - clickTime > static_cast<juce::uint32> (kBounceMs))
        stopTimer();
    repaint();
}

float BouncingDiceButton::currentScale (bool down) const
{
    auto scale = 1.0f;
    if (isTimerRunning())
    {
        const auto elapsed =
            static_cast<float> (juce::Time::getMillisecondCounter() - clickTime) / kBounceMs;
        // The scale follows half a sine wave: at half of kBounceMs it peaks at 1 + kBounceHeight
        // and at the end it is back to 1; jmin holds it there if a tick arrives late.
        scale = 1.0f + kBounceHeight *
                           std::sin (juce::MathConstants<float>::pi * juce::jmin (elapsed, 1.0f));
    }
    return down ? scale * kPressedScale : scale;
}

void BouncingDiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto scale = currentScale (down);
    // Scales this close to 1 skip the transform and draw at plain size.
    if (std::abs (scale - 1.0f) > 0.001f)
    {
        const auto centre = bounds.reduced (1.0f).getCentre();
        g.addTransform (juce::AffineTransform::scale (scale, scale, centre.x, centre.y));
    }

    const auto alpha = ! isEnabled() ? 0.4f : (highlighted ? 1.0f : 0.85f);
    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight()) - 2.0f;
    const auto die = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());
    g.setColour (hue.dark.withAlpha (alpha));
    g.drawRoundedRectangle (die, 0.22f * side, 1.6f);

    // Four pips sit 0.22 of the side from the centre along each axis, one per quadrant.
    const auto pip = 0.17f * side;
    const auto offset = 0.22f * side;
    for (const auto dx : { -offset, offset })
        for (const auto dy : { -offset, offset })
            g.fillEllipse (juce::Rectangle<float> (pip, pip).withCentre (
                die.getCentre() + juce::Point<float> (dx, dy)));
}

//==============================================================================
SlotLockButton::SlotLockButton() : juce::Button ("slotlock")
{
    setClickingTogglesState (true);
}

void SlotLockButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto m = static_cast<float> (juce::jmin (getWidth(), getHeight()));
    // The padlock fills a centred square 12 percent smaller than the shorter side, with the body
    // taking its lower 58 percent.
    const auto q = juce::jmax (m - 0.12f * m, 0.0f);
    const auto box =
        juce::Rectangle<float> (q, q).withCentre (getLocalBounds().toFloat().getCentre());
    const auto body = juce::Rectangle<float> (0.82f * q, 0.58f * q)
                          .withCentre (box.getCentre())
                          .withBottomY (box.getBottom());

    const bool locked = getToggleState();
    g.setColour (legibleOn (locked ? juce::Colour (kLockedColour)
                                   : themeInk (*this).withAlpha (highlighted ? 1.0f : 0.75f),
                            themeAccent (*this)));

    juce::Path shackle;
    // Angles run clockwise from twelve o'clock, so the arc from minus to plus half pi is the upper
    // half of an ellipse centred on the body's top edge: the shackle.
    shackle.addCentredArc (body.getCentreX(), body.getY() - 0.5f, 0.66f * body.getWidth() / 2.0f,
                           0.55f * 0.55f * q, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    // A locked padlock has a solid body, an open one only an outlined body.
    if (locked)
        g.fillRoundedRectangle (body, 2.0f);
    else
        g.drawRoundedRectangle (body, 2.0f, 1.8f);
}

//==============================================================================
// The card's rows for its current size; each shrinks to what is left.
struct SlotPanel::Rows
{
    int width;
    juce::Rectangle<int> header, counter, box;
};

SlotPanel::SlotPanel (VokraProcessor& p, int slot)
    : processor (p), slotIndex (slot), hue (slotHue (slot)), diceButton (hue)
{
    auto& state = processor.parameterTree();

    diceButton.setTooltip ("Randomize this slot only - new sample.");
    diceButton.setTitle ("Slot " + juce::String (slotIndex + 1) + " New Sample");
    diceButton.onClick = [this] { rerollSample(); };
    addAndMakeVisible (diceButton);
    levelButton.setComponentID ("levelButton");
    levelButton.setTooltip ("Read sample types by another level: the files it would add are "
                            "counted from this folder.");
    // The button carries whichever level updateLevelHint last suggested, and the choice is saved
    // with the user's settings at once.
    levelButton.onClick = [this]
    {
        processor.setMatching (hintLevel);
        processor.userSettings().save();
    };
    // Added hidden: updateLevelHint shows it only while it has a hint.
    addChildComponent (levelButton);

    muteChip =
        std::make_unique<ToggleChip> (state, paramId (slotIndex, ids::mute), "MUTE",
                                      "MUTE - silence this slot.", juce::Colours::white, hue.dark);
    soloChip = std::make_unique<ToggleChip> (
        state, paramId (slotIndex, ids::solo), "SOLO",
        "SOLO - hear only soloed slots; non-soloed slots are silenced.", juce::Colours::white,
        hue.dark);
    addAndMakeVisible (*muteChip);
    addAndMakeVisible (*soloChip);

    lockButton.setTooltip (
        juce::String::fromUTF8 ("Lock this slot \xe2\x80\x94 excludes it from all randomization."));
    addAndMakeVisible (lockButton);
    // The lock's accessible title is the parameter's name, cut to 64 characters, when the
    // parameter exists.
    if (auto* lock = state.getParameter (paramId (slotIndex, ids::slotLock)))
        lockButton.setTitle (lock->getName (64));
    // The attachment keeps the toggle and the lock parameter in step both ways, so a host change
    // moves the padlock too.
    lockAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, paramId (slotIndex, ids::slotLock), lockButton);

    buildKnobs();
    // Clicks, the accessibility press and the source menu all open choosers through launchChooser,
    // which by default opens the system chooser.
    launchChooser = [this] (int chooserFlags) { openSystemChooser (chooserFlags); };

    if (slotIndex == kBandpassSlot)
    {
        bandpassView = std::make_unique<BandpassView> (processor.parameterTree(), slotIndex);
        addAndMakeVisible (*bandpassView);
    }
}

SlotPanel::~SlotPanel() = default;

void SlotPanel::buildKnobs()
{
    // Knobs are added in kSlotKnobs order, and resized stacks them from the top in that order.
    for (const auto& row : kSlotKnobs)
        addAndMakeVisible (knobs.add (
            std::make_unique<Knob> (processor.parameterTree(), paramId (slotIndex, row.leaf),
                                    row.caption, hue, row.tooltip, juce::Colours::white)));
}

Knob* SlotPanel::findKnob (const juce::String& id) const
{
    for (auto* knob : knobs)
        if (knob->getParamId() == id)
            return knob;
    // Returns nullptr when no knob carries that parameter ID.
    return nullptr;
}

juce::Rectangle<int> SlotPanel::contentArea() const
{
    // Both sizes are clamped at 0, so a card smaller than its padding yields an empty area instead
    // of a negative one.
    return { kPaddingX, kTop, juce::jmax (getWidth() - 2 * kPaddingX, 0),
             juce::jmax (getHeight() - 2 * kTop, 0) };
}

juce::Rectangle<int> SlotPanel::sampleBoxArea() const
{
    return rows().box;
}

SlotPanel::Rows SlotPanel::rows() const
{
    auto content = contentArea();
    Rows r;
    r.width = content.getWidth();
    // removeFromTop never takes more than is left, so on a short card the box, then the counter,
    // lose height first.
    r.header = content.removeFromTop (kHeaderHeight);
    r.counter = content.removeFromTop (kCounterHeight);
    r.box = content.removeFromTop (kBoxHeight);
    return r;
}

void SlotPanel::resized()
{
    // The padlock is placed from the card's right edge, independent of the rows.
    lockButton.setBounds (getWidth() - kLockRightInset, kLockTop, kLockSize, kLockSize);

    const auto r = rows();
    // The level hint fills the counter row to the left of the counter's cell.
    levelButton.setBounds (
        r.counter.withX (kPaddingX).withWidth (juce::jmax (r.width - kCounterWidth, 0)));
    auto content = contentArea().withTop (r.box.getBottom());

    // Example: with a content width of 300 the dice cell is 34 wide at the right end of the box,
    // and the button inside it is 24 wide and 10 shorter than the box; the jmax guards stop
    // negative sizes when the card is narrower than the cell.
    const int dice = juce::jmin (r.width, kDiceWidth);
    diceButton.setBounds (kPaddingX + r.width - dice + kDiceInset, r.box.getY() + kDiceInset,
                          juce::jmax (dice, 2 * kDiceInset) - 2 * kDiceInset,
                          juce::jmax (r.box.getHeight(), 2 * kDiceInset) - 2 * kDiceInset);

    content.removeFromTop (kBoxGap);
    auto chips = content.removeFromTop (kChipHeight);
    muteChip->setBounds (chips.removeFromLeft (kChipWidth));
    chips.removeFromLeft (kChipGap);
    soloChip->setBounds (chips.removeFromLeft (kChipWidth));

    content.removeFromTop (kKnobAreaGap);
    if (bandpassView != nullptr)
    {
        // The bandpass view is taken from the bottom first, so the knobs stack into what remains
        // above it.
        bandpassView->setBounds (content.removeFromBottom (kBandpassHeight));
        content.removeFromBottom (kBandpassGap);
    }
    for (auto* knob : knobs)
    {
        // Once the content runs out, the remaining knobs get zero height.
        knob->setBounds (content.removeFromTop (kKnobHeight));
        content.removeFromTop (kKnobGap);
    }
}

//==============================================================================
juce::String SlotPanel::titleText() const
{
    if (slotIndex == kBandpassSlot)
        return "OTHER";
    auto word = juce::String ("SLOT");
    // The title word is the global tag's choice up to " / ": a choice named "Kick / Snare" gives
    // "KICK" and, for slot index 1, "KICK 2"; without that choice parameter it stays SLOT.
    if (auto* tag = dynamic_cast<juce::AudioParameterChoice*> (
            processor.parameterTree().getParameter (ids::globalTag)))
        word = tag->getCurrentChoiceName()
                   .upToFirstOccurrenceOf (" / ", false, false)
                   .trim()
                   .toUpperCase();
    return word + " " + juce::String (slotIndex + 1);
}

juce::String SlotPanel::roleText() const
{
    if (slotIndex == kBandpassSlot)
        return {};
    const int band = processor.library().slotState (slotIndex).band.load();
    // A slot whose band is kUnfilteredBand reads OTHER; any other band takes its name for the
    // current tag.
    if (band == kUnfilteredBand)
        return "OTHER";
    return bandNameFor (processor.currentTag(), band);
}

juce::String SlotPanel::counterText() const
{
    // Empty while scanning, since the scan display replaces the counter.
    if (processor.library().scanProgress (slotIndex).scanning.load())
        return {};
    const auto& folder = processor.library().slotState (slotIndex).folder;
    if (folder.isEmpty() || ! existingFile (folder).isDirectory())
        return kNoFile;
    const auto& pool = processor.library().source (static_cast<size_t> (slotIndex)).pool;
    if (pool.filtered.isEmpty())
        return kNoMatch;
    // A file the list does not offer (dropped against the filter, or left by another matching
    // level) has no place in it.
    const auto place = juce::isPositiveAndBelow (pool.index, pool.filtered.size())
                           ? juce::String (pool.index + 1)
                           : kNotListed;
    // Example: index 3 of 12 listed files reads "4/12"; an index of -1 reads "-/12".
    return place + "/" + juce::String (pool.filtered.size());
}

juce::File SlotPanel::currentFile() const
{
    const auto& pool = processor.library().source (static_cast<size_t> (slotIndex)).pool;
    // A listed file wins; otherwise the slot's stored file, as long as it still exists on disk.
    if (juce::isPositiveAndBelow (pool.index, pool.filtered.size()))
        return pool.filtered[pool.index];
    const auto playing = existingFile (processor.library().slotState (slotIndex).file);
    return playing.existsAsFile() ? playing : juce::File();
}

bool SlotPanel::hasCurrentFile() const
{
    return currentFile() != juce::File();
}

juce::String SlotPanel::sampleText() const
{
    const auto file = currentFile();
    return file != juce::File() ? upperCased (file.getFileName()) : kDropHint;
}

juce::String SlotPanel::tooltipAt (juce::Point<int> position) const
{
    const auto& folder = processor.library().slotState (slotIndex).folder;
    // fileNameArea is set only when the last paint showed a file name, so the folder appears only
    // over that name.
    if (! fileNameArea.contains (position) || folder.isEmpty())
        return {};
    return "Folder: " + juce::File::createFileWithoutCheckingPath (folder).getFileName();
}

juce::String SlotPanel::scanningText (juce::uint32 millisecondCounter)
{
    // Cycles through one, two and three dots, each for 350 ms: a counter of 700 gives 700 / 350 =
    // 2, and 2 % 3 + 1 = 3 dots.
    const auto dots = static_cast<int> (millisecondCounter / kDotPeriodMs % 3 + 1);
    return kScanningText + juce::String::repeatedString (".", dots);
}

juce::String SlotPanel::getTooltip()
{
    // getMouseXYRelative gives the mouse in this card's coordinates, which tooltipAt compares with
    // fileNameArea.
    return tooltipAt (getMouseXYRelative());
}

//==============================================================================
void SlotPanel::paint (juce::Graphics& g)
{
    // Recording the shown state comes first because it needs the clip region of this paint.
    noteShownState (g);
    paintCard (g);
    const auto r = rows();
    const auto ink = themeInk (*this);
    paintTitleAndRole (g, r, ink);

    // Cleared on every paint so a stale area never outlives the file name it covered.
    fileNameArea = {};
    // While scanning, the counter and sample box are not drawn; the progress display takes the
    // box's place.
    if (processor.library().scanProgress (slotIndex).scanning.load())
    {
        paintScanning (g, r);
        return;
    }
    paintCounter (g, r, ink);
    paintSampleBox (g, r);
}

void SlotPanel::paintCard (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (themeAccent (*this));
    g.fillRoundedRectangle (bounds, kCardCorner);
    // A file dragged over the card darkens and thickens its outline.
    g.setColour (dragHover ? hue.dark : hue.base);
    g.drawRoundedRectangle (bounds.reduced (0.6f), kCardCorner, dragHover ? 2.0f : 1.2f);
}

// A long sample type's title and role shrink together to end before the padlock.
void SlotPanel::paintTitleAndRole (juce::Graphics& g, const Rows& r, juce::Colour ink)
{
    const auto title = titleText();
    const auto role = roleText();
    // The room runs from the header's left edge to a gap before the padlock, clamped to the
    // content width.
    const auto room = juce::jlimit (0, r.width, lockButton.getX() - kTitleGap - r.header.getX());
    const auto widthAt = [&] (const juce::Font& font)
    {
        // The role's width adds the gap and the shear's horizontal lean, |kRoleShear| times the
        // font height.
        const auto roleWidth = role.isEmpty() ? 0.0f
                                              : static_cast<float> (kTitleGap) +
                                                    font.getStringWidthFloat (role) +
                                                    std::abs (kRoleShear) * font.getHeight();
        return std::ceil (font.getStringWidthFloat (title)) + 2.0f + roleWidth;
    };
    // Glyph widths do not scale exactly with the height, so the first guess is checked.
    auto height = kTitleHeight;
    // Each pass shrinks the height by the ratio of room to needed width, and by at least half a
    // point, down to kSmallestTitleHeight. Example: room 200 and 250 needed at 32 gives 32 * 200 /
    // 250 = 25.6, which is measured again.
    for (auto needed = widthAt (VokraLookAndFeel::gothamUltra (height));
         needed > static_cast<float> (room) && height > kSmallestTitleHeight;
         needed = widthAt (VokraLookAndFeel::gothamUltra (height)))
        height =
            juce::jmax (kSmallestTitleHeight,
                        juce::jmin (height - 0.5f, height * static_cast<float> (room) / needed));
    const auto font = VokraLookAndFeel::gothamUltra (height);

    const auto header = r.header.withWidth (room);
    // The title is clipped to the header if even the smallest font is too wide.
    const int titleWidth = juce::jmin (
        static_cast<int> (std::ceil (font.getStringWidthFloat (title))) + 2, header.getWidth());
    g.setFont (font);
    g.setColour (ink);
    g.drawText (title, header.withWidth (titleWidth), juce::Justification::bottomLeft, true);

    if (role.isEmpty())
        return;
    // The gap shrinks, down to nothing, when the title leaves less than kTitleGap.
    const int gap = juce::jmin (header.getWidth() - titleWidth, kTitleGap);
    const auto roleArea = header.withTrimmedLeft (titleWidth + gap);
    // Shearing about the header's middle row keeps that row in place, so the role leans without
    // drifting up or down; the saved state undoes the transform when the method returns.
    const auto axis = static_cast<float> (kTop + r.header.getHeight() / 2);
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::translation (0.0f, -axis)
                        .sheared (kRoleShear, 0.0f)
                        .translated (0.0f, axis));
    g.setColour (legibleOn (hue.dark, themeAccent (*this)));
    g.drawText (role, roleArea, juce::Justification::bottomLeft, true);
}

void SlotPanel::paintCounter (juce::Graphics& g, const Rows& r, juce::Colour ink)
{
    // The counter sits right-aligned in a cell of up to kCounterWidth, with 4 pixels left clear at
    // its right.
    const int width = juce::jmin (r.width, kCounterWidth);
    g.setColour (legibleOn (ink.withAlpha (kCounterAlpha), themeAccent (*this)));
    g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true));
    g.drawText (counterText(),
                juce::Rectangle<int> (kPaddingX + r.width - width, r.counter.getY(),
                                      juce::jmax (width, 4) - 4, r.counter.getHeight()),
                juce::Justification::centredRight, true);
}

void SlotPanel::paintScanning (juce::Graphics& g, const Rows& r)
{
    const auto box = r.box;
    g.setColour (hue.light);
    g.fillRoundedRectangle (box.toFloat(), kBoxCorner);
    g.setColour (hue.base);
    g.drawRoundedRectangle (box.toFloat().reduced (0.8f), kBoxCorner, 1.2f);

    const auto text = juce::Rectangle<int> (
        box.getX() + kBoxTextInset, box.getY() + kScanTextTop,
        juce::jmax (r.width - 2 * kBoxTextInset, 0),
        juce::jmin (juce::jmax (box.getHeight() - 2 * kScanTextTop, 0), kScanTextHeight));
    g.setColour (hue.dark);
    g.setFont (VokraLookAndFeel::inter (13.0f, true));
    const int analysed = processor.library().scanProgress (slotIndex).analysed.load();
    g.drawText (
        scanningText (juce::Time::getMillisecondCounter()) +
            (analysed > 0 ? "  " + juce::String (analysed) + " SOUNDS ANALYSED" : juce::String()),
        text, juce::Justification::centredLeft, true);

    // The bar stops short of the dice, which sits at the box's right end.
    const int barBottom = box.getBottom() - kProgressBottom;
    // The bar fills the space between the text and kProgressBottom above the box's bottom, at most
    // kProgressHeight tall, and vanishes when that space is gone.
    const int barHeight =
        juce::jmin (juce::jmax (barBottom - text.getBottom(), 0), kProgressHeight);
    // The bar's width ends kDiceGap before the dice and never passes the text's width.
    const int barWidth = juce::jmax (diceButton.getX() - kDiceGap - text.getX(), 0);
    const auto track = juce::Rectangle<int> (text.getX(), barBottom - barHeight,
                                             juce::jmin (barWidth, text.getWidth()), barHeight)
                           .toFloat();
    const auto& status = processor.library().scanProgress (slotIndex);
    const int total = status.scanTotal.load();
    // Progress is clamped to 0..1, and with no total yet the bar is empty: 30 of 120 fills a
    // quarter.
    const auto fraction = total > 0
                              ? juce::jlimit (0.0f, 1.0f,
                                              static_cast<float> (status.scanProgress.load()) /
                                                  static_cast<float> (total))
                              : 0.0f;
    g.setColour (hue.base.withAlpha (kTrackAlpha));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (hue.dark);
    g.fillRoundedRectangle (track.withWidth (track.getWidth() * fraction), 3.0f);
}

void SlotPanel::paintSampleBox (juce::Graphics& g, const Rows& r)
{
    const auto box = r.box.toFloat();
    g.setColour (dragHover ? hue.base : hue.light);
    g.fillRoundedRectangle (box, kBoxCorner);
    g.setColour (dragHover ? hue.dark : hue.base);
    strokeDashed (g, box.reduced (0.8f), dragHover ? 1.8f : 1.2f);

    // While a drag hovers, only the drop prompt is drawn, so fileNameArea stays empty and no
    // folder tooltip shows.
    if (dragHover)
    {
        g.setColour (hue.dark);
        g.setFont (VokraLookAndFeel::inter (17.0f, true));
        g.drawText (kDropToAdd, r.box, juce::Justification::centred, true);
        return;
    }

    g.setColour (hue.dark);
    // The 12-pixel glyph is centred vertically by starting 6 above the box's middle.
    paintNoteGlyph (g, { box.getX() + kBoxTextInset, box.getY() + box.getHeight() / 2.0f - 6.0f });

    const auto text =
        juce::Rectangle<int> (r.box.getX() + kFileNameLeft, r.box.getY(),
                              juce::jmax (r.width - kFileNameReserve, 0), r.box.getHeight());
    const auto textInk = inkFor (hue.light);
    const bool showsFile = hasCurrentFile();
    // The drop hint is dimmed; a real file name is drawn at full strength.
    g.setColour (showsFile ? textInk : textInk.withAlpha (kDropHintAlpha));
    g.setFont (VokraLookAndFeel::inter (17.0f, false));
    g.drawText (sampleText(), text, juce::Justification::centredLeft, true);
    if (showsFile)
        fileNameArea = text;
}

// What is on screen is what the tick compares with. A paint that another repaint brings (a
// preset load repaints the whole window) may show a state the tick never saw, such as a scan
// that starts and ends between two ticks; a paint of a part of the card (its padlock, its dice)
// leaves the rest showing what it showed, so a state it paints there that differs from the
// rest's has the next tick repaint the whole card.
void SlotPanel::noteShownState (juce::Graphics& g)
{
    auto state = shownState();
    // Only a paint whose clip covers the whole card records its state. Clearing makes lastShown
    // empty, which shownState never returns because it always contains separators, so the next
    // followState repaints.
    if (g.getClipBounds().contains (getLocalBounds()))
        lastShown = std::move (state);
    else if (state != lastShown)
        lastShown.clear();
}

// Everything the card shows that changes without telling it; an idle window repaints nothing.
juce::String SlotPanel::shownState() const
{
    auto shown = titleText() + "|" + roleText() + "|" + counterText() + "|" + sampleText();
    const auto& status = processor.library().scanProgress (slotIndex);
    // The dot text changes every kDotPeriodMs, so during a scan followState repaints the card to
    // animate it.
    if (status.scanning.load())
        shown << "|" << scanningText (juce::Time::getMillisecondCounter()) << "|"
              << status.scanProgress.load() << "/" << status.scanTotal.load() << "|"
              << status.analysed.load();
    return shown;
}

// Counted only when what it depends on changed: a folder of many files costs a pass over their
// names.
void SlotPanel::updateLevelHint()
{
    const auto& pool = processor.library().source (static_cast<size_t> (slotIndex)).pool;
    const auto matching = processor.userSettings().matching;
    const bool scanning = processor.library().scanProgress (slotIndex).scanning.load();
    // The key holds every input of the count: folder, file totals, tag, matching level and whether
    // a scan runs.
    const auto key = pool.folder.getFullPathName() + "|" + juce::String (pool.files.size()) + "|" +
                     juce::String (pool.filtered.size()) + "|" +
                     juce::String (processor.currentTag()) + "|" +
                     juce::String (static_cast<int> (matching)) + (scanning ? "|scan" : "");
    if (key == levelHintKey)
        return;
    levelHintKey = key;

    constexpr int kFewFiles = 3;
    levelHint.clear();
    // A hint is offered only at the words level, outside scans, for a slot other than the bandpass
    // one, with a folder and fewer than three listed files.
    if (matching == tags::Matching::words && ! scanning && slotIndex != kBandpassSlot &&
        pool.folder != juce::File() && pool.filtered.size() < kFewFiles)
    {
        const auto tag = static_cast<tags::TagChoice> (processor.currentTag());
        // The names level's count minus what is listed now: 1 listed and 4 taken at names reads
        // "+3 WITH ANY NAME FORM".
        const int more = pool.countTaken (SlotFilter::forSlot (tag, false, tags::Matching::names)) -
                         pool.filtered.size();
        // Unnamed files are suggested only when the names level adds nothing.
        const int nameless = pool.countNameless();
        if (more > 0)
        {
            levelHint = "+" + juce::String (more) + " WITH ANY NAME FORM";
            hintLevel = tags::Matching::names;
        }
        else if (nameless > 0)
        {
            levelHint = juce::String (nameless) + " UNNAMED: TRY SOUND";
            hintLevel = tags::Matching::sound;
        }
    }
    levelButton.setButtonText (levelHint);
    // With no hint the button is hidden, so its bounds from resized show nothing.
    levelButton.setVisible (levelHint.isNotEmpty());
}

void SlotPanel::followState()
{
    updateLevelHint();
    if (bandpassView != nullptr)
        bandpassView->followParameters();
    // Storing the new state before repainting means the tick repaints once per change, not on
    // every tick.
    if (auto shown = shownState(); shown != lastShown)
    {
        lastShown = std::move (shown);
        repaint();
    }
}

//==============================================================================
bool SlotPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is taken when any entry is a folder or has an audio extension; filesDropped then uses
    // only the first entry, and sourceChosen ignores it if it is neither.
    for (const auto& path : files)
        if (existingFile (path).isDirectory() || audiofiles::hasAudioExtension (path))
            return true;
    return false;
}

void SlotPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    // dragHover switches the card and box to their drop look.
    dragHover = true;
    repaint();
}

void SlotPanel::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

// Only the first entry counts.
void SlotPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // Hover ends before the drop is handled, so the box returns to its normal look even for an
    // empty list.
    dragHover = false;
    repaint();
    if (files.isEmpty())
        return;

    sourceChosen (existingFile (files[0]));
}

// A folder is scanned and a sample picked from it; an audio file is selected in its folder, which
// is scanned around it.
void SlotPanel::sourceChosen (const juce::File& source)
{
    if (source.isDirectory())
    {
        // A folder clears the stored file, so the scan picks the sample.
        processor.library().setSlotFolder (slotIndex, source.getFullPathName());
        processor.library().setSlotFile (slotIndex, {});
        processor.library().beginScan (slotIndex, source, {}, true);
    }
    else if (safefiles::isRegularFile (source) &&
             audiofiles::hasAudioExtension (source.getFullPathName()))
    {
        const auto folder = source.getParentDirectory();
        // Folder and file are stored before the scan starts, so currentFile can show the file
        // while its folder is read.
        processor.library().setSlotFolder (slotIndex, folder.getFullPathName());
        processor.library().setSlotFile (slotIndex, source.getFullPathName());
        processor.library().beginScan (slotIndex, folder, source, false);
    }
}

//==============================================================================
// Dropping fails between some applications on Linux and into some hosts' windows: a click on
// the sample box browses instead.
void SlotPanel::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks delivered to the card itself, inside the sample box, count.
    if (e.eventComponent != this || ! sampleBoxArea().contains (e.getPosition()))
        return;
    // A right-click or other popup gesture opens the source menu at the click; any other click
    // opens the chooser for a folder or a file.
    if (e.mods.isPopupMenu())
        sourceMenu().showMenuAsync (menuAtClick (e));
    else if (launchChooser)
        launchChooser (kChooseFolderOrFile);
}

std::unique_ptr<juce::AccessibilityHandler> SlotPanel::createAccessibilityHandler()
{
    // Screen readers get the title and role as the name, the sample and counter as the
    // description, and the press and menu actions of a click.
    return std::make_unique<DescribedGroup> (
        *this, [this] { return (titleText() + " " + roleText()).trim(); },
        [this] { return sampleText() + ", " + counterText(); },
        pressAndMenu (
            *this, [this] { launchChooser (kChooseFolderOrFile); },
            [this] { return sourceMenu(); }));
}

juce::PopupMenu SlotPanel::sourceMenu()
{
    const auto file = existingFile (processor.library().slotState (slotIndex).file);
    // Without an existing stored file, the two file actions are disabled.
    const bool hasFile = file.existsAsFile();
    // Each menu item holds a SafePointer, so choosing after the card is gone does nothing.
    const auto choose = [safeThis = juce::Component::SafePointer<SlotPanel> (this)] (int mode)
    {
        return [safeThis, mode]
        {
            if (safeThis != nullptr && safeThis->launchChooser)
                safeThis->launchChooser (mode);
        };
    };

    juce::PopupMenu menu;
    menu.addItem (juce::String::fromUTF8 ("Choose folder\xe2\x80\xa6"), choose (kChooseFolder));
    menu.addItem (juce::String::fromUTF8 ("Choose file\xe2\x80\xa6"), choose (kChooseFile));
    menu.addSeparator();
    // The file is captured by value as the menu is built.
    menu.addItem ("Show in file manager", hasFile, false, [file] { showInFileManager (file); });
    menu.addItem ("Copy path", hasFile, false,
                  [file] { juce::SystemClipboard::copyTextToClipboard (file.getFullPathName()); });
    return menu;
}

// The slot's folder while it exists, else the user's home: never the folder the host or the
// stand-alone happened to start in.
juce::File SlotPanel::chooserStart() const
{
    if (const auto folder = existingFile (processor.library().slotState (slotIndex).folder);
        folder.isDirectory())
        return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void SlotPanel::openSystemChooser (int chooserFlags)
{
    // Only the framework's own chooser takes a folder or a file in one dialog; the desktop's
    // takes one kind.
    const bool foldersAndFiles =
        (chooserFlags & juce::FileBrowserComponent::canSelectFiles) != 0 &&
        (chooserFlags & juce::FileBrowserComponent::canSelectDirectories) != 0;
    // The chooser is kept as a member so it lives until its asynchronous callback.
    chooser = std::make_unique<juce::FileChooser> (
        "Samples for slot " + juce::String (slotIndex + 1), chooserStart(), audioFilePatterns(),
        ! foldersAndFiles);
    chooser->launchAsync (chooserFlags,
                          [safeThis = juce::Component::SafePointer<SlotPanel> (this)] (
                              const juce::FileChooser& finished)
                          {
                              if (safeThis == nullptr)
                                  return;
                              // The desktop's chooser is another program's window: what it
                              // covered is ours to paint again.
                              safeThis->getTopLevelComponent()->repaint();
                              // A cancelled dialog returns a default File, which chooses nothing.
                              if (finished.getResult() != juce::File())
                                  safeThis->sourceChosen (finished.getResult());
                          });
}

void SlotPanel::rerollSample()
{
    // An empty list keeps the slot's file and its sound.
    if (! isSlotLocked (processor.parameterTree(), slotIndex))
        processor.library().rollSample (slotIndex);
    // The audition is requested even when the slot is locked, so the dice still plays the current
    // sound.
    processor.audition().request();
}

} // namespace cv::vokra
