/*
 * Shows content in a framework call-out box through a Holder that the box owns, so the handle can
 * delete the content at once while the framework removes the empty box later. The handle keeps
 * only a safe pointer to the Holder, which turns null once the box deletes it, and content, box
 * and isOpen then report nothing open. launch closes any earlier box first; close empties the
 * Holder before hiding its box.
 */
#include "editor/CallOutHandle.h"

#include "editor/VokraLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cv::vokra
{

class CallOutHandle::Holder : public juce::Component
{
public:
    explicit Holder (std::unique_ptr<juce::Component> c) : content (std::move (c))
    {
        setSize (content->getWidth(), content->getHeight());
        addAndMakeVisible (*content);
    }

    // The content may already be gone here, deleted by close while the box still holds the Holder.
    void resized() override
    {
        if (content != nullptr)
            content->setBounds (getLocalBounds());
    }

    std::unique_ptr<juce::Component> content;
};

CallOutHandle::~CallOutHandle()
{
    close();
}

void CallOutHandle::launch (std::unique_ptr<juce::Component> content, juce::Component& target)
{
    close();
    auto newHolder = std::make_unique<Holder> (std::move (content));
    holder = newHolder.get();
    juce::Component* parent = target.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = target.getTopLevelComponent();
    // A window of the framework's keeps no children but its own: the box goes into its content.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (parent))
        if (auto* inside = window->getContentComponent())
            parent = inside;
    // A window that is not on screen cannot hold a box that takes the keyboard focus: the box
    // then opens on the desktop of its own.
    if (! parent->isShowing())
    {
        juce::CallOutBox::launchAsynchronously (std::move (newHolder), target.getScreenBounds(),
                                                nullptr);
        return;
    }
    // The target's bounds are converted into the parent's coordinates, as the box is placed inside
    // that parent.
    juce::CallOutBox::launchAsynchronously (
        std::move (newHolder), parent->getLocalArea (&target, target.getLocalBounds()), parent);
}

void CallOutHandle::close()
{
    if (holder == nullptr)
        return;

    holder->content.reset();
    if (auto* callOut = box())
    {
        // Leaving the modal state and hiding the box takes the emptied Holder off screen at once,
        // though the box itself is not deleted here.
        callOut->exitModalState (0);
        callOut->setVisible (false);
    }
    holder = nullptr;
}

bool CallOutHandle::isOpen() const
{
    return content() != nullptr && box() != nullptr && box()->isVisible();
}

juce::Component* CallOutHandle::content() const
{
    return holder != nullptr ? holder->content.get() : nullptr;
}

juce::CallOutBox* CallOutHandle::box() const
{
    return holder != nullptr ? holder->findParentComponentOfClass<juce::CallOutBox>() : nullptr;
}

void dismissEnclosingCallOut (juce::Component& component)
{
    if (auto* callOut = component.findParentComponentOfClass<juce::CallOutBox>())
        callOut->dismiss();
}

juce::Colour dialogAccent (juce::Component& component)
{
    if (auto* look = dynamic_cast<VokraLookAndFeel*> (&component.getLookAndFeel()))
        return look->accent;
    return juce::Colour (VokraLookAndFeel::kInitialAccent);
}

} // namespace cv::vokra
