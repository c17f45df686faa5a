/*
 * Draws a slot's band-pass as a filled response curve over a frequency grid, with a centre marker
 * and the centre and width printed in a strip above. Mouse, arrow-key and double-click input
 * become writes of the slot's frequency and width parameters. Every value is read through freqHz
 * and widthOct, so painting follows the parameter tree. A drag runs inside a gesture opened in
 * mouseDown and closed in mouseUp, measured from the press point and width that mouseDown stores.
 * The card's timer calls followParameters, which repaints only on a change.
 */
#include "editor/BandpassView.h"

#include "editor/FrequencyAxis.h"
#include "editor/VokraLookAndFeel.h"
#include "processor/Parameters.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kSideMargin = 6.0f;
constexpr float kBottomMargin = 4.0f;
constexpr float kCorner = 4.0f;
constexpr float kCurveStep = 1.5f;
constexpr float kCurveHeadroom = 0.92f;
// Floor for bandwidth minus one in the Q formula: a width of 0 octaves gives a bandwidth of
// exactly 1, and this keeps the division finite, with Q becoming 1000.
constexpr float kMinBandwidthExcess = 0.001f;
constexpr juce::uint8 kCurveFillAlpha = 0x80;
constexpr juce::uint8 kMarkerAlpha = 0xcc;
constexpr float kTextHeight = 13.0f;
constexpr float kLabelHeight = 16.0f;
constexpr float kLabelTop = 2.0f;
constexpr float kLabelGap = 1.0f;
constexpr float kWidthBoxWidth = 80.0f;
constexpr float kKeyAxisShare = 0.01f;
constexpr float kKeyOctaves = 0.1f;
// A drag over the plot's whole height moves the width by twice its range.
constexpr float kWidthDragSpan = 2.0f;
} // namespace

BandpassView::BandpassView (juce::AudioProcessorValueTreeState& p, int slotIndex)
    : parameters (p), slot (slotIndex), hue (slotHue (slotIndex))
{
    // Keyboard focus lets keyPressed receive the arrow keys; the title numbers slots from 1.
    setWantsKeyboardFocus (true);
    setTitle ("Slot " + juce::String (slot + 1) + " Band-pass");
}

BandpassView::~BandpassView() = default;

float BandpassView::freqHz() const
{
    return freqaxis::plainValue (parameters, paramId (slot, ids::bpFreq), kDefaultFrequency);
}

float BandpassView::widthOct() const
{
    return freqaxis::plainValue (parameters, paramId (slot, ids::bpWidth), kDefaultWidth);
}

juce::Rectangle<float> BandpassView::plotArea() const
{
    // The texts sit in a strip above the plot, where neither the curve nor the marker reaches.
    const auto top = kLabelTop + kLabelHeight + kLabelGap;
    // The label strip takes 2 + 16 + 1 = 19 units, so a 200 x 120 view gives a plot at (6, 19)
    // sized 188 x 97; both sizes clamp at 0 when the view is too small.
    return { kSideMargin, top,
             juce::jmax (static_cast<float> (getWidth()) - 2.0f * kSideMargin, 0.0f),
             juce::jmax (static_cast<float> (getHeight()) - top - kBottomMargin, 0.0f) };
}

