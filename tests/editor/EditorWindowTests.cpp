#include "editor/EditorTestSupport.h"
#include "editor/WindowTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace vokra_test
{
namespace
{

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Lets the message loop run for a while; once per process, as the framework allows.
void runMessageLoopFor (int milliseconds)
{
    juce::Timer::callAfterDelay (milliseconds,
                                 [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

// Needs a display with a window manager (scripts/test.sh provides one under Xvfb).
TEST (EditorWindow, StandaloneWindowTakesTheEditorsLookAndGivesItBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    cv::vokra::VokraProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    HostWindow window;
    auto* editor = processor.createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    window.setContentNonOwned (editor, true);
    window.setVisible (true);
    runMessageLoopFor (500);

    EXPECT_TRUE (editor->isShowing());
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getName(), JucePlugin_Name);
    EXPECT_EQ (&window.getLookAndFeel(), &editor->getLookAndFeel());

    // Closed while still in the window, as the stand-alone application closes it.
    const auto* editorLook = &editor->getLookAndFeel();
    processor.editorBeingDeleted (editor);
    delete editor;
    EXPECT_NE (&window.getLookAndFeel(), editorLook);
}

// A window manager that maximises or tiles gives the window a size of its own choosing. The editor
// takes it as it is: one resize per size imposed, nothing asked back, the whole canvas in view.
TEST (EditorWindow, SizesOfOtherProportionsSettleAtOnce)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    cv::vokra::VokraProcessor processor;
    HostWindow window;
    window.setResizable (true, false);
    auto* editor = processor.createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    window.setContentNonOwned (editor, true);
    window.setVisible (true);

    struct ResizeCounter : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            resizes += wasResized ? 1 : 0;
        }
        int resizes = 0;
    } counter;
    editor->addComponentListener (&counter);

    // The window manager may answer a request with a size of its own (a maximising one always
    // does); either way the window comes to rest after at most that answer.
    const juce::Point<int> requested[] = {
        { 1920, 1200 }, { 1000, 1000 }, { 2400, 900 }, { 900, 1400 }
    };
    for (int round = 0; round < 3; ++round)
        for (const auto size : requested)
        {
            counter.resizes = 0;
            window.setSize (size.x, size.y);
            // At rest: the same size over a quarter of a second.
            bool settled = false;
            for (int quarter = 0; quarter < 20 && ! settled; ++quarter)
            {
                const auto before = window.getBounds();
                runMessagesUntil ([] { return false; }, 250);
                settled = window.getBounds() == before;
            }
            EXPECT_TRUE (settled) << size.x << "x" << size.y;
            EXPECT_LE (counter.resizes, 2) << size.x << "x" << size.y;
            EXPECT_EQ (editor->getBounds(), window.getContentComponent()->getBounds());
            const auto* canvas = editor->findChildWithID ("canvas");
            const auto shown = editor->getLocalArea (canvas, canvas->getLocalBounds().toFloat());
            EXPECT_TRUE (editor->getLocalBounds().toFloat().expanded (0.5f).contains (shown))
                << shown.toString();
        }

    editor->removeComponentListener (&counter);
    processor.editorBeingDeleted (editor);
    window.clearContentComponent();
    delete editor;
}

// The stand-alone without an audio output says so in its window, until a device plays it; a
// plug-in, whose host owns the output, never does.
TEST (EditorWindow, TheStandaloneSaysWhenItHasNoAudioOutput)
{
    for (const bool standalone : { true, false })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (
            standalone ? juce::AudioProcessor::wrapperType_Standalone
                       : juce::AudioProcessor::wrapperType_VST3);
        cv::vokra::VokraProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        cv::vokra::VokraEditor editor (processor);
        auto* notice = editor.findChildWithID ("canvas")->findChildWithID ("noAudioNotice");
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->isVisible(), standalone);

        processor.prepareToPlay (48000.0, 256);
        static_cast<juce::Timer&> (editor).timerCallback();
        EXPECT_FALSE (notice->isVisible());
        processor.releaseResources(); // the device failed or was closed
        static_cast<juce::Timer&> (editor).timerCallback();
        EXPECT_EQ (notice->isVisible(), standalone);
        processor.editorBeingDeleted (&editor);
    }
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// An open window with nothing playing and nothing changing costs the message thread next to
// nothing: its timers look, find nothing new and repaint nothing. About half a per cent to one per
// cent here, most of it the framework's own window machinery; the bound leaves room for a loaded
// machine but not for a window that repaints (12 to 15 per cent). VOKRA_IDLE_SECONDS sets how long
// it is watched (three seconds unless given).
TEST (EditorWindow, AnIdleWindowCostsAboutOnePercentOfACore)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
#if JUCE_DEBUG
    GTEST_SKIP() << "costs are measured in the optimised build";
#endif

    cv::vokra::VokraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    HostWindow window;
    auto* editor = processor.createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    window.setContentNonOwned (editor, true);
    window.setVisible (true);
    runMessagesUntil ([] { return false; }, 3000); // the first render, the first paints

    const char* seconds = std::getenv ("VOKRA_IDLE_SECONDS");
    const int watchMs = juce::jmax (1, seconds != nullptr ? std::atoi (seconds) : 3) * 1000;
    const double cpuBefore = threadCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    // The framework's own loop, which sleeps between events (a polling loop would cost more than
    // the window).
    runMessageLoopFor (watchMs);
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    if (wall < 0.5 * watchMs / 1000.0)
        GTEST_SKIP() << "the message loop of this process has already ended";
    std::cout << "idle window: message thread busy " << 100.0 * cpu / wall << " % of " << wall
              << " s\n";
    EXPECT_LT (cpu / wall, 0.02);

    processor.editorBeingDeleted (editor);
    window.clearContentComponent();
    delete editor;
}

} // namespace
} // namespace vokra_test
