/*
 * Tests the plugin's editor window without a host. Each test builds an OpenEditor around a
 * processor, drives it through direct calls to its mouse, key and timer handlers, and then checks
 * parameter values, the hooks in the editor's actions, or the painted pixels and text.
 * HookRecorder swaps the editor's randomize and render hooks for recorders, so a test sees which
 * ones ran and in what order. The zoom is kept in stored user settings that outlive a window, so
 * one test restores the default zoom and others set the window size themselves. Several checks
 * need open.tick() to run the editor's timer first, because a parameter change only reaches the
 * components on a tick.
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"

#include "processor/Parameters.h"
#include "TestSupport.h"

#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <thread>
#include <vector>

namespace vokra_test
{
namespace
{

using cv::vokra::Canvas;
using cv::vokra::LockableRndButton;

// Modifier sets passed to mouseEvent and click to tell a left press from a right one. On the
// lockable dice buttons the right button toggles the lock.
const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys kRight { juce::ModifierKeys::rightButtonModifier };

// A stereo tone that dies away, as a render to show.
juce::AudioBuffer<float> decayingTone (int samples)
{
    // Both channels get the same samples: a sine at 0.05 rad per sample under an exponential fade.
    // At 24000 samples the envelope has fallen to exp(-4.8) ≈ 0.008, and at 48000 samples to about
    // 7e-5, so the shape runs from loud to near silence.
    juce::AudioBuffer<float> hit (2, samples);
    for (int i = 0; i < samples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            hit.setSample (channel, i,
                           std::sin (0.05f * static_cast<float> (i)) *
                               std::exp (-0.0002f * static_cast<float> (i)));
    return hit;
}

// The size a window opens at when no zoom was chosen, whatever another test chose.
void openAtDefaultSize (cv::vokra::VokraEditor& editor)
{
    // With the design seen at 100 % as 1400 × 1036, this gives the same 1260 × 932 that the zoom
    // test expects of a fresh window.
    constexpr auto zoom = cv::vokra::VokraSettings::kDefaultZoom;
    editor.setSize (juce::roundToInt (zoom * Canvas::kWidth),
                    juce::roundToInt (zoom * Canvas::kHeight));
}

juce::KeyPress characterKey (juce::juce_wchar character)
{
    // A plain typed character with no modifiers, used as both the key code and the text character.
    // 'K' and 'k' therefore reach keyPressed as different key codes.
    return juce::KeyPress (static_cast<int> (character), juce::ModifierKeys(), character);
}

// Records, in order, which randomize hooks the editor called, and counts renders.
struct HookRecorder
{
    // Overwrites six randomize hooks and the offline render hook on the editor. Every lambda
    // captures this, so only calls made while the recorder is alive are recorded.
    explicit HookRecorder (OpenEditor& open)
    {
        auto& actions = open.editor->actions;
        actions.reloadSamples = [this] { calls.push_back ("samples"); };
        actions.rerollKnobs = [this] { calls.push_back ("knobs"); };
        actions.rerollBands = [this] { calls.push_back ("bands"); };
        actions.rerollTuning = [this] { calls.push_back ("tuning"); };
        actions.rerollMaster = [this] { calls.push_back ("master"); };
        actions.rerollRoundRobin = [this] { calls.push_back ("rr"); };
        actions.renderOfflineToWaveform = [this] { ++renders; };
    }

    // One entry per randomize hook fired, in call order. Tests compare the whole vector, so an
    // extra, missing or reordered call fails. renders counts only the offline render hook.
    std::vector<juce::String> calls;
    int renders = 0;
};

// Walks every visible component below root: each lies inside its parent, and no two visible
// siblings share a pixel.
void expectInsideAndApart (juce::Component& root, const juce::String& path)
{
    // A hidden or zero-sized child is skipped with its whole subtree, because the recursion below
    // runs only after this check.
    const auto visible = [] (juce::Component* c)
    { return c->isVisible() && ! c->getBounds().isEmpty(); };
    const auto& children = root.getChildren();
    for (int i = 0; i < children.size(); ++i)
    {
        auto* child = children[i];
        if (! visible (child))
            continue;
        // The path uses the component ID and falls back to the name, so a failure names the chain
        // from the canvas down.
        const auto name =
            path + "/" +
            (child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName());
        // The child's bounds are in parent coordinates, checked against the parent's local bounds,
        // so a child that sticks out by one pixel fails.
        EXPECT_TRUE (root.getLocalBounds().contains (child->getBounds()))
            << name << " " << child->getBounds().toString();
        // Only the components this window places itself have IDs; the framework's own composites
        // (a slider's text box) may stack their parts.
        for (int j = i + 1; j < children.size(); ++j)
        {
            auto* other = children[j];
            // Each pair is checked once, since j starts after i, and only when both siblings carry
            // an ID.
            if (visible (other) && child->getComponentID().isNotEmpty() &&
                other->getComponentID().isNotEmpty())
            {
                EXPECT_FALSE (child->getBounds().intersects (other->getBounds()))
                    << name << " overlaps " << other->getComponentID();
            }
        }
        // Recurses with the longer path, so every level is checked against its own parent.
        expectInsideAndApart (*child, name);
    }
}

TEST (EditorShell, EveryComponentLiesInsideItsParentAndApartFromItsSiblings)
{
    OpenEditor open;
    // The canvas keeps its fixed design size whatever the window size. Scaling to the window
    // happens outside it, as the next test checks.
    auto& canvas = open.get<Canvas> ("canvas");
    EXPECT_EQ (canvas.getLocalBounds(),
               juce::Rectangle<int> (0, 0, Canvas::kWidth, Canvas::kHeight));
    expectInsideAndApart (canvas, "canvas");
    EXPECT_GT (Canvas::productMarkWidth(), 100.0f);
}

// Whatever size the window is given, the whole design shows, as large as fits, centred.
TEST (EditorShell, AnySizeShowsTheWholeCanvasCentred)
{
    OpenEditor open;
    // Besides the zoom sizes this covers a tall window and a wide one. At 2800 × 700 the canvas
    // fills the height, is about 700 × 1400 / 1036 ≈ 946 wide, and sits about 927 px in from each
    // side. At 900 × 1700 it fills the width and is about 666 tall.
    const juce::Point<int> sizes[] = { { 880, 651 },   { 1260, 932 }, { 1400, 1036 },
                                       { 1920, 1200 }, { 900, 1700 }, { 2800, 700 } };
    for (const auto size : sizes)
    {
        open.editor->setSize (size.x, size.y);
        EXPECT_EQ (open.editor->getBounds().getWidth(), size.x) << "the size is taken as it comes";
        EXPECT_EQ (open.editor->getBounds().getHeight(), size.y);
        const auto onScreen = open.get<Canvas> ("canvas").getBoundsInParent().toFloat();
        const auto window = open.editor->getLocalBounds().toFloat();
        // Half a pixel of slack, because the scaled canvas bounds can be fractional.
        EXPECT_TRUE (window.expanded (0.5f).contains (onScreen)) << onScreen.toString();
        // At least one dimension matches the window within a pixel: the proportions are kept and
        // the view is letterboxed in the other direction.
        EXPECT_TRUE (std::abs (onScreen.getWidth() - window.getWidth()) < 1.0f ||
                     std::abs (onScreen.getHeight() - window.getHeight()) < 1.0f)
            << "fills one dimension: " << onScreen.toString();
        EXPECT_NEAR (onScreen.getCentreX(), window.getCentreX(), 1.0f);
        EXPECT_NEAR (onScreen.getCentreY(), window.getCentreY(), 1.0f);

        // No seam where the canvas ends inside a pixel: the edge pixels are the theme's colour.
        const auto image = paintOf (*open.editor);
        const auto accent = juce::Colour (open.processor.userSettings().accent);
        const auto edges = onScreen.getSmallestIntegerContainer();
        for (int y = edges.getY() + 2; y < edges.getBottom() - 20; y += 7)
            for (const int x : { edges.getX(), edges.getRight() - 1 })
                EXPECT_NEAR (image.getPixelAt (x, y).getBrightness(), accent.getBrightness(), 0.08f)
                    << size.toString() << " at " << x << ", " << y;
    }
}

// The corner keeps the design's proportions; a drag or a zoom step is remembered in the settings
// and the next window opens at it.
TEST (EditorShell, TheCornerAndTheZoomMenuSizeTheWindowAndAreRemembered)
{
    {
        // Inner scope: this window is destroyed before the stored settings are read back and a
        // second window is opened.
        OpenEditor open;
        EXPECT_EQ (open.editor->getWidth(), 1260); // 90 %: text stays legible, fits 1080 lines
        EXPECT_EQ (open.editor->getHeight(), 932);

        auto& corner = open.get<juce::Component> ("zoomCorner");
        // A drag that is mostly sideways still leaves the window at the 1400:1036 ratio within
        // 0.002. The corner does not take the pointer's exact shape.
        corner.mouseDown (mouseEvent (corner, kLeft, { 5, 5 }, { 5, 5 }));
        corner.mouseDrag (mouseEvent (corner, kLeft, { 305, 45 }, { 5, 5 }));
        corner.mouseUp (mouseEvent (corner, kLeft, { 305, 45 }, { 5, 5 }));
        EXPECT_NEAR (static_cast<double> (open.editor->getWidth()) / open.editor->getHeight(),
                     1400.0 / 1036.0, 0.002);
        EXPECT_GT (open.editor->getWidth(), 1260);
        // The dragged scale is written to the user settings right away, not only when the window
        // closes.
        EXPECT_NEAR (open.processor.userSettings().zoom, open.editor->canvasScale(), 1e-6);

        const auto menu = open.editor->zoomMenu();
        std::vector<juce::String> steps, ticked;
        std::function<void()> choose100;
        // Walks every menu item. Items with an action are the selectable steps; ticked items show
        // the current zoom.
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            if (item.getItem().isTicked)
                ticked.push_back (item.getItem().text);
            if (item.getItem().action)
            {
                steps.push_back (item.getItem().text);
                if (item.getItem().text == "100 %")
                    choose100 = item.getItem().action;
            }
        }
        // The dragged size lies between two steps and is the one ticked.
        ASSERT_EQ (ticked.size(), 1u);
        // The tick sits on the rounded current scale, for example 1.05 shown as "105 %". The count
        // below proves that this entry is not one of the actionable steps, so it is an extra item.
        EXPECT_EQ (ticked.front(),
                   juce::String (juce::roundToInt (open.editor->canvasScale() * 100.0f)) + " %");
        EXPECT_EQ (std::count (steps.begin(), steps.end(), ticked.front()), 0);
        ASSERT_FALSE (steps.empty());
        EXPECT_EQ (steps.front(), "75 %");
        EXPECT_EQ (steps.back(), "200 %");
        ASSERT_TRUE (choose100);
        // Choosing 100 % gives exactly the design size and stores zoom 1.0, which the reopened
        // window picks up.
        choose100();
        EXPECT_EQ (open.editor->getWidth(), 1400);
        EXPECT_EQ (open.editor->getHeight(), 1036);
    }
    cv::vokra::VokraSettings stored;
    stored.load();
    EXPECT_FLOAT_EQ (stored.zoom, 1.0f);
    {
        OpenEditor reopened;
        EXPECT_EQ (reopened.editor->getWidth(), 1400);
    }
    // The tests that follow under this home open at the default size.
    stored.zoom = cv::vokra::VokraSettings::kDefaultZoom;
    // Writes the default zoom back to storage, so later tests sharing these settings open at 1260
    // × 932.
    stored.save();
}

// At the size the window opens at, every text it paints is at least 11 pixels tall, with a
// rendered sample in view and without.
TEST (EditorShell, NoTextIsSmallerThanElevenPixelsAtTheDefaultSize)
{
    OpenEditor open;
    openAtDefaultSize (*open.editor);
    for (const bool rendered : { false, true })
    {
        if (rendered)
        {
            open.editor->getWaveform().setRender (decayingTone (24000), 48000.0, 0);
        }
        // The lower bound of 100 texts guards against a collection that captured nothing, which
        // would otherwise pass the size check on an empty list.
        const auto texts = paintedTexts (*open.editor);
        ASSERT_GT (texts.size(), 100u);
        for (const auto& text : texts)
            EXPECT_GE (text.pixelHeight, 11.0f)
                << text.component->getComponentID() << " " << text.component->getName() << " "
                << typeid (*text.component).name() << (rendered ? " with a render" : "");
    }
}

// Labels never run together or collide at any zoom from 75 % to 200 % nor in the smallest
// window, whatever the sample type names the bands.
TEST (EditorShell, NothingOverlapsAtAnyZoom)
{
    OpenEditor open;
    namespace ids = cv::vokra::ids;
    std::vector<juce::Point<int>> sizes;
    // One size per zoom step, scaled from the 1400 × 1036 design, plus the smallest allowed
    // window.
    for (const float zoom : cv::vokra::VokraEditor::kZoomSteps)
        sizes.push_back ({ juce::roundToInt (1400.0f * zoom), juce::roundToInt (1036.0f * zoom) });
    sizes.push_back ({ cv::vokra::VokraEditor::kMinWidth, cv::vokra::VokraEditor::kMinHeight });
    for (const auto size : sizes)
    {
        open.editor->setSize (size.x, size.y);
        // Every tag is set and ticked in at each size, so the labels the tag drives are in place
        // before overlaps are measured.
        for (int tag = 0; tag < cv::vokra::tags::kNumTagChoices; ++tag)
        {
            open.setRawValue (ids::globalTag, static_cast<float> (tag));
            open.tick();
            for (const auto& finding : textOverlaps (*open.editor))
                ADD_FAILURE() << size.toString() << ", sample type " << tag << ": " << finding;
        }
    }
}

// No text is crossed by a line, a curve, a glyph or another text: over every sample type's
// titles, locked segments, the band-pass and the crossovers at their ends, and a render with
// its playhead over the crop hint.
TEST (EditorShell, NothingOverlaps)
{
    OpenEditor open;
    openAtDefaultSize (*open.editor);
    // Ticks first so pending parameter changes reach the components, then reports each overlap
    // labelled with the state being checked.
    const auto check = [&] (const juce::String& state)
    {
        open.tick();
        for (const auto& finding : textOverlaps (*open.editor))
            ADD_FAILURE() << state << ": " << finding;
    };
    namespace ids = cv::vokra::ids;

    for (int tag = 0; tag < cv::vokra::tags::kNumTagChoices; ++tag)
    {
        open.setRawValue (ids::globalTag, static_cast<float> (tag));
        // Bands rotate with the tag: slot s gets (s + tag) % 4. Tag 2, for example, gives slots 0,
        // 1 and 2 the bands 2, 3 and 0, so across the tags each slot meets several bands.
        for (int slot = 0; slot < 3; ++slot)
            open.processor.library().setSlotBand (slot, (slot + tag) % 4);
        check ("sample type " + juce::String (tag));
    }

    // All five locks stay on for the rest of the test, so the plot and render states below are
    // also checked in their locked look.
    for (const auto* lock : { ids::rndLockSamples, ids::rndLockTuning, ids::rndLockKnobs,
                              ids::rndLockBands, ids::rndLockMaster })
        open.setRawValue (lock, 1.0f);
    check ("every segment locked");

    // Cases reach the ends of the frequency range and the narrowest and widest widths. They also
    // include crossovers given in reverse order (low above high) and crossovers only 100 Hz apart.
    const struct
    {
        float bandpassHz, bandpassOctaves, lowHz, highHz;
    } plots[] = {
        { 1000.0f, 1.0f, 500.0f, 4000.0f },   { 20.0f, 0.1f, 40.0f, 12000.0f },
        { 20000.0f, 4.0f, 2000.0f, 1000.0f }, { 12000.0f, 0.1f, 1000.0f, 1100.0f },
        { 100.0f, 4.0f, 4000.0f, 1000.0f },
    };
    for (const auto& plot : plots)
    {
        // Only slot 3's band-pass is moved.
        open.setRawValue (cv::vokra::paramId (3, ids::bpFreq), plot.bandpassHz);
        open.setRawValue (cv::vokra::paramId (3, ids::bpWidth), plot.bandpassOctaves);
        open.setRawValue (ids::xoverLow, plot.lowHz);
        open.setRawValue (ids::xoverHigh, plot.highHz);
        // Lets queued messages run, so the plots take the new values before the tick in check.
        runPendingMessages();
        check (juce::String ("band-pass at ") + juce::String (plot.bandpassHz) + " Hz, " +
               juce::String (plot.bandpassOctaves) + " oct; crossovers at " +
               juce::String (plot.lowHz) + " and " + juce::String (plot.highHz) + " Hz");
    }

    auto& waveform = open.editor->getWaveform();
    waveform.setRender (decayingTone (48000), 48000.0, 0);
    // Playhead positions are fractions of the render, from its start to its end.
    for (const float playhead : { 0.0f, 0.02f, 0.13f, 0.5f, 1.0f })
    {
        waveform.playhead = playhead;
        check ("a render with its playhead at " + juce::String (playhead));
    }
}

TEST (EditorShell, ComputerKeysPlayTheRowAboveTheRootNote)
{
    OpenEditor open;
    // 'a' plays the root and 'w' one semitone up. 'j' and 'k' play 11 and 12 above, and 'K' maps
    // like 'k'. With root 120, 'k' would give 132 and is held at 127; root 0 plays note 0.
    const struct
    {
        float root;
        juce::juce_wchar key;
        int note;
    } cases[] = {
        { 60, 'a', 60 }, { 60, 'w', 61 },   { 60, 'j', 71 }, { 60, 'k', 72 },
        { 60, 'K', 72 }, { 120, 'k', 127 }, { 0, 'a', 0 },
    };
    for (const auto& c : cases)
    {
        // Clears every note before each case, so isNoteOn sees only this press, which arrives on
        // channel 1.
        open.processor.keyboard().allNotesOff (0);
        open.setRawValue ("root_note", c.root);
        EXPECT_TRUE (open.editor->keyPressed (characterKey (c.key))) << static_cast<char> (c.key);
        EXPECT_TRUE (open.processor.keyboard().isNoteOn (1, c.note))
            << static_cast<char> (c.key) << " " << c.root;
        // keyStateChanged(false) counts as the release, so the next case's key is a fresh press.
        open.editor->keyStateChanged (false); // released
    }

    open.processor.keyboard().allNotesOff (0);
    // 'z' has no note and is not consumed. With nothing held, the state change is not consumed
    // either.
    EXPECT_FALSE (open.editor->keyPressed (characterKey ('z')));
    EXPECT_FALSE (open.editor->keyStateChanged (false));
    // Mask 0xffff covers all 16 channels, for all 128 notes.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (open.processor.keyboard().isNoteOnForChannels (0xffff, note));
}

// A held key repeats its press; only its first press plays, until it is released.
TEST (EditorShell, AHeldKeyPlaysOnce)
{
    OpenEditor open;
    // Counts note-ons reaching the processor's keyboard state; note-offs are ignored.
    struct NoteCounter : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { ++notes; }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}
        int notes = 0;
    } counter;
    open.processor.keyboard().addListener (&counter);
    // Five presses of 'a' with no release in between yield a single note.
    for (int repeat = 0; repeat < 5; ++repeat)
        EXPECT_TRUE (open.editor->keyPressed (characterKey ('a')));
    EXPECT_EQ (counter.notes, 1);
    EXPECT_TRUE (open.editor->keyPressed (characterKey ('s'))); // another key plays meanwhile
    EXPECT_EQ (counter.notes, 2);
    // A single state change releases the held keys, so the next 'a' plays again.
    open.editor->keyStateChanged (false);
    EXPECT_TRUE (open.editor->keyPressed (characterKey ('a')));
    EXPECT_EQ (counter.notes, 3);
    open.processor.keyboard().removeListener (&counter);
}

TEST (EditorShell, ArrowKeysCycleTheSampleTypesAndWrapAround)
{
    OpenEditor open;
    auto& box = open.get<juce::ComboBox> ("tagBox");
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    // IDs do not follow list order: KICK is the first item with ID 2, and CUSTOM is the last item
    // with ID 9. Up moves to the previous item and down to the next, wrapping at both ends. Down
    // from CLAP (ID 4) therefore lands on PERC (ID 7).
    const struct
    {
        int fromId;
        const juce::KeyPress& key;
        int toId;
    } cases[] = {
        { 1, up, 2 },   // SNARE -> KICK
        { 2, up, 9 },   // KICK wraps to CUSTOM
        { 9, down, 2 }, // CUSTOM wraps to KICK
        { 4, down, 7 }, // CLAP -> PERC
    };
    for (const auto& c : cases)
    {
        box.setSelectedId (c.fromId, juce::dontSendNotification);
        EXPECT_TRUE (open.editor->keyPressed (c.key));
        EXPECT_EQ (box.getSelectedId(), c.toId) << c.fromId;
    }
    EXPECT_EQ (box.getNumItems(), 10);
    EXPECT_EQ (box.getItemText (0), "KICK");
    EXPECT_EQ (box.getItemText (9), "CUSTOM");
}

TEST (EditorShell, ChoosingASampleTypeSetsTheGlobalTag)
{
    OpenEditor open;
    auto& box = open.get<juce::ComboBox> ("tagBox");
    const struct
    {
        const char* text;
        float tag;
    } cases[] = { { "PERC", 6 }, { "SHAKER", 10 }, { "SNARE", 0 }, { "CUSTOM", 8 } };
    for (const auto& c : cases)
    {
        // Selects by text and notifies synchronously, so the box's change handler has written the
        // parameter before the check.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == c.text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (open.rawValue ("global_tag"), c.tag) << c.text;
    }
}

TEST (EditorShell, TimerFollowsTheTagAndDisablesTuningForMelodicTypes)
{
    OpenEditor open;
    auto& box = open.get<juce::ComboBox> ("tagBox");
    auto* pitch = open.get<cv::vokra::MasterFxPanel> ("masterPanel").findKnob ("master_pitch");
    ASSERT_NE (pitch, nullptr);
    // The box reads the tag once when the editor is built; raw tag 1 shows as KICK.
    EXPECT_EQ (box.getSelectedId(), 2); // KICK, read at construction

    // Tags with no item in the box (9, 11, 12) show ID 0 with their name set as text, and they
    // switch tuning off. Disabled knobs are faded to alpha 0.4; enabled ones go back to 1.0.
    const struct
    {
        float tag;
        int shownId;
        const char* shownText;
        bool tuningEnabled;
    } cases[] = {
        { 9, 0, "808", false },         { 3, 4, "CLAP", true },
        { 11, 0, "INSTRUMENT", false }, { 12, 0, "INSTRUMENT BASS", false },
        { 1, 2, "KICK", true },
    };
    // The tuning controls are the master pitch knob plus the tune knob of each of the four slots.
    std::vector<juce::Component*> tuning { pitch };
    for (int slot = 0; slot < 4; ++slot)
        tuning.push_back (
            open.editor->getSlotPanel (slot).findKnob (cv::vokra::paramId (slot, "tune")));
    for (const auto& c : cases)
    {
        open.setRawValue ("global_tag", c.tag);
        open.tick();
        EXPECT_EQ (box.getSelectedId(), c.shownId) << c.tag;
        EXPECT_EQ (box.getText(), c.shownText);
        for (auto* knob : tuning)
        {
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->isEnabled(), c.tuningEnabled) << c.tag;
            EXPECT_FLOAT_EQ (knob->getAlpha(), c.tuningEnabled ? 1.0f : 0.4f) << c.tag;
        }
    }
}

// With no lock, ALL fires five hooks in this order and never RR. Each lock drops only its own
// hook. Every case opens a new editor, so locks do not carry over.
TEST (EditorShell, AllSkipsLockedSubsystems)
{
    const struct
    {
        const char* lock;
        std::vector<juce::String> calls;
    } cases[] = {
        { nullptr, { "samples", "knobs", "bands", "tuning", "master" } },
        { "rnd_lock_bands", { "samples", "knobs", "tuning", "master" } },
        { "rnd_lock_samples", { "knobs", "bands", "tuning", "master" } },
        { "rnd_lock_master", { "samples", "knobs", "bands", "tuning" } },
    };
    for (const auto& c : cases)
    {
        OpenEditor open;
        HookRecorder hooks (open);
        if (c.lock != nullptr)
            open.setRawValue (c.lock, 1.0f);
        click (open.get<juce::TextButton> ("ALL"));
        EXPECT_EQ (hooks.calls, c.calls) << (c.lock != nullptr ? c.lock : "no lock");
    }
}

TEST (EditorShell, DiceButtonsRunTheirOwnActionUnlessLocked)
{
    OpenEditor open;
    HookRecorder hooks (open);
    const struct
    {
        const char* button;
        const char* call;
    } cases[] = { { "SAMPLES", "samples" }, { "TUNING", "tuning" }, { "KNOBS", "knobs" },
                  { "BANDS", "bands" },     { "MASTER", "master" }, { "RR", "rr" } };
    for (const auto& c : cases)
    {
        hooks.calls.clear();
        click (open.get<juce::TextButton> (c.button));
        EXPECT_EQ (hooks.calls, std::vector<juce::String> { c.call }) << c.button;
    }

    // Right-click locks without firing; locked, the left click does nothing.
    auto& samples = open.get<LockableRndButton> ("SAMPLES");
    hooks.calls.clear();
    // The right click sets the lock parameter to 1.0 and fires no hook.
    click (samples, kRight);
    EXPECT_FLOAT_EQ (open.rawValue ("rnd_lock_samples"), 1.0f);
    click (samples);
    EXPECT_TRUE (hooks.calls.empty());
    EXPECT_TRUE (samples.getTooltip().endsWith (
        "  (right-click to lock - locked subsystems are skipped by ALL)"));

    // RR has no lock: a right-click plays it.
    click (open.get<LockableRndButton> ("RR"), kRight);
    EXPECT_EQ (hooks.calls, std::vector<juce::String> { "rr" });
}

// However a locked button is reached (the keyboard, a screen reader's press, a left click, or the
// right-click that unlocks it), it runs nothing; also after the preferences window came and went.
TEST (EditorShell, ALockedButtonNeverRuns)
{
    // The editor is put on the desktop, which needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    OpenEditor open;
    HookRecorder hooks (open);
    // Screen readers reach only what is on the screen.
    open.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    open.editor->setVisible (true);
    // The preferences window is opened, then closed by a left press on the canvas, so the buttons
    // are tested after it came and went.
    open.editor->openPreferences();
    runPendingMessages();
    open.editor->mouseDown (mouseEvent (open.get<Canvas> ("canvas"), kLeft)); // closes it
    runPendingMessages();
    ASSERT_EQ (open.editor->preferencesContent(), nullptr);

    const std::pair<const char*, const char*> buttons[] = { { "SAMPLES", "rnd_lock_samples" },
                                                            { "TUNING", "rnd_lock_tuning" },
                                                            { "KNOBS", "rnd_lock_knobs" },
                                                            { "BANDS", "rnd_lock_bands" },
                                                            { "MASTER", "rnd_lock_master" } };
    // Four ways to press a button: triggerClick, the accessibility press action, a left click, and
    // a right click.
    const std::pair<const char*, std::function<void (LockableRndButton&)>> presses[] = {
        { "keyboard", [] (LockableRndButton& b) { b.triggerClick(); } },
        { "screen reader",
          [] (LockableRndButton& b) {
              b.getAccessibilityHandler()->getActions().invoke (
                  juce::AccessibilityActionType::press);
          } },
        { "left click", [] (LockableRndButton& b) { click (b); } },
        { "right click", [] (LockableRndButton& b) { click (b, kRight); } },
    };
    for (const auto& [name, lock] : buttons)
    {
        auto& button = open.get<LockableRndButton> (name);
        // The button takes no keyboard focus, so it cannot be reached by tabbing.
        EXPECT_FALSE (button.getWantsKeyboardFocus()) << name;
        for (const auto& [how, press] : presses)
        {
            // The lock is set again before each press, because the right-click case turns it off.
            open.setRawValue (lock, 1.0f);
            hooks.calls.clear();
            press (button);
            runPendingMessages();
            EXPECT_TRUE (hooks.calls.empty()) << name << " by " << how;
        }
        // The right click is the last press in the list, so the lock ends cleared.
        EXPECT_FLOAT_EQ (open.rawValue (lock), 0.0f) << "the right-click unlocks " << name;
    }
    for (const char* name : { "INIT", "ALL" })
        EXPECT_FALSE (open.get<juce::Button> (name).getWantsKeyboardFocus()) << name;
}

TEST (EditorShell, InitResetsKnobsButNotSwitches)
{
    OpenEditor open;
    // Continuous knobs return to their defaults. Mutes, enable switches, the tag, the root note
    // and the locks keep the value they were given.
    const struct
    {
        const char* id;
        float changed, afterInit;
    } cases[] = {
        { "slot0_vol", 0.2f, 0.85f },
        { "slot3_tune", -7.0f, 0.0f },
        { "slot3_bp_width", 2.0f, 1.0f },
        { "master_decay", 100.0f, 300.0f },
        { "trans_attack", 5.0f, 70.0f },
        { "slot1_mute", 1.0f, 1.0f },
        { "bits_enable", 1.0f, 1.0f },
        { "global_tag", tagValue (cv::vokra::tags::TagChoice::clap),
          tagValue (cv::vokra::tags::TagChoice::clap) },
        { "root_note", 48.0f, 48.0f },
        { "rnd_lock_knobs", 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        open.setRawValue (c.id, c.changed);
    click (open.get<juce::TextButton> ("INIT"));
    for (const auto& c : cases)
        EXPECT_NEAR (open.rawValue (c.id), c.afterInit, 1e-4) << c.id;
}

TEST (EditorShell, ASettledParameterChangeRendersOnce)
{
    OpenEditor open;
    HookRecorder hooks (open);
    // Runs the render the editor makes on opening, so only later renders are counted.
    open.tick(); // the opening render
    hooks.renders = 0;

    open.setRawValue ("master_decay", 120.0f);
    // After the settle time the first tick renders. The second tick shows that the settled change
    // does not render twice.
    juce::Thread::sleep (60); // longer than the 50 ms settle time
    open.tick();
    open.tick();
    EXPECT_EQ (hooks.renders, 1);

    // A sample change goes through the same settle path: one tick notices it, and the ticks after
    // the sleep render once.
    cv::vokra::ProcessorProbe::countSampleChange (open.processor);
    open.tick(); // notices it
    juce::Thread::sleep (60);
    open.tick();
    open.tick();
    EXPECT_EQ (hooks.renders, 2);
}

// Host automation arrives on the audio thread. It re-renders the waveform, but an audition would
// add phantom hits to what the host plays or bounces; and while the host's transport plays,
// nothing is auditioned at all.
TEST (EditorShell, OnlyChangesMadeInTheWindowAuditionAndNoneWhileTheHostPlays)
{
    // A play head that reports only whether the transport is playing, switched by the test.
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }
        bool playing = false;
    };

    OpenEditor open;
    HookRecorder hooks (open);
    int auditions = 0;
    open.editor->actions.startPreview = [&auditions] { ++auditions; };
    Transport transport;
    open.processor.setPlayHead (&transport);
    open.processor.prepareToPlay (48000.0, 128);
    // Runs one audio block, so the processor reads the transport through its play head.
    const auto playOneBlock = [&open]
    {
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        open.processor.processBlock (block, midi);
    };
    // Eight ticks 20 ms apart, about 160 ms in all, well past the 50 ms settle time.
    const auto settleAndTick = [&open]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::Thread::sleep (20);
            open.tick();
        }
    };
    playOneBlock();
    settleAndTick(); // the opening render
    hooks.renders = 0;

    // A change made on another thread stands in for host automation: it re-renders but does not
    // audition.
    std::thread automation ([&open] { open.setRawValue ("master_decay", 120.0f); });
    automation.join();
    settleAndTick();
    EXPECT_EQ (hooks.renders, 1);
    EXPECT_EQ (auditions, 0);

    open.setRawValue ("master_decay", 150.0f);
    settleAndTick();
    EXPECT_EQ (auditions, 1);

    // The block lets the processor see the transport playing. The decay change and the KNOBS click
    // then render, bringing the total to 3, while auditions stay at 1.
    transport.playing = true;
    playOneBlock();
    open.setRawValue ("master_decay", 180.0f);
    click (open.get<juce::Button> ("KNOBS"));
    settleAndTick();
    EXPECT_EQ (auditions, 1);
    EXPECT_EQ (hooks.renders, 3);
    // Clears the play head, because transport is a local object that goes away at the end of the
    // test.
    open.processor.setPlayHead (nullptr);
}

TEST (EditorShell, ThemeFollowsTheAccentOfTheSettings)
{
    // A light accent takes dark ink and a dark accent takes white. The accent is set before the
    // editor is built, so the look-and-feel is created from it.
    const struct
    {
        juce::uint32 accent;
        juce::Colour ink;
    } cases[] = { { 0xffebebeb, juce::Colour (0xff2b2723) }, { 0xff202020, juce::Colours::white } };
    for (const auto& c : cases)
    {
        cv::vokra::VokraProcessor processor;
        processor.userSettings().accent = c.accent;
        auto editor = std::make_unique<cv::vokra::VokraEditor> (processor);
        auto* theme = dynamic_cast<cv::vokra::VokraLookAndFeel*> (&editor->getLookAndFeel());
        ASSERT_NE (theme, nullptr);
        EXPECT_EQ (theme->accent, juce::Colour (c.accent));
        EXPECT_EQ (editor->findColour (juce::Label::textColourId), c.ink);
        // Tells the processor its editor is going before the unique_ptr destroys it.
        processor.editorBeingDeleted (editor.get());
    }
}

TEST (EditorShell, WaveformViewReachesExportPreviewAndPreferences)
{
    OpenEditor open;
    HookRecorder hooks (open);
    auto& actions = open.editor->actions;
    actions.doExport = [&hooks] { hooks.calls.push_back ("export"); };
    actions.openPreferences = [&hooks] { hooks.calls.push_back ("preferences"); };
    actions.startPreview = [&hooks] { hooks.calls.push_back ("preview"); };
    auto& waveform = open.get<cv::vokra::WaveformView> ("waveform");

    click (waveform.getExportButton());
    EXPECT_EQ (hooks.calls, std::vector<juce::String> { "export" });

    // RR EXPORT on: the export button makes a round-robin take first, and so does RR.
    hooks.calls.clear();
    // Turns on RR EXPORT. From then on, both the export button and RR run a round-robin take
    // followed by the export.
    click (waveform.getRrExportButton());
    click (waveform.getExportButton());
    click (open.get<juce::TextButton> ("RR"));
    EXPECT_EQ (hooks.calls, (std::vector<juce::String> { "rr", "export", "rr", "export" }));

    hooks.calls.clear();
    // The summary opens the preferences, and the play button starts the preview.
    waveform.onSummaryClick();
    waveform.onPlayClick();
    EXPECT_EQ (hooks.calls, (std::vector<juce::String> { "preferences", "preview" }));

    EXPECT_EQ (waveform.tagText(), "KICK");
    EXPECT_EQ (waveform.summaryText(), open.processor.userSettings().exportSummary());
}

TEST (EditorShell, TimerMovesTheWaveformsPlayhead)
{
    OpenEditor open;
    auto& waveform = open.get<cv::vokra::WaveformView> ("waveform");
    // 48 kHz with 480-sample blocks, so each block moves the audition by 10 ms.
    open.processor.prepareToPlay (48000.0, 480);
    open.tick(); // renders the preview
    EXPECT_EQ (waveform.playhead, 0.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 480);
    open.processor.audition().start();
    open.processor.processBlock (block, midi);
    const int length = open.processor.audition().playhead().length;
    // More than 4800 samples means a tenth of the preview spans at least one 480-sample block.
    ASSERT_GT (length, 4800);
    // A tenth of the preview, then past its end.
    for (const int target : { length / 10, length + 1 })
    {
        // Processes blocks until the audition reaches the target, held at the length. Past the end
        // the position equals the length, so the view reads exactly 1.
        while (open.processor.audition().playhead().position < juce::jmin (target, length))
            open.processor.processBlock (block, midi);
        open.tick();
        const auto heard = static_cast<float> (open.processor.audition().playhead().position);
        EXPECT_NEAR (waveform.playhead, heard / static_cast<float> (length), 1.0e-6f) << target;
    }
    EXPECT_EQ (waveform.playhead, 1.0f);
}

TEST (EditorShell, OpensAndClosesRepeatedlyWhilePlaying)
{
    // One processor outlives 100 editors. Each editor presses one of 13 keys in turn and runs a
    // timer tick.
    cv::vokra::VokraProcessor processor;
    for (int i = 0; i < 100; ++i)
    {
        auto editor = std::make_unique<cv::vokra::VokraEditor> (processor);
        editor->keyPressed (characterKey ("awsedftgyhujk"[i % 13]));
        // The timer callback is called through the editor's juce::Timer base.
        static_cast<juce::Timer&> (*editor).timerCallback();
        processor.editorBeingDeleted (editor.get());
    }
    // Note 60 is still held after all the editors are gone. It is played by 'a' at the default
    // root, pressed at i = 0, 13 and so on, so removing an editor does not release the notes its
    // keys pressed.
    EXPECT_TRUE (processor.keyboard().isNoteOn (1, 60));
}

} // namespace
} // namespace vokra_test