// The magnitude of the slot's band-pass, scaled into the plot.
juce::Path BandpassView::responseCurve (juce::Rectangle<float> plot) const
{
    const auto centre = freqHz();
    // Turns the width in octaves into a bandwidth ratio, then into Q: one octave gives a ratio of
    // 2 and Q = sqrt(2) / 1, about 1.41, and two octaves give 2 / 3, so wider bands mean lower Q.
    const auto bandwidth = std::pow (2.0f, widthOct());
    const auto q = std::sqrt (bandwidth) / juce::jmax (bandwidth - 1.0f, kMinBandwidthExcess);
    const auto baseline = plot.getBottom();

    juce::Path curve;
    // Samples every 1.5 units across the plot; dividing each sample's frequency by the centre
    // makes omega 1 at the centre.
    for (float x = plot.getX(); x <= plot.getRight(); x += kCurveStep)
    {
        const auto omega = freqaxis::frequencyForX (x, plot.getX(), plot.getWidth()) / centre;
        const auto shaped = omega / q;
        // Second-order band-pass magnitude, exactly 1 at omega = 1 and falling towards 0 on both
        // sides; the clamp keeps rounding inside 0 to 1.
        const auto magnitude = juce::jlimit (
            0.0f, 1.0f,
            shaped / std::sqrt ((1.0f - omega * omega) * (1.0f - omega * omega) + shaped * shaped));
        const juce::Point<float> point (x,
                                        baseline - kCurveHeadroom * magnitude * plot.getHeight());
        if (x == plot.getX())
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    return curve;
}

void BandpassView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto ink = themeInk (*this);
    const auto faint = ink.withAlpha (VokraLookAndFeel::kFaintAlpha);
    g.setColour (themeAccent (*this));
    g.fillRoundedRectangle (bounds, kCorner);
    g.setColour (faint);
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);

    const auto plot = plotArea();
    freqaxis::paintGrid (g, plot.toNearestInt(), faint);

    const auto curve = responseCurve (plot);
    if (! curve.isEmpty())
    {
        // A copy of the curve is closed down to the plot's bottom corners so the area under it can
        // be filled, while the open curve is stroked on top.
        auto area = curve;
        area.lineTo (plot.getRight(), plot.getBottom());
        area.lineTo (plot.getX(), plot.getBottom());
        area.closeSubPath();
        g.setColour (hue.base.withAlpha (kCurveFillAlpha));
        g.fillPath (area);
        g.setColour (hue.dark);
        g.strokePath (curve, juce::PathStrokeType (1.5f));
    }

    // Clamped to the axis range, so a centre outside it pins the marker to the plot's edge.
    const auto markerX =
        freqaxis::xForFrequency (juce::jlimit (freqaxis::kLowestHz, freqaxis::kHighestHz, freqHz()),
                                 plot.getX(), plot.getWidth());
    if (plot.getHeight() > 0.0f)
    {
        g.setColour (hue.dark.withAlpha (kMarkerAlpha));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (static_cast<int> (markerX)),
                                            plot.getY(), 1.0f, plot.getHeight()));
    }
    g.setColour (ink);
    paintTexts (g, plot, markerX);
}

// The frequency follows the marker as far as the width's text on the right lets it.
void BandpassView::paintTexts (juce::Graphics& g, juce::Rectangle<float> plot, float markerX)
{
    g.setFont (VokraLookAndFeel::inter (kTextHeight, true));
    const auto strip =
        juce::Rectangle<float> (plot.getX(), kLabelTop, plot.getWidth(), kLabelHeight);
    const auto widthText = "W " + juce::String (widthOct(), 1) + " oct";
    const auto widthArea =
        strip.withTrimmedLeft (juce::jmax (0.0f, strip.getWidth() - kWidthBoxWidth));
    g.drawText (widthText, widthArea, juce::Justification::centredRight, false);

    const auto frequency = freqaxis::frequencyLabel (freqHz());
    const auto textWidth = g.getCurrentFont().getStringWidthFloat (frequency);
    // Two spaces apart, so that the two read as two ("20kHz  W 0.3 oct").
    const auto rightEnd =
        widthArea.getRight() - g.getCurrentFont().getStringWidthFloat (widthText + "  ");
    // The frequency text is centred on the marker, then kept between the strip's left edge and two
    // spaces before the width text. For a strip from 6 to 206, a width text plus two spaces 60
    // wide and a frequency text 40 wide, the left edge may reach at most 106, so a marker at 180
    // asks for 160 and gets 106. The jmax stops the upper bound falling below the lower on a
    // narrow strip.
    const auto left = juce::jlimit (strip.getX(), juce::jmax (strip.getX(), rightEnd - textWidth),
                                    markerX - textWidth / 2.0f);
    g.drawText (frequency, strip.withLeft (left).withWidth (textWidth + 1.0f),
                juce::Justification::centredLeft, false);
}

