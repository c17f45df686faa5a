#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vokra_test
{

// The window the stand-alone application puts the editor in.
struct HostWindow : juce::DocumentWindow
{
    HostWindow();
    void closeButtonPressed() override {}
};

// A processor whose editor is shown in a real window on the display (a window manager included,
// which may give the window a size of its own), closed the way the stand-alone closes it.
struct WindowedEditor
{
    WindowedEditor();
    ~WindowedEditor();

    cv::vokra::VokraProcessor processor;
    HostWindow window;
    cv::vokra::VokraEditor* editor = nullptr;
};

// Lets the message loop run its timers and paints for a while.
void runMessagesFor (int milliseconds);

// The component's area of the screen as the display server holds it now; null without a screen.
juce::Image screenOf (juce::Component& component);

// The share of the pixels of `area` (in the component) where `shown` (what screenOf gave) differs
// from what the component paints now with every cached image dropped: what a repaint left behind.
float staleShare (juce::Component& component, const juce::Image& shown, juce::Rectangle<int> area);

} // namespace vokra_test
