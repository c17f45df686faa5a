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
constexpr int kCaptionHeight = 16;
constexpr float kMaxTextHeight = 92.0f;

double clampIntensity (double v)
{
    return juce::jlimit (IntensityDragger::kMinValue, IntensityDragger::kMaxValue, v);
}
} // namespace

IntensityDragger::IntensityDragger() = default;

IntensityDragger::~IntensityDragger()
{
    watcher.reset();
}

void IntensityDragger::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    watcher.reset();
    state = &tree;
    parameterID = id;
    parameter = tree.getParameter (id);
    watcher = std::make_unique<ParameterWatcher> (tree, juce::StringArray { id },
                                                  [this] { postFollowParameter(); });
    if (parameter != nullptr)
        value = clampIntensity (std::round (parameterValue()));
    repaint();
}

double IntensityDragger::parameterValue() const
{
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Any thread: at most one hand-over waits at a time, and it finds nothing once we are gone.
void IntensityDragger::postFollowParameter()
{
    if (followPending.exchange (true))
        return;
    juce::MessageManager::callAsync (
        [weak = self]
        {
            if (auto* dragger = weak.getComponent())
            {
                dragger->followPending = false;
                dragger->followParameter();
            }
        });
}

void IntensityDragger::followParameter()
{
    if (parameter == nullptr)
        return;
    value = clampIntensity (std::round (parameterValue()));
    repaint();
}

void IntensityDragger::setValueFromUser (double newValue)
{
    if (newValue == value)
        return;
    value = newValue;
    repaint();
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (
            parameter->convertTo0to1 (static_cast<float> (std::round (newValue))));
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
    dragStartValue = value;
    dragStartY = e.position.y;
}

void IntensityDragger::mouseDrag (const juce::MouseEvent& e)
{
    const auto perPixel = e.mods.isShiftDown() ? kFineDragPerPixel : kDragPerPixel;
    setValueFromUser (clampIntensity (dragStartValue + (dragStartY - e.position.y) * perPixel));
}

void IntensityDragger::mouseWheelMove (const juce::MouseEvent& e,
                                       const juce::MouseWheelDetails& wheel)
{
    const auto factor = e.mods.isShiftDown() ? kFineWheelFactor : 1.0;
    setValueFromUser (clampIntensity (value + wheel.deltaY * kWheelScale * factor));
}

void IntensityDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    setValueFromUser (
        clampIntensity (std::round (parameter->convertFrom0to1 (parameter->getDefaultValue()))));
}

} // namespace cv::vokra
