#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PresetBar.h"
#include "editor/WindowTestSupport.h"
#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/SoundHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace vokra_test
{
namespace
{

using cv::vokra::VokraProcessor;

// Everything a step of the history holds, and the sample each slot plays. Parameters by the
// values the sound reads. Parameters by the
// values the sound reads.
struct Sound
{
    std::vector<std::pair<juce::String, float>> parameters;
    juce::StringArray slots;
};

Sound soundOf (VokraProcessor& processor)
{
    Sound sound;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            sound.parameters.emplace_back (
                ranged->paramID,
                processor.parameterTree().getRawParameterValue (ranged->paramID)->load());
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
    {
        const auto& state = processor.library().slotState (slot);
        const auto sample = processor.layers().slot (slot).getSample();
        sound.slots.add (juce::String (slot) + ": " + state.folder + " | " + state.file + " | " +
                         juce::String (state.band.load()) + " | plays " +
                         (sample != nullptr ? sample->path : juce::String()));
    }
    return sound;
}

// What differs, by name, so that a failure says where.
std::string differences (const Sound& a, const Sound& b)
{
    juce::StringArray names;
    for (size_t i = 0; i < a.parameters.size(); ++i)
        if (a.parameters[i] != b.parameters[i])
            names.add (a.parameters[i].first);
    for (int slot = 0; slot < a.slots.size(); ++slot)
        if (a.slots[slot] != b.slots[slot])
            names.add (a.slots[slot] + " / " + b.slots[slot]);
    return names.joinIntoString ("\n").toStdString();
}

// A window whose four cards each hold a folder of kicks, and a preset library of its own.
struct EditorWithSamples
{
    EditorWithSamples()
    {
        open.editor->getPresetBar().usePresetStore (
            std::make_unique<PresetManager> (temp.file ("presets")));
        for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
        {
            const auto folder = temp.file ("slot" + juce::String (slot));
            for (int n = 0; n < 3; ++n)
                EXPECT_TRUE (
                    writeAudioFile (folder.getChildFile ("kick_" + juce::String (n) + ".wav"),
                                    48000.0, 2400, 1, sine (110.0 * (n + 1), 48000.0)));
            open.editor->getSlotPanel (slot).filesDropped ({ folder.getFullPathName() }, 5, 5);
        }
        EXPECT_TRUE (settle (open.processor));
    }

    // What the history's timer does once a change has settled.
    void settleAndRecord()
    {
        ASSERT_TRUE (settle (open.processor));
        open.processor.history().poll();
    }

    // The window's tick enables the buttons first, as it does between any two clicks.
    void pressButton (const juce::String& componentId)
    {
        open.tick();
        press (open.get<juce::Button> (componentId));
        settleAndRecord();
    }

    void pressKey (int key, juce::ModifierKeys mods)
    {
        open.editor->keyPressed (juce::KeyPress (key, mods, 0));
        settleAndRecord();
    }

    TempFolder temp;
    OpenEditor open;
};

TEST (EditorHistory, UndoesARollAPresetLoadABandAndACrossoverDragAndRedoesThem)
{
    EditorWithSamples e;
    auto& processor = e.open.processor;
    auto& bar = e.open.editor->getPresetBar();
    e.open.setRawValue ("slot0_vol", 0.3f);
    bar.saveCurrentAs ("Drums", "Kick A");
    e.open.setRawValue ("slot0_vol", 0.7f);
    e.settleAndRecord();

    const std::function<void()> changes[] {
        [&] { press (e.open.get<juce::Button> ("ALL")); },
        [&] { bar.loadPresetByIndex (0); },
        [&] {
            processor.library().setSlotBand (
                0, (processor.library().slotState (0).band.load() + 1) % 4);
        },
        [&]
        {
            auto& crossover = *processor.parameterTree().getParameter (cv::vokra::ids::xoverLow);
            crossover.beginChangeGesture();
            for (const auto value : { 0.2f, 0.25f, 0.3f })
            {
                crossover.setValueNotifyingHost (value);
                processor.history().poll();
            }
            crossover.endChangeGesture();
        },
    };
    std::vector<Sound> sounds { soundOf (processor) };
    const int stepsBefore = processor.history().undoSteps();
    for (const auto& change : changes)
    {
        change();
        e.settleAndRecord();
        sounds.push_back (soundOf (processor));
        EXPECT_NE (differences (sounds.back(), sounds[sounds.size() - 2]), "");
    }
    EXPECT_EQ (processor.history().undoSteps(), stepsBefore + 4);

    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const std::function<void()> undos[] {
        [&] { e.pressKey ('z', command); },
        [&] { e.pressButton ("undoButton"); },
        [&] { e.pressKey ('z', command); },
        [&] { e.pressButton ("undoButton"); },
    };
    for (size_t step = 0; step < std::size (undos); ++step)
    {
        undos[step]();
        EXPECT_EQ (differences (soundOf (processor), sounds[sounds.size() - 2 - step]), "")
            << "undo " << step;
    }

    const std::function<void()> redos[] {
        [&] { e.pressKey ('z', command | shift); },
        [&] { e.pressKey ('y', command); },
        [&] { e.pressButton ("redoButton"); },
        [&] { e.pressKey ('y', command); },
    };
    for (size_t step = 0; step < std::size (redos); ++step)
    {
        redos[step]();
        EXPECT_EQ (differences (soundOf (processor), sounds[step + 1]), "") << "redo " << step;
    }
    EXPECT_EQ (processor.history().redoSteps(), 0);
}

// Every undo changes the sound: a roll of ALL, whose samples load after the click, is one step,
// and undoing it leaves no step behind that holds the same sound.
TEST (EditorHistory, NoStepIsEmpty)
{
    EditorWithSamples e;
    auto& processor = e.open.processor;
    e.open.setRawValue ("slot0_vol", 0.3f);
    e.settleAndRecord();
    e.open.setRawValue ("slot1_vol", 0.4f);
    e.settleAndRecord();
    const int stepsBefore = processor.history().undoSteps();
    juce::String gone;
    for (int roll = 0; roll < 2; ++roll)
    {
        if (roll == 1)
            gone = processor.library().slotState (2).file;
        e.pressButton ("ALL");
        // The window's ticks run meanwhile, as they do while the samples load.
        for (int tick = 0; tick < 5; ++tick)
            e.open.tick();
        e.settleAndRecord();
    }
    EXPECT_EQ (processor.history().undoSteps(), stepsBefore + 2);
    // A sample that the first roll played has gone from the disk since: its slot comes back
    // empty, and that is still one step back, never two.
    ASSERT_NE (processor.library().slotState (2).file, gone);
    ASSERT_TRUE (juce::File (gone).deleteFile());

    const auto command = juce::ModifierKeys::commandModifier;
    while (processor.history().undoSteps() > 0)
    {
        const auto before = soundOf (processor);
        const int steps = processor.history().undoSteps();
        e.pressKey ('z', command);
        for (int tick = 0; tick < 5; ++tick)
            e.open.tick();
        e.settleAndRecord();
        EXPECT_NE (differences (soundOf (processor), before), "") << "undo from " << steps;
        ASSERT_LT (processor.history().undoSteps(), steps);
    }
}

// Beside the preset bar, in its row.
TEST (EditorHistory, ButtonsSitRightOfThePresetBarAndFollowWhatCanBeUndone)
{
    OpenEditor open;
    auto& undo = open.get<juce::Button> ("undoButton");
    auto& redo = open.get<juce::Button> ("redoButton");
    const auto bar = open.find ("presetBar")->getBounds();
    for (auto* button : { &undo, &redo })
    {
        EXPECT_EQ (button->getY(), bar.getY());
        EXPECT_GT (button->getX(), bar.getRight());
    }
    EXPECT_GT (redo.getX(), undo.getRight());

    open.tick();
    EXPECT_FALSE (undo.isEnabled());
    open.setRawValue ("slot0_vol", 0.2f);
    open.processor.history().poll();
    open.tick();
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    press (undo);
    open.tick();
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (redo.isEnabled());
}

// The same in a real window whose own timers follow the loads, as the user meets it: two rolls
// of ALL, then Ctrl+Z until nothing is left, each undo changing the sound.
TEST (EditorHistory, InAWindowEveryUndoAfterRollsChangesTheSound)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    TempFolder temp;
    WindowedEditor shown;
    auto& processor = shown.processor;
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
    {
        const auto folder = temp.file ("slot" + juce::String (slot));
        for (int n = 0; n < 4; ++n)
            ASSERT_TRUE (writeAudioFile (folder.getChildFile ("kick_" + juce::String (n) + ".wav"),
                                         48000.0, 2400, 1, sine (110.0 * (n + 1), 48000.0)));
        shown.editor->getSlotPanel (slot).filesDropped ({ folder.getFullPathName() }, 5, 5);
    }
    // Settled, and the history's polls have seen it.
    const auto settleInTheWindow = [&]
    {
        ASSERT_TRUE (settle (processor));
        runMessagesFor (4 * cv::vokra::VokraEditor::kTimerIntervalMs + 400);
        ASSERT_TRUE (settle (processor));
    };
    settleInTheWindow();

    const int stepsBefore = processor.history().undoSteps();
    for (int roll = 0; roll < 2; ++roll)
    {
        press (*dynamic_cast<juce::Button*> (findRecursively (*shown.editor, "ALL")));
        settleInTheWindow();
    }
    EXPECT_EQ (processor.history().undoSteps(), stepsBefore + 2);

    while (processor.history().undoSteps() > 0)
    {
        const auto before = soundOf (processor);
        const int steps = processor.history().undoSteps();
        shown.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
        settleInTheWindow();
        EXPECT_NE (differences (soundOf (processor), before), "") << "undo from " << steps;
        ASSERT_LT (processor.history().undoSteps(), steps);
    }
}

} // namespace
} // namespace vokra_test
