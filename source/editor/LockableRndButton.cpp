/*
 * Wraps a text button so that a switch parameter can lock it. isLocked reads the shared atomic
 * lockValue; mouseDown and clicked consult it, so a locked button neither goes down nor runs
 * onPress. A right-click, when valueStateTree and lockParamId are set, toggles the parameter
 * through toggleLock instead of pressing, and mouseUp swallows its release. paintButton draws the
 * normal button, and when locked shifts the label right, veils everything and draws the padlock to
 * the label's left.
 */
#include "editor/LockableRndButton.h"

#include "engine/ParameterIds.h"

namespace cv::vokra
{
namespace
{
constexpr float kPadlockMaxSize = 13.0f;
constexpr float kPadlockGap = 4.0f;
} // namespace

LockableRndButton::LockableRndButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    setWantsKeyboardFocus (false);
}

bool LockableRndButton::isLocked() const
{
    // Locked while the switch value is at or above kSwitchOn; with no bound value the button is
    // never locked.
    return lockValue != nullptr && lockValue->load() >= kSwitchOn;
}

bool LockableRndButton::hasLock() const
{
    // Toggling needs the tree and the id; lockValue alone can show a lock but not change it.
    return valueStateTree != nullptr && lockParamId.isNotEmpty();
}

void LockableRndButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && hasLock())
    {
        // Repaints at once so the veil follows the right-click without waiting for another
        // repaint.
        toggleLock();
        repaint();
        return;
    }
    // A press kept from the button leaves it up, so its release clicks nothing either.
    if (isLocked())
        return;
    juce::TextButton::mouseDown (e);
}

// The release of a lock-toggling right-click must not complete a press that something else left
// half-done.
void LockableRndButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && hasLock())
    {
        // Puts the button back to normal without the base release, which is where a press would
        // complete.
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (e);
}

void LockableRndButton::clicked()
{
    if (! isLocked() && onPress)
        onPress();
}

// One host gesture, so the host records the lock change as a single automation step.
void LockableRndButton::toggleLock()
{
    auto* parameter = valueStateTree->getParameter (lockParamId);
    if (parameter == nullptr)
        return;

    // Writes the opposite of the current lock as a normalised 0 or 1.
    const float newValue = isLocked() ? 0.0f : 1.0f;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (newValue);
    parameter->endChangeGesture();
}

// A locked button shows its padlock before its label, the two centred together.
void LockableRndButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this,
                             findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                             highlighted, down);
    if (! isLocked())
    {
        lf.drawButtonText (g, *this, highlighted, down);
        return;
    }

    const auto size = padlockSize();
    // Half of padlock plus gap: the label moves right by this much, so label and padlock stay
    // centred together.
    const auto shift = (size + kPadlockGap) / 2.0f;
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (shift, 0.0f));
        lf.drawButtonText (g, *this, highlighted, down);
    }
    g.setColour (juce::Colour (kVeilColour));
    // The veil covers background and label; the padlock is drawn after it, on top.
    g.fillRect (getLocalBounds());

    const auto textWidth =
        lf.getTextButtonFont (*this, getHeight()).getStringWidthFloat (getButtonText());
    // The padlock ends kPadlockGap left of where the shifted label begins; on a button too narrow
    // for both it stays at the left edge.
    const auto left = juce::jmax (0.0f, static_cast<float> (getWidth()) / 2.0f + shift -
                                            textWidth / 2.0f - kPadlockGap - size);
    paintPadlock (g, juce::Rectangle<float> (size, size)
                         .withPosition (left, (static_cast<float> (getHeight()) - size) / 2.0f));
}

float LockableRndButton::padlockSize() const
{
    // Half the button's height, at most 13 px: a 20 px button gets a 10 px padlock.
    return juce::jmin (static_cast<float> (getHeight()) / 2.0f, kPadlockMaxSize);
}

void LockableRndButton::paintPadlock (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto f = box.getWidth();
    const auto body = juce::Rectangle<float> (0.84f * f, 0.6f * f)
                          .withCentre (box.getCentre())
                          .withBottomY (box.getBottom());
    g.setColour (juce::Colour (kPadlockColour));
    g.fillRoundedRectangle (body, 2.0f);

    juce::Path shackle;
    // An upper half-ellipse, from nine to three o'clock over the top, as wide as 65% of the body
    // and centred half a pixel above it.
    shackle.addCentredArc (body.getCentreX(), body.getY() - 0.5f, 0.84f * f * 0.65f * 0.5f,
                           f * 0.55f * 0.55f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

} // namespace cv::vokra
