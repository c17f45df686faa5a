#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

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

// The window the stand-alone application puts the editor in.
struct HostWindow : juce::DocumentWindow
{
    HostWindow()
        : juce::DocumentWindow ("vokra", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
    }
    void closeButtonPressed() override {}
};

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
    EXPECT_TRUE (window.getName().isEmpty());
    EXPECT_EQ (&window.getLookAndFeel(), &editor->getLookAndFeel());

    // Closed while still in the window, as the stand-alone application closes it.
    const auto* editorLook = &editor->getLookAndFeel();
    processor.editorBeingDeleted (editor);
    delete editor;
    EXPECT_NE (&window.getLookAndFeel(), editorLook);
}

} // namespace
} // namespace vokra_test
