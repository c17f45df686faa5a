/*
 * Draws the crossover panel: a frequency grid, a bell shape for each of the three bands between
 * the plot's edges and the two crossover frequencies, the handles with their frequency labels, and
 * band names. Dragging in the plot moves the handle nearer the press, writing its crossover
 * parameter inside a host gesture; two hidden sliders bound to the same parameters sit over the
 * handles for the keyboard and screen readers, and a combo box in the header edits the slope. A
 * watcher on the three parameters reaches the message thread through postRepaint, which re-places
 * the sliders and repaints. What is drawn is read from the parameter tree and the slot states at
 * paint time.
 */
#include "editor/MultibandVisualizer.h"

#include "editor/BandNames.h"
#include "editor/DescribedGroup.h"
#include "editor/FrequencyAxis.h"
#include "editor/SlotHue.h"
#include "editor/VokraLookAndFeel.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kCorner = 16.0f;
constexpr float kTitleHeight = 15.0f;
constexpr int kTitleWidth = 118;
// Horizontal step in pixels between the points of each band curve.
constexpr float kShapeStep = 3.0f;
// Each bell's peak reaches this share of the plot height.
constexpr float kShapeHeadroom = 0.92f;
constexpr juce::uint8 kShapeAlpha = 0x8c;
constexpr juce::uint8 kHandleLineAlpha = 0x8c;
constexpr float kHandleSize = 16.0f;
// Band names are centred 46% of the plot's height below its top.
constexpr float kLabelTopShare = 0.46f;

const std::array<const char*, 2> kCrossoverIds { ids::xoverLow, ids::xoverHigh };

// Each bell's spread as a share of its band's width; the mid band's bell is narrower.
constexpr std::array<float, 3> kSpreadShares { 0.9f, 0.7f, 0.9f }; // low, mid, high
constexpr float kLabelHeight = 18.0f;
constexpr float kLabelPadding = 6.0f;
constexpr float kLabelRowGap = 3.0f;
constexpr juce::uint8 kLabelBackingAlpha = 0xe6;
constexpr float kFrequencyLabelHeight = 16.0f;
constexpr float kFrequencyBackingAlpha = 0.85f;
constexpr float kFrequencyLabelGap = 4.0f;
// Between two handles' dots drawn side by side.
constexpr float kDotGap = 2.0f;
} // namespace

MultibandVisualizer::MultibandVisualizer (VokraProcessor& p) : processor (p)
{
    auto* slope = processor.parameterTree().getParameter (ids::xoverSlope);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (slope))
        slopeBox.addItemList (choice->choices, 1);
    addAndMakeVisible (slopeBox);
    slopeBox.getProperties().set ("big", true);
    slopeBox.setTooltip ("Crossover slope: 12 / 24 / 48 dB per octave.");
    if (slope != nullptr)
        slopeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*slope, slopeBox);

    for (size_t handle = 0; handle < handleSliders.size(); ++handle)
    {
        auto& slider = handleSliders[handle];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The sliders take no clicks, so presses reach this component's own handle dragging; they
        // remain for focus and screen readers.
        slider.setInterceptsMouseClicks (false, false);
        slider.setWantsKeyboardFocus (true);
        if (auto* parameter = processor.parameterTree().getParameter (kCrossoverIds[handle]))
        {
            slider.setTitle (parameter->getName (64));
            handleAttachments[handle] =
                std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);
        }
        slider.textFromValueFunction = [] (double hz)
        { return freqaxis::frequencyLabel (static_cast<float> (hz)); };
        addAndMakeVisible (slider);
    }

    // Callbacks may come from any thread, so they only post a hand-over.
    watcher = std::make_unique<ParameterWatcher> (
        processor.parameterTree(),
        juce::StringArray { ids::xoverLow, ids::xoverHigh, ids::xoverSlope },
        [this] { postRepaint(); });
}

MultibandVisualizer::~MultibandVisualizer()
{
    // Reset first so no watcher callback starts while other members are torn down.
    watcher.reset();
}

// Any thread: at most one hand-over waits at a time, and it finds nothing once we are gone.
void MultibandVisualizer::postRepaint()
{
    // exchange returns the old flag, so only one hand-over waits at a time however many changes
    // arrive.
    if (repaintPending.exchange (true))
        return;
    juce::MessageManager::callAsync (
        [weak = self]
        {
            if (auto* visualizer = weak.getComponent())
            {
                // Cleared before the work, so a change during it posts a fresh hand-over.
                visualizer->repaintPending = false;
                // The handles follow the parameters, so the sliders move before the repaint.
                visualizer->placeHandleSliders();
                visualizer->repaint();
            }
        });
}

