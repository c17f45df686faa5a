#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/SoundHistory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vokra_test
{
namespace
{

using cv::vokra::SoundHistory;
using cv::vokra::VokraProcessor;

juce::AudioProcessorParameter& volume (VokraProcessor& processor)
{
    return *processor.parameterTree().getParameter ("slot0_vol");
}

// The value the sound reads.
float plainVolume (VokraProcessor& processor)
{
    return rawValue (processor, "slot0_vol");
}

// A distinct value for each of many changes.
float nthValue (int n)
{
    return 0.1f + 0.8f * static_cast<float> (n % 97) / 97.0f;
}

// Returns the value the parameter took, which its range may have rounded.
float change (VokraProcessor& processor, int n)
{
    volume (processor).setValueNotifyingHost (nthValue (n));
    processor.history().record();
    return plainVolume (processor);
}

TEST (SoundHistory, KeepsTheNewestStepsAndUndoesEachBackToItsValue)
{
    VokraProcessor processor;
    auto& history = processor.history();
    constexpr int kChanges = SoundHistory::kMaxSteps + 1;
    std::vector<float> values;
    for (int n = 1; n <= kChanges; ++n)
        values.push_back (change (processor, n));
    EXPECT_EQ (history.undoSteps(), SoundHistory::kMaxSteps);

    // The oldest step, the sound before the first change, is the one that went.
    for (int n = kChanges - 2; n >= 0; --n)
    {
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (plainVolume (processor), values[static_cast<size_t> (n)]) << n;
    }
    EXPECT_FALSE (history.undo());
    EXPECT_EQ (history.redoSteps(), SoundHistory::kMaxSteps);
}

TEST (SoundHistory, ANewChangeAfterUndoDropsTheStepsToRedo)
{
    VokraProcessor processor;
    auto& history = processor.history();
    change (processor, 1);
    const auto second = change (processor, 2);
    change (processor, 3);
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (history.redoSteps(), 2);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (plainVolume (processor), second);

    const auto latest = change (processor, 10);
    EXPECT_EQ (history.redoSteps(), 0);
    EXPECT_FALSE (history.redo());
    EXPECT_EQ (plainVolume (processor), latest);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (plainVolume (processor), second);
}

// What the timer sees while a knob is dragged: the whole drag is one step.
TEST (SoundHistory, AGestureIsOneStepHoweverManyValuesItSets)
{
    VokraProcessor processor;
    auto& history = processor.history();
    auto& knob = volume (processor);
    const auto before = plainVolume (processor);

    knob.beginChangeGesture();
    for (int n = 1; n <= 5; ++n)
    {
        knob.setValueNotifyingHost (nthValue (n));
        history.poll();
    }
    EXPECT_EQ (history.undoSteps(), 0);
    knob.endChangeGesture();
    history.poll();
    EXPECT_EQ (history.undoSteps(), 1);

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (plainVolume (processor), before);
    EXPECT_EQ (history.undoSteps(), 0);
}

// Changes that come from the host's automation on another thread are no edits of the user's.
TEST (SoundHistory, ChangesOffTheMessageThreadTakeNoStepOfTheirOwn)
{
    VokraProcessor processor;
    auto& history = processor.history();
    std::thread automation ([&] { volume (processor).setValueNotifyingHost (nthValue (3)); });
    automation.join();
    history.poll();
    EXPECT_EQ (history.undoSteps(), 0);
}

} // namespace
} // namespace vokra_test
