#include "editor/EditorTestSupport.h"
#include "editor/WindowTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <vector>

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

        auto& tick = static_cast<juce::Timer&> (editor);
        processor.prepareToPlay (48000.0, 256);
        tick.timerCallback();
        EXPECT_FALSE (notice->isVisible());

        // A device that fails stops calling without closing: no block for a second says so,
        // and the next block takes the notice away.
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        tick.timerCallback();
        juce::Thread::sleep (static_cast<int> (cv::vokra::VokraEditor::kStalledOutputMs) + 100);
        tick.timerCallback();
        EXPECT_EQ (notice->isVisible(), standalone);
        processor.processBlock (block, midi);
        tick.timerCallback();
        EXPECT_FALSE (notice->isVisible());

        processor.releaseResources(); // the device was closed
        tick.timerCallback();
        EXPECT_EQ (notice->isVisible(), standalone);
        processor.editorBeingDeleted (&editor);
    }
}

// User and system time of the whole process, every thread included.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t)
    { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Watches idle windows in turns inside the framework's own loop, which sleeps between events (a
// polling loop would cost more than the windows); the loop runs once per process.
class IdleWatch : private juce::Timer
{
public:
    using Open = std::function<std::function<void()>()>; // opens a window, returns its closer

    IdleWatch (std::vector<Open> turnsToWatch, int settleMs, int watchMs)
        : turns (std::move (turnsToWatch)), settle (settleMs), watch (watchMs)
    {
    }

    // The share of a core the process used during each turn, or nothing if the loop had ended.
    std::vector<double> run()
    {
        next();
        juce::MessageManager::getInstance()->runDispatchLoop();
        return shares;
    }

private:
    void next()
    {
        if (close)
            close();
        close = nullptr;
        if (turn == turns.size())
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        close = turns[turn++]();
        startTimer (settle);
        measuring = false;
    }

    void timerCallback() override
    {
        if (! measuring)
        {
            measuring = true;
            cpuBefore = processCpuSeconds();
            wallBefore = juce::Time::getMillisecondCounterHiRes();
            startTimer (watch);
            return;
        }
        stopTimer();
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        shares.push_back ((processCpuSeconds() - cpuBefore) / wall);
        next();
    }

    std::vector<Open> turns;
    const int settle, watch;
    size_t turn = 0;
    std::function<void()> close;
    bool measuring = false;
    double cpuBefore = 0.0, wallBefore = 0.0;
    std::vector<double> shares;
};

// An open window with nothing playing and nothing changing costs the whole process under one
// per cent of a core more than an empty window of the framework's at the same size: its tick
// rides on the display's frames, which wake every window anyway, and looks, finds nothing new and
// repaints nothing. The two are watched in turns, three times each, and the middle turn of each
// is compared, so that a moment of load on the shared machine weighs on neither. The empty
// window's own cost is the framework's frame clock (one and a half to two per cent here: Xvfb
// reports no refresh rate, so the framework wakes at 100 Hz). VOKRA_IDLE_SECONDS sets how long
// each turn is watched (two seconds unless given).
TEST (EditorWindow, AnIdleWindowCostsUnderOnePercentOfACoreAboveAnEmptyOne)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
#if JUCE_DEBUG
    GTEST_SKIP() << "costs are measured in the optimised build";
#endif

    cv::vokra::VokraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::Rectangle<int> size;
    const IdleWatch::Open ours = [&]() -> std::function<void()>
    {
        auto window = std::make_shared<HostWindow>();
        auto* editor = processor.createEditorIfNeeded();
        size = editor->getBounds();
        window->setContentNonOwned (editor, true);
        window->setVisible (true);
        return [&processor, window, editor]
        {
            processor.editorBeingDeleted (editor);
            window->clearContentComponent();
            delete editor;
        };
    };
    const IdleWatch::Open empty = [&]() -> std::function<void()>
    {
        auto window = std::make_shared<HostWindow>();
        auto content = std::make_shared<juce::Component>();
        content->setSize (size.getWidth(), size.getHeight());
        window->setContentNonOwned (content.get(), true);
        window->setVisible (true);
        return [window, content] { window->clearContentComponent(); };
    };

    const char* seconds = std::getenv ("VOKRA_IDLE_SECONDS");
    const int watchMs = juce::jmax (1, seconds != nullptr ? std::atoi (seconds) : 2) * 1000;
    // The first turn pays for the first render and the first paints before it is watched.
    IdleWatch watch ({ ours, empty, ours, empty, ours, empty, ours }, 1500, watchMs);
    const auto shares = watch.run();
    if (shares.size() < 7)
        GTEST_SKIP() << "the message loop of this process has already ended";
    const auto middle = [] (double a, double b, double c)
    { return juce::jmax (juce::jmin (a, b), juce::jmin (juce::jmax (a, b), c)); };
    const auto oursShare = middle (shares[2], shares[4], shares[6]);
    const auto emptyShare = middle (shares[1], shares[3], shares[5]);
    std::cout << "idle at " << size.getWidth() << "x" << size.getHeight() << ": this window "
              << 100.0 * oursShare << " % of a core, an empty one " << 100.0 * emptyShare << " %\n";
    EXPECT_LT (oursShare - emptyShare, 0.01);
}

} // namespace
} // namespace vokra_test