void MultibandVisualizer::resized()
{
    const int contentWidth = juce::jmax (getWidth() - 2 * kPaddingX, 0);
    const int contentHeight = juce::jmax (getHeight() - 2 * kPaddingY, 0);
    const int header = juce::jmin (contentHeight, kHeaderHeight);

    // Right-aligned in the header; wider than a narrow panel, it stays centred on it.
    const int boxFit = juce::jmin (contentWidth, kSlopeBoxWidth);
    // Centred vertically on the header strip, so a box taller than the header reaches above and
    // below it.
    slopeBox.setBounds (kPaddingX + contentWidth - boxFit - (kSlopeBoxWidth - boxFit) / 2,
                        kPaddingY - (kSlopeBoxHeight - header) / 2, kSlopeBoxWidth,
                        kSlopeBoxHeight);

    // Limited to the height left, so the plot's height never goes negative.
    const int gap = juce::jmin (contentHeight - header, kHeaderGap);
    plotArea = { kPaddingX, kPaddingY + header + gap, contentWidth, contentHeight - header - gap };
    // plotArea has just changed, and the sliders are placed from it.
    placeHandleSliders();
}

// Over the handles' circles, so a screen reader points where the handle is.
void MultibandVisualizer::placeHandleSliders()
{
    // The same square as each handle's dot before keepApart moves the dots, so two close handles'
    // sliders can overlap.
    for (int handle = 0; handle < 2; ++handle)
        handleSliders[static_cast<size_t> (handle)].setBounds (
            juce::Rectangle<float> (kHandleSize, kHandleSize)
                .withCentre ({ handleX (handle),
                               static_cast<float> (plotArea.getY()) + 1.0f + kHandleSize / 2.0f })
                .toNearestInt());
}

float MultibandVisualizer::crossover (int handle) const
{
    const auto* id = kCrossoverIds[static_cast<size_t> (handle)];
    return freqaxis::plainValue (processor.parameterTree(), id,
                                 handle == 0 ? kLowDefaultHz : kHighDefaultHz);
}

float MultibandVisualizer::handleX (int handle) const
{
    return freqaxis::xForFrequency (crossover (handle), static_cast<float> (plotArea.getX()),
                                    static_cast<float> (plotArea.getWidth()));
}

// A tie goes to the low handle.
int MultibandVisualizer::nearerHandle (float x) const
{
    // Equal distances, including two handles at the same x, pick 0.
    return std::abs (x - handleX (1)) < std::abs (x - handleX (0)) ? 1 : 0;
}

void MultibandVisualizer::mouseDown (const juce::MouseEvent& e)
{
    // Chosen once per press and kept for the whole drag, even if the other handle becomes nearer.
    activeHandle = nearerHandle (e.position.x);
    if (activeHandle >= 0)
        dragGesture.begin (processor.parameterTree(),
                           { kCrossoverIds[static_cast<size_t> (activeHandle)] });
    // The press itself moves the handle to the pointer, so a click without a drag jumps the nearer
    // handle there.
    mouseDrag (e);
}

void MultibandVisualizer::mouseUp (const juce::MouseEvent&)
{
    dragGesture.end();
}

// The low handle's reach is narrower than its parameter's range; the handles may cross.
void MultibandVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (activeHandle < 0)
        return;
    // With a zero-width plot nothing is written, but sliders and picture still refresh.
    if (plotArea.getWidth() > 0)
    {
        const auto hz = freqaxis::frequencyForX (e.position.x, static_cast<float> (plotArea.getX()),
                                                 static_cast<float> (plotArea.getWidth()));
        const bool low = activeHandle == 0;
        // Each handle has its own clamp, so neither is held back by the other and they can pass
        // each other.
        setPlainValue (processor.parameterTree(), kCrossoverIds[static_cast<size_t> (activeHandle)],
                       low ? juce::jlimit (kLowHandleMinHz, kLowHandleMaxHz, hz)
                           : juce::jlimit (kHighHandleMinHz, kHighHandleMaxHz, hz));
    }
    placeHandleSliders();
    repaint();
}

void MultibandVisualizer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int handle = nearerHandle (e.position.x);
    // Resets the nearer handle, with the same tie rule as a press, to its default frequency.
    setPlainValue (processor.parameterTree(), kCrossoverIds[static_cast<size_t> (handle)],
                   handle == 0 ? kLowDefaultHz : kHighDefaultHz);
}

std::unique_ptr<juce::AccessibilityHandler> MultibandVisualizer::createAccessibilityHandler()
{
    return std::make_unique<DescribedGroup> (
        *this, [] { return juce::String ("Multiband"); },
        [this]
        {
            // Lists the three bands in order with the two crossover frequencies between them; a
            // band name carries a slot suffix when a slot chose that band.
            return bandLabel (0) + " to " + freqaxis::frequencyLabel (crossover (0)) + ", " +
                   bandLabel (1) + " to " + freqaxis::frequencyLabel (crossover (1)) + ", " +
                   bandLabel (2);
        });
}

