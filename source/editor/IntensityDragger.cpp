/*
 * Shows and edits one tree parameter as a large whole percentage. attach looks up the parameter,
 * names the component after it and starts a watcher whose callbacks, from any thread, pass through
 * postFollowParameter to followParameter on the message thread, which re-reads the value. Each
 * user path (drag, wheel, keys, double-click, screen reader) ends in setValueFromUser, which keeps
 * the unrounded value, repaints and writes the rounded percent. mouseDown opens a drag gesture on
 * the tree that mouseUp closes, and writes outside it get a gesture of their own. Before attach,
 * edits only move the local value.
 */
#include "editor/IntensityDragger.h"

#include "editor/VokraLookAndFeel.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kHoverCorner = 14.0f;
constexpr juce::uint32 kHoverColour = 0x12a8404c;
constexpr float kTextShare = 0.92f;
// Height of the caption strip that paint cuts off the bottom before sizing the number.
constexpr int kCaptionHeight = 16;
constexpr float kMaxTextHeight = 92.0f;

// Every value stored or written passes through here, so it stays within 1 to 100: a drag that
// would reach 130 stops at 100.
double clampIntensity (double v)
{
    return juce::jlimit (IntensityDragger::kMinValue, IntensityDragger::kMaxValue, v);
}
} // namespace

IntensityDragger::IntensityDragger()
{
    setWantsKeyboardFocus (true);
}

IntensityDragger::~IntensityDragger()
{
    // Reset here explicitly so no watcher callback can start while other members are torn down; a
    // hand-over already queued finds the SafePointer empty.
    watcher.reset();
}

void IntensityDragger::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // attach may be called again, so the old watcher goes before the new binding is set up and
    // stops reporting the old parameter.
    watcher.reset();
    state = &tree;
    parameterID = id;
    // Null for an unknown id; the component then keeps only its local value, and followParameter,
    // double-click and the write in setValueFromUser do nothing with the tree.
    parameter = tree.getParameter (id);
    if (parameter != nullptr)
        setTitle (parameter->getName (64));
    watcher = std::make_unique<ParameterWatcher> (tree, juce::StringArray { id },
                                                  [this] { postFollowParameter(); });
    if (parameter != nullptr)
        value = clampIntensity (std::round (parameterValue()));
    repaint();
}

double IntensityDragger::parameterValue() const
{
    // The parameter's value in its own range, from its normalised 0..1 value; every caller checks
    // parameter for null first.
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Any thread: at most one hand-over waits at a time, and it finds nothing once we are gone.
void IntensityDragger::postFollowParameter()
{
    // exchange returns the old flag, so only the first change since the last hand-over queues a
    // call and later ones ride on it.
    if (followPending.exchange (true))
        return;
    juce::MessageManager::callAsync (
        [weak = self]
        {
            if (auto* dragger = weak.getComponent())
            {
                // Cleared before reading, so a change that arrives during followParameter queues a
                // new hand-over instead of being missed.
                dragger->followPending = false;
                dragger->followParameter();
            }
        });
}

void IntensityDragger::followParameter()
{
    if (parameter == nullptr)
        return;
    // The parameter's value replaces the local one, so a change from the host also drops any
    // fraction a slow drag had built up.
    value = clampIntensity (std::round (parameterValue()));
    repaint();
}

void IntensityDragger::setValueFromUser (double newValue)
{
    // An unchanged value sends nothing to the host and does not repaint, so drag events that land
    // on the same value are free.
    if (newValue == value)
        return;
    // Only the write is rounded: with Shift at 0.08 per pixel, 50.0 dragged 5 px becomes 50.4 and
    // writes 50; at 7 px it becomes 50.56 and writes 51.
    value = newValue;
    repaint();
    if (parameter == nullptr)
        return;
    // A key, the wheel or a screen reader changes the value in one step: a gesture of its own.
    const bool single = ! dragGesture.isOpen();
    // Outside an open mouse gesture, the write is wrapped in its own begin/end pair, so the host
    // records it as one step.
    if (single)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (
        parameter->convertTo0to1 (static_cast<float> (std::round (newValue))));
    if (single)
        parameter->endChangeGesture();
}

void IntensityDragger::paint (juce::Graphics& g)
{
    if (hovered)
    {
        g.setColour (juce::Colour (kHoverColour));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), kHoverCorner);
    }
    // The big number alone did not say what it was; the caption names it as the tooltip does.
    auto area = getLocalBounds();
    const auto caption = area.removeFromBottom (kCaptionHeight);
    g.setColour (themeInk (*this));
    g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true));
    g.drawText ("INTENSITY", caption, juce::Justification::centred, false);
    g.setFont (VokraLookAndFeel::gothamUltra (
        juce::jmin (kTextShare * static_cast<float> (area.getHeight()), kMaxTextHeight)));
    g.drawText (juce::String (juce::roundToInt (value)) + "%", area, juce::Justification::centred,
                false);
}

