/*
 * Builds the labelled slider for one tree parameter and formats its numbers. The constructor binds
 * a KeySlider to the parameter through a SliderAttachment when the id exists, then replaces the
 * slider's text conversions, and lays a ValueDragZone over the value text. KeySlider and
 * ValueDragZone both write through Slider::setValue with synchronous notification, so the
 * attachment hears each change at once. resized places the caption, a gap, the slider, and the
 * drag zone over the slider's right end, where its text box sits.
 */
#include "editor/Knob.h"

#include "editor/VokraLookAndFeel.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr double kZeroThreshold = 1e-9;
constexpr float kCaptionFontHeight = 23.0f;

// Fixed decimals, trailing zeros kept; zero places rounds to a whole number.
juce::String withDecimals (double value, int places)
{
    // llround rounds halves away from zero: 12500 gives 12.5 thousands at zero places, shown as
    // "13k".
    if (places == 0)
        return juce::String (static_cast<juce::int64> (std::llround (value)));
    // With a place count the text keeps trailing zeros: 0.5 at two places gives "0.50".
    return juce::String (value, places);
}
} // namespace

juce::String formatValueText (double value)
{
    // Anything within 1e-9 of zero, of either sign, reads "0.0", so a tiny negative never shows as
    // "-0.00".
    if (std::abs (value) < kZeroThreshold)
        return "0.0";

    // The sign comes off first, so thresholds and rounding treat both signs alike: -3 becomes "-"
    // and "3.00".
    const juce::String sign = value < 0.0 ? "-" : "";
    const auto magnitude = std::abs (value);
    if (magnitude >= 1000.0)
    {
        const auto thousands = magnitude / 1000.0;
        // 1500 is 1.5 thousands with one decimal, "1.5k"; 12000 is 12 with none, "12k".
        return sign + withDecimals (thousands, thousands < 10.0 ? 1 : 0) + "k";
    }
    // Places fall as the magnitude grows: 440 gives "440", 12.34 gives "12.3", 0.5 gives "0.50".
    const int decimals = magnitude >= 100.0 ? 0 : (magnitude >= 10.0 ? 1 : 2);
    return sign + withDecimals (magnitude, decimals);
}

bool Knob::KeySlider::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;
    // Other keys, and every key while the slider is disabled, go on to the parent.
    if (! (up || down) || ! isEnabled())
        return false;
    // Along the track, so a skewed range moves as evenly as a drag does.
    const auto share = key.getModifiers().isShiftDown() ? kFineKeyShare : kKeyShare;
    const auto now = getValue();
    auto next = proportionOfLengthToValue (
        juce::jlimit (0.0, 1.0, valueToProportionOfLength (now) + (up ? share : -share)));
    // A step smaller than the parameter's interval would snap back to the same value and the key
    // would do nothing, so the move becomes one whole interval instead.
    if (std::abs (next - now) < getInterval())
        next = now + (up ? getInterval() : -getInterval());
    // Synchronous, so the attachment passes the new value to the parameter before the key handler
    // returns.
    setValue (next, juce::sendNotificationSync);
    return true;
}

Knob::ValueDragZone::ValueDragZone (juce::Slider& s, std::function<double()> defaultValueSource)
    : slider (&s), defaultValue (std::move (defaultValueSource))
{
}

void Knob::ValueDragZone::mouseDown (const juce::MouseEvent&)
{
    // Drags are measured from this value and the total distance since the press, so the value
    // follows the pointer's whole travel.
    startValue = slider->getValue();
}

void Knob::ValueDragZone::mouseDrag (const juce::MouseEvent& e)
{
    const auto range = slider->getMaximum() - slider->getMinimum();
    const auto factor = e.mods.isShiftDown() ? kFineDragFactor : 1.0;
    // Upward drags have a negative distance, so subtracting raises the value: over a 0 to 360
    // range, 45 px up adds 90, or 22.5 with Shift.
    const auto pixels = static_cast<double> (juce::roundToInt (e.getDistanceFromDragStartY()));
    slider->setValue (startValue - pixels * range / kFullRangeDragPixels * factor,
                      juce::sendNotificationSync);
}

void Knob::ValueDragZone::mouseDoubleClick (const juce::MouseEvent&)
{
    // Asks the knob at click time, so the default set in its constructor is used; for an unknown
    // parameter id that stays 0.0.
    slider->setValue (defaultValue(), juce::sendNotificationSync);
}

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& id,
            const juce::String& label, const SlotHue& hue, const juce::String& tooltip,
            juce::Colour background)
    : paramId (id), valueZone (slider, [this] { return defaultValue; })
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, kValueTextWidth, kValueTextHeight);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::trackColourId, hue.base);
    slider.setColour (juce::Slider::thumbColourId, hue.dark);
    slider.setColour (juce::Slider::backgroundColourId, background);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, hue.base);
    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);
    addAndMakeVisible (slider);

    caption.setText (label.toUpperCase(), juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (VokraLookAndFeel::inter (kCaptionFontHeight, true));
    addAndMakeVisible (caption);

    // Screen readers name the knob after its parameter; focused, it moves with the arrow keys.
    slider.setWantsKeyboardFocus (true);
    // An unknown id leaves the slider unbound: no attachment, no title and no double-click default
    // on the slider.
    if (auto* parameter = state.getParameter (paramId))
    {
        slider.setTitle (parameter->getName (64));
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, paramId, slider);
        defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, defaultValue);
    }

    // Set after the attachment, which installs the parameter's own text and reading. Text that
    // holds no number leaves the value as it is: a stray space typed into the box must not send the
    // knob to zero.
    slider.textFromValueFunction = formatValueText;
    // The attachment's own reader is captured before it is replaced and still reads any text with
    // a digit; without one the text is read as a plain number.
    slider.valueFromTextFunction =
        [this, read = slider.valueFromTextFunction] (const juce::String& text)
    {
        if (! text.containsAnyOf ("0123456789"))
            return slider.getValue();
        return read ? read (text) : text.getDoubleValue();
    };
    // Refreshes the shown text with formatValueText at once, so the value does not wait for the
    // next change to take this format.
    slider.updateText();

    valueZone.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    addAndMakeVisible (valueZone);
}

Knob::~Knob() = default;

void Knob::resized()
{
    auto area = getLocalBounds();
    // Each piece takes what is left of the width, caption first, so on a narrow knob the slider
    // and the drag zone can end up empty.
    caption.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), kCaptionWidth)));
    area.removeFromLeft (juce::jmin (area.getWidth(), kCaptionGap));
    slider.setBounds (area);
    // The zone covers the right end of the slider, where TextBoxRight puts the value text, and
    // takes the drags there.
    valueZone.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), kValueTextWidth)));
}

} // namespace cv::vokra