juce::String MultibandVisualizer::bandLabel (int band) const
{
    const int tag = processor.currentTag();
    // The base name depends on the processor's current tag.
    auto label = bandNameFor (tag, band);
    // The first slot in slot order that chooses its band and has this band adds its number,
    // counted from 1: slot 2 adds "  S3". Later matching slots are not named.
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (choosesItsBand (slot) && processor.library().slotState (slot).band.load() == band)
            return label + "  S" + juce::String (slot + 1);
    return label;
}

juce::Colour MultibandVisualizer::bandColour (int band, juce::Colour ink) const
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (choosesItsBand (slot) && processor.library().slotState (slot).band.load() == band)
            return slotHue (slot).base.withAlpha (kShapeAlpha);
    return ink.withAlpha (VokraLookAndFeel::kFaintAlpha);
}

void MultibandVisualizer::paint (juce::Graphics& g)
{
    const auto* theme = dynamic_cast<VokraLookAndFeel*> (&getLookAndFeel());
    const auto fill = themeAccent (*this);
    const auto ink = themeInk (*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, kCorner);
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.drawRoundedRectangle (bounds.reduced (0.6f), kCorner, 1.2f);

    const int contentWidth = juce::jmax (getWidth() - 2 * kPaddingX, 0);
    const int header = juce::jmin (juce::jmax (getHeight() - 2 * kPaddingY, 0), kHeaderHeight);
    g.setColour (ink);
    g.setFont (VokraLookAndFeel::gothamUltra (kTitleHeight));
    g.drawText ("MULTIBAND", kPaddingX, kPaddingY, juce::jmin (contentWidth, kTitleWidth), header,
                juce::Justification::centredLeft, true);

    // Drawn in order so labels land last, above the grid, bands and handles.
    freqaxis::paintGrid (g, plotArea, ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    paintBands (g, ink);
    paintHandles (
        g, ink, theme != nullptr ? theme->accent : juce::Colour (VokraLookAndFeel::kInitialAccent));
    paintBandLabels (g, ink, fill);
}

std::array<float, 4> MultibandVisualizer::bandEdges() const
{
    // Band i runs from edge i to edge i + 1; with crossed handles the mid band runs backwards,
    // with a negative width.
    return { static_cast<float> (plotArea.getX()), handleX (0), handleX (1),
             static_cast<float> (plotArea.getRight()) };
}

void MultibandVisualizer::paintBands (juce::Graphics& g, juce::Colour ink)
{
    const auto plot = plotArea.toFloat();
    const auto x0 = plot.getX(), x1 = plot.getRight(), y1 = plot.getBottom();
    const auto edges = bandEdges();
    for (size_t band = 0; band < kSpreadShares.size(); ++band)
    {
        const auto from = edges[band], to = edges[band + 1];
        const auto centre = (from + to) / 2.0f;
        // At least 1 px, so a zero or negative band width still gives a finite curve, narrow as a
        // spike.
        const auto spread = juce::jmax (kSpreadShares[band] * (to - from), 1.0f);

        juce::Path shape;
        shape.startNewSubPath (x0, y1);
        // Each bell covers the whole plot width as exp(-d²): 92% of the plot height at its centre,
        // about 37% one spread away.
        for (float x = x0; x <= x1; x += kShapeStep)
        {
            const auto distance = (x - centre) / spread;
            shape.lineTo (x,
                          y1 - kShapeHeadroom * plot.getHeight() * std::exp (-distance * distance));
        }
        // Closes along the bottom so the fill runs down to the plot's base.
        shape.lineTo (x1, y1);
        shape.closeSubPath();
        g.setColour (bandColour (static_cast<int> (band), ink));
        g.fillPath (shape);
    }
}

// Each name sits on a backing of the panel's colour above whatever runs under it; a name that
// would touch the one before it (handles close together or crossed) moves a row down.
void MultibandVisualizer::paintBandLabels (juce::Graphics& g, juce::Colour ink, juce::Colour fill)
{
    const auto plot = plotArea.toFloat();
    const auto font = VokraLookAndFeel::inter (13.0f, true);
    const auto edges = bandEdges();
    g.setFont (font);
    std::array<juce::Rectangle<float>, 3> placed;
    for (size_t band = 0; band < placed.size(); ++band)
    {
        const auto text = bandLabel (static_cast<int> (band));
        const auto width = font.getStringWidthFloat (text) + 2.0f * kLabelPadding;
        const auto centre = (edges[band] + edges[band + 1]) / 2.0f;
        auto box = juce::Rectangle<float> (width, kLabelHeight)
                       .withCentre ({ centre, plot.getY() + kLabelTopShare * plot.getHeight() });
        // Kept inside the plot; the jmax keeps the bounds in order, so a label wider than the plot
        // sits at its left edge.
        box.setX (juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - width),
                                box.getX()));
        // Each earlier label is checked in band order; a hit moves this one just below it, and
        // later checks test the moved box.
        for (size_t before = 0; before < band; ++before)
            if (box.intersects (placed[before].expanded (kLabelRowGap)))
                box.setY (placed[before].getBottom() + kLabelRowGap);
        placed[band] = box;

        g.setColour (fill.withAlpha (kLabelBackingAlpha));
        g.fillRoundedRectangle (box, kLabelHeight / 2.0f);
        g.setColour (ink);
        g.drawText (text, box, juce::Justification::centred, false);
    }
}

