/*
 * Draws a ring that tracks the keyboard focus over one window. The constructor adds it to the
 * window as a hidden child and registers it with the desktop. Each focus change goes through
 * follow, which moves the ring to the focused control's bounds plus a gap and raises it. The
 * destructor unregisters it so that the desktop never calls a destroyed ring.
 */
#include "editor/FocusRing.h"

#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{

FocusRing::FocusRing (juce::Component& w) : window (w)
{
    setComponentID ("focusRing");
    // Clicks pass through to the control underneath.
    setInterceptsMouseClicks (false, false);
    // Otherwise Tab could land on the ring itself.
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    // addChildComponent adds the ring hidden until the first focus change shows it.
    window.addChildComponent (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    follow (focused);
}

void FocusRing::follow (juce::Component* focused)
{
    // A null focus, the window itself or a control in another window hides the ring.
    if (focused == nullptr || focused == &window || ! window.isParentOf (focused))
    {
        setVisible (false);
        return;
    }
    // The control's bounds are converted into the window's coordinates, because the ring is a
    // child of the window and not of the control's parent.
    const auto area = window.getLocalArea (focused, focused->getLocalBounds());
    setBounds (area.expanded (kGap));
    // Raised among its siblings without taking focus, so children added later do not cover it.
    toFront (false);
    setVisible (true);
}

void FocusRing::paint (juce::Graphics& g)
{
    const auto accent = themeAccent (*this);
    // Example: a 40 x 20 control gives a 46 x 26 ring; the ink outline is centred 2 px in and the
    // accent one 4 px in, at half the width.
    const auto ring = getLocalBounds().toFloat().reduced (kThickness);
    g.setColour (inkFor (accent));
    g.drawRoundedRectangle (ring, kThickness * 2.0f, kThickness);
    g.setColour (accent);
    g.drawRoundedRectangle (ring.reduced (kThickness), kThickness, kThickness / 2.0f);
}

} // namespace cv::vokra