void BandpassView::mouseDown (const juce::MouseEvent& e)
{
    // One gesture covers both parameters, as a single drag can move both; mouseUp ends it.
    dragGesture.begin (parameters, { paramId (slot, ids::bpFreq), paramId (slot, ids::bpWidth) });
    downPosition = e.position;
    startFreq = freqHz();
    startWidth = widthOct();
}

void BandpassView::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    // Without a plot there is no frequency to point at; the width still follows.
    if (plot.getWidth() > 0.0f)
        setPlainValue (
            parameters, paramId (slot, ids::bpFreq),
            juce::jlimit (freqaxis::kLowestHz, freqaxis::kHighestHz,
                          freqaxis::frequencyForX (e.position.x, plot.getX(), plot.getWidth())));

    const auto widthId = paramId (slot, ids::bpWidth);
    if (auto* parameter = parameters.getParameter (widthId))
    {
        const auto range = parameter->getNormalisableRange();
        // Vertical travel is a fraction of the plot height, floored at 1 to avoid dividing by
        // zero, scaled by twice the range. With a 3-octave range and a 100-unit plot, dragging 25
        // down adds 2 x 3 x 0.25 = 1.5 octaves to the starting width before the clamp.
        const auto travel = (e.position.y - downPosition.y) / juce::jmax (plot.getHeight(), 1.0f);
        const auto width = startWidth + kWidthDragSpan * (range.end - range.start) * travel;
        setPlainValue (parameters, widthId, juce::jlimit (range.start, range.end, width));
    }
    // lastShown is not updated here, so the next followParameters call sees the pair as changed
    // and repaints once more.
    repaint();
}

void BandpassView::mouseUp (const juce::MouseEvent&)
{
    dragGesture.end();
}

void BandpassView::mouseDoubleClick (const juce::MouseEvent&)
{
    setPlainValue (parameters, paramId (slot, ids::bpFreq), kDefaultFrequency);
    setPlainValue (parameters, paramId (slot, ids::bpWidth), kDefaultWidth);
    repaint();
}

juce::String BandpassView::valueText() const
{
    return freqaxis::frequencyLabel (freqHz()) + ", " + juce::String (widthOct(), 1) + " oct";
}

bool BandpassView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    auto& tree = parameters;
    // Only the four arrow keys are handled; any other key returns false and passes on to the
    // parent.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // The step multiplies the centre, so it covers the same distance on the logarithmic axis
        // at any frequency; if the axis spans 10 octaves, each press scales the centre by 2 to the
        // power 0.1, about 1.07.
        const auto octaves = std::log2 (freqaxis::kHighestHz / freqaxis::kLowestHz) * kKeyAxisShare;
        const auto hz =
            freqHz() * std::exp2 (code == juce::KeyPress::rightKey ? octaves : -octaves);
        setPlainValue (tree, paramId (slot, ids::bpFreq),
                       juce::jlimit (freqaxis::kLowestHz, freqaxis::kHighestHz, hz));
    }
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto widthId = paramId (slot, ids::bpWidth);
        // Without the width parameter nothing changes, yet the key still counts as handled.
        if (auto* parameter = tree.getParameter (widthId))
        {
            const auto range = parameter->getNormalisableRange();
            const auto width =
                widthOct() + (code == juce::KeyPress::downKey ? kKeyOctaves : -kKeyOctaves);
            setPlainValue (tree, widthId, juce::jlimit (range.start, range.end, width));
        }
    }
    else
        return false;
    repaint();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> BandpassView::createAccessibilityHandler()
{
    // Screen readers get valueText; setting a value as text is ignored.
    class Value final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (BandpassView& v) : view (v) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return view.valueText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        BandpassView& view;
    };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
}

// An idle window repaints nothing.
void BandpassView::followParameters()
{
    const std::pair shown { freqHz(), widthOct() };
    // Compares by exact float equality: any change in either value repaints, and an idle view
    // costs two parameter reads per tick.
    if (shown != lastShown)
    {
        lastShown = shown;
        repaint();
    }
}

} // namespace cv::vokra