namespace
{
// Two labels that would touch move apart about their middle, `gap` between them.
void keepApart (std::array<juce::Rectangle<float>, 2>& boxes, float gap)
{
    // Which box is left comes from the centres; a tie makes box 0 the left one.
    const size_t left = boxes[0].getCentreX() <= boxes[1].getCentreX() ? 0 : 1;
    const size_t right = 1 - left;
    // Boxes already at least gap apart stay where they are.
    if (boxes[left].getRight() + gap <= boxes[right].getX())
        return;
    const auto middle = (boxes[left].getCentreX() + boxes[right].getCentreX()) / 2.0f;
    // Two 16 px dots centred at 100 and 104 with a gap of 2 meet about 102: the left spans 85 to
    // 101, the right 103 to 119.
    boxes[left].setX (middle - gap / 2.0f - boxes[left].getWidth());
    boxes[right].setX (middle + gap / 2.0f);
}
} // namespace

// Each handle is a dot with its name at the top of the plot and a line down to its frequency.
// Dots and frequencies that would touch sit side by side about their middle; the lines stay at
// the handles' frequencies, between the dots and the frequencies.
void MultibandVisualizer::paintHandles (juce::Graphics& g, juce::Colour ink, juce::Colour accent)
{
    const auto plot = plotArea.toFloat();
    const auto font = VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true);
    // Frequency labels sit on the plot's bottom edge.
    const auto labelTop = plot.getBottom() - kFrequencyLabelHeight;
    const auto dotTop = plot.getY() + 1.0f;
    std::array<juce::Rectangle<float>, 2> dots;
    for (int handle = 0; handle < 2; ++handle)
        dots[static_cast<size_t> (handle)] =
            juce::Rectangle<float> (kHandleSize, kHandleSize)
                .withCentre ({ handleX (handle), dotTop + kHandleSize / 2.0f });
    keepApart (dots, kDotGap);

    g.setFont (font);
    for (size_t handle = 0; handle < 2; ++handle)
    {
        const auto x = handleX (static_cast<int> (handle));
        const auto lineBottom = labelTop - kFrequencyLabelGap;
        // A line only where there is room between dot and label; a short plot draws none.
        if (lineBottom > dots[handle].getBottom())
        {
            g.setColour (ink.withAlpha (kHandleLineAlpha));
            // x is cut to a whole pixel, so the 1 px line falls on one pixel column.
            g.fillRect (juce::Rectangle<float> (static_cast<float> (static_cast<int> (x)),
                                                dots[handle].getBottom(), 1.0f,
                                                lineBottom - dots[handle].getBottom()));
        }
        g.setColour (ink);
        g.fillEllipse (dots[handle]);
        g.setColour (accent);
        // The handle's name is drawn in the accent colour on top of its ink dot.
        g.drawText (handle == 0 ? "x1" : "x2", dots[handle].withSizeKeepingCentre (20.0f, 16.0f),
                    juce::Justification::centred, false);
    }

    std::array<juce::String, 2> texts { freqaxis::frequencyLabel (crossover (0)),
                                        freqaxis::frequencyLabel (crossover (1)) };
    std::array<juce::Rectangle<float>, 2> boxes;
    for (size_t handle = 0; handle < 2; ++handle)
        boxes[handle] = juce::Rectangle<float> (font.getStringWidthFloat (texts[handle]) + 2.0f,
                                                kFrequencyLabelHeight)
                            .withCentre ({ handleX (static_cast<int> (handle)),
                                           labelTop + kFrequencyLabelHeight / 2.0f });
    keepApart (boxes, kFrequencyLabelGap);
    for (size_t handle = 0; handle < 2; ++handle)
    {
        // On a backing of the theme colour: the bands' tints under them may be of the ink's
        // lightness.
        g.setColour (accent.withAlpha (kFrequencyBackingAlpha));
        g.fillRoundedRectangle (boxes[handle], kFrequencyLabelHeight / 2.0f);
        g.setColour (ink);
        g.drawText (texts[handle], boxes[handle], juce::Justification::centred, false);
    }
}

} // namespace cv::vokra
