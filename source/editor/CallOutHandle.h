#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cv::vokra
{

// A call-out box whose content its opener can take down at once. The box owns a holder and the
// holder owns the content, so the opener can delete the content synchronously (when the opener
// itself goes) while the framework deletes the empty box later. Message thread only.
class CallOutHandle
{
public:
    CallOutHandle() = default;
    ~CallOutHandle();

    // Closes any box this handle still has open, then shows content (at its current size) in a
    // new box pointing at the target. The box opens inside the plug-in's editor (else inside the
    // target's window): a window of its own needs a compositor to show the desktop around its
    // arrow, and without one comes in a black box and leaves what it covered unpainted.
    void launch (std::unique_ptr<juce::Component> content, juce::Component& target);
    // Deletes the content now and dismisses its box; nothing when none is open.
    void close();

    bool isOpen() const;
    // The open content, or null.
    juce::Component* content() const;
    juce::CallOutBox* box() const;

private:
    class Holder;
    juce::Component::SafePointer<Holder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallOutHandle)
};

// Closes the first call-out box among the component's parents, by the box's own dismiss command.
void dismissEnclosingCallOut (juce::Component& component);

// The colour a dialog fills itself with: the accent of its look and feel, or #FBF6EC under a
// look that has none.
juce::Colour dialogAccent (juce::Component& component);

} // namespace cv::vokra
