/*
 * Stress tests for teardown. A background thread sets parameters in a tight loop while the message
 * thread repeatedly builds and destroys band editors or the whole editor. Messages are pumped
 * between rounds so that callbacks queued for a component that has already been destroyed still
 * get delivered. A test passes when the rounds finish without crashing, the message loop still
 * runs afterwards, and the thread made enough changes to show it was running throughout.
 */
#include "editor/EditorTestSupport.h"
#include "editor/IntensityDragger.h"
#include "editor/MultibandVisualizer.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Host automation arrives on the audio thread while the editor opens and closes.
namespace vokra_test
{
namespace
{

using cv::vokra::IntensityDragger;
using cv::vokra::MultibandVisualizer;
using cv::vokra::VokraProcessor;

// Each component is destroyed while another thread keeps changing its parameters; what arrives
// afterwards finds nothing to touch.
TEST (EditorConcurrency, BandEditorsIgnoreParameterCallbacksAfterDestruction)
{
    VokraProcessor processor;
    std::atomic<bool> running { true };
    std::atomic<int> changes { 0 };
    std::thread automation (
        [&]
        {
            // The atomic flag is read on every pass, so the loop stops soon after the message
            // thread clears it.
            for (int i = 0; running; ++i)
            {
                // The values cycle through fixed ranges: intensity 1 to 100, low crossover 100 to
                // 149, and slope 0 to 2.
                setParameter (processor, "rnd_intensity", static_cast<float> (1 + i % 100));
                setParameter (processor, "xover_low", 100.0f + static_cast<float> (i % 50));
                setParameter (processor, "xover_slope", static_cast<float> (i % 3));
                ++changes;
            }
        });

    for (int round = 0; round < 40; ++round)
    {
        auto dragger = std::make_unique<IntensityDragger>();
        dragger->attach (processor.parameterTree(), "rnd_intensity");
        auto visualizer = std::make_unique<MultibandVisualizer> (processor);
        const int seen = changes.load();
        // Waits until a few changes have landed while the components are alive, so callbacks are
        // in flight when they are destroyed; the wait is capped at 1000 ms.
        runMessagesUntil ([&] { return changes.load() > seen + 3; }, 1000);
        dragger.reset();
        visualizer.reset();
        // The condition is never true, so messages run for the full 2 ms and deliver anything
        // posted before the components went.
        runMessagesUntil ([] { return false; }, 2);
    }
    running = false;
    // The thread holds the processor by reference, so it must finish before the processor goes out
    // of scope; destroying a joinable std::thread would also terminate the program.
    automation.join();
    EXPECT_TRUE (runMessagesUntil ([] { return true; }));
    // More than one change per round on average shows the thread really ran during the rounds.
    EXPECT_GT (changes.load(), 40);
}

// The editor and its panels stop hearing parameter changes before they go; changes still
// queued for the message thread find nothing.
TEST (EditorConcurrency, EditorClosesSafelyWhileAnotherThreadMovesParameters)
{
    cv::vokra::VokraProcessor processor;
    std::atomic<bool> running { true };
    std::atomic<int> changes { 0 };
    std::thread automation (
        [&]
        {
            const char* ids[] = { "rnd_intensity", "xover_low",     "xover_high",  "xover_slope",
                                  "slot0_vol",     "slot3_bp_freq", "master_decay" };
            for (int i = 0; running; ++i)
            {
                auto* parameter = processor.parameterTree().getParameter (ids[i % 7]);
                // The normalized values cycle from 0 to 1 in steps of 0.01.
                parameter->setValueNotifyingHost (static_cast<float> (i % 101) / 100.0f);
                ++changes;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        auto editor = std::make_unique<cv::vokra::VokraEditor> (processor);
        const int seen = changes.load();
        runMessagesUntil ([&] { return changes.load() > seen + 10; }, 1000);
        // Runs the editor's timer work once directly, so its regular updates also meet parameters
        // that are changing.
        static_cast<juce::Timer&> (*editor).timerCallback();
        // The processor is told the editor is going before it is deleted, as a host would do.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        runMessagesUntil ([] { return false; }, 2);
    }
    running = false;
    automation.join();
    EXPECT_TRUE (runMessagesUntil ([] { return true; }));
    EXPECT_GT (changes.load(), 20);
}

} // namespace
} // namespace vokra_test