void IntensityDragger::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void IntensityDragger::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void IntensityDragger::mouseDown (const juce::MouseEvent& e)
{
    // Before attach there is no tree, so no gesture opens.
    if (state != nullptr)
        dragGesture.begin (*state, { parameterID });
    // Drags are measured from these start values, not from the last event: 20 px upward at 0.5 per
    // pixel from 50 gives 60.
    dragStartValue = value;
    dragStartY = e.position.y;
}

void IntensityDragger::mouseUp (const juce::MouseEvent&)
{
    // Closes the gesture from mouseDown, so later key or wheel edits again get gestures of their
    // own.
    dragGesture.end();
}

void IntensityDragger::mouseDrag (const juce::MouseEvent& e)
{
    // Read on each event and applied to the whole travel, so pressing Shift mid-drag rescales the
    // distance from the start point too.
    const auto perPixel = e.mods.isShiftDown() ? kFineDragPerPixel : kDragPerPixel;
    // Screen y grows downward, so start minus current is positive for an upward drag and raises
    // the value.
    setValueFromUser (clampIntensity (dragStartValue + (dragStartY - e.position.y) * perPixel));
}

void IntensityDragger::mouseWheelMove (const juce::MouseEvent& e,
                                       const juce::MouseWheelDetails& wheel)
{
    const auto factor = e.mods.isShiftDown() ? kFineWheelFactor : 1.0;
    // A delta of 0.25 adds 2.5, or 0.25 with Shift; the fraction stays in value, so small steps
    // add up.
    setValueFromUser (clampIntensity (value + wheel.deltaY * kWheelScale * factor));
}

void IntensityDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    setValueFromUser (
        clampIntensity (std::round (parameter->convertFrom0to1 (parameter->getDefaultValue()))));
}

// Whole steps, ten with Shift, as the value is shown in whole percent.
bool IntensityDragger::keyPressed (const juce::KeyPress& key)
{
    const auto step = key.getModifiers().isShiftDown() ? kKeyBigStep : 1.0;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        setValueFromUser (clampIntensity (std::round (value) + step));
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        setValueFromUser (clampIntensity (std::round (value) - step));
    else
        return false;
    // Arrow keys are consumed even at the ends of the range; other keys return false and pass on
    // to parents.
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> IntensityDragger::createAccessibilityHandler()
{
    // Screen readers see whole numbers from 1 to 100 in steps of 1, rounded as the display and the
    // keys round them.
    class Value final : public juce::AccessibilityValueInterface
    {
    public:
        explicit Value (IntensityDragger& d) : dragger (d) {}
        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return std::round (dragger.getValue()); }
        void setValue (double newValue) override
        {
            dragger.setValueFromUser (clampIntensity (std::round (newValue)));
        }
        juce::String getCurrentValueAsString() const override
        {
            return juce::String (juce::roundToInt (dragger.getValue())) + "%";
        }
        void setValueAsString (const juce::String& text) override
        {
            // Keeps only digits and dots, so "45%" reads as 45 before setValue rounds and clamps
            // it.
            setValue (text.retainCharacters ("0123456789.").getDoubleValue());
        }
        AccessibleValueRange getRange() const override { return { { kMinValue, kMaxValue }, 1.0 }; }

    private:
        IntensityDragger& dragger;
    };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
}

} // namespace cv::vokra
