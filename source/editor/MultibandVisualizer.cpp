#include "editor/MultibandVisualizer.h"

#include "editor/BandNames.h"
#include "editor/FrequencyAxis.h"
#include "editor/VokraLookAndFeel.h"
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
constexpr float kShapeStep = 3.0f;
constexpr float kShapeHeadroom = 0.92f;
constexpr juce::uint8 kShapeAlpha = 0x8c;
constexpr juce::uint8 kHandleLineAlpha = 0x8c;
constexpr float kHandleSize = 16.0f;
constexpr float kLabelTopShare = 0.46f;
constexpr int kBandSlots = 3; // the fourth slot plays unfiltered

const std::array<const char*, 2> kCrossoverIds { ids::xoverLow, ids::xoverHigh };

struct BandShape
{
    juce::uint32 colour;
    float spreadShare;
};
constexpr std::array<BandShape, 3> kBandShapes { {
    { 0xffe6c769, 0.9f }, // low
    { 0xff9bb88a, 0.7f }, // mid
    { 0xfff49a9a, 0.9f }, // high
} };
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

    watcher = std::make_unique<ParameterWatcher> (
        processor.parameterTree(),
        juce::StringArray { ids::xoverLow, ids::xoverHigh, ids::xoverSlope },
        [this] { postRepaint(); });
}

MultibandVisualizer::~MultibandVisualizer()
{
    watcher.reset();
}

// Any thread: at most one hand-over waits at a time, and it finds nothing once we are gone.
void MultibandVisualizer::postRepaint()
{
    if (repaintPending.exchange (true))
        return;
    juce::MessageManager::callAsync (
        [weak = self]
        {
            if (auto* visualizer = weak.getComponent())
            {
                visualizer->repaintPending = false;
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
    slopeBox.setBounds (kPaddingX + contentWidth - boxFit - (kSlopeBoxWidth - boxFit) / 2,
                        kPaddingY - (kSlopeBoxHeight - header) / 2, kSlopeBoxWidth,
                        kSlopeBoxHeight);

    const int gap = juce::jmin (contentHeight - header, kHeaderGap);
    plotArea = { kPaddingX, kPaddingY + header + gap, contentWidth, contentHeight - header - gap };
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
    return std::abs (x - handleX (1)) < std::abs (x - handleX (0)) ? 1 : 0;
}

void MultibandVisualizer::mouseDown (const juce::MouseEvent& e)
{
    activeHandle = nearerHandle (e.position.x);
    mouseDrag (e);
}

// The low handle's reach is narrower than its parameter's range; the handles may cross.
void MultibandVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (activeHandle < 0)
        return;
    if (plotArea.getWidth() > 0)
    {
        const auto hz = freqaxis::frequencyForX (e.position.x, static_cast<float> (plotArea.getX()),
                                                 static_cast<float> (plotArea.getWidth()));
        const bool low = activeHandle == 0;
        freqaxis::setPlainValue (processor.parameterTree(),
                                 kCrossoverIds[static_cast<size_t> (activeHandle)],
                                 low ? juce::jlimit (kLowHandleMinHz, kLowHandleMaxHz, hz)
                                     : juce::jlimit (kHighHandleMinHz, kHighHandleMaxHz, hz));
    }
    repaint();
}

void MultibandVisualizer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int handle = nearerHandle (e.position.x);
    freqaxis::setPlainValue (processor.parameterTree(), kCrossoverIds[static_cast<size_t> (handle)],
                             handle == 0 ? kLowDefaultHz : kHighDefaultHz);
}

juce::String MultibandVisualizer::bandLabel (int band) const
{
    const int tag = processor.currentTag();
    auto label = bandNameFor (tag, band);
    for (int slot = 0; slot < kBandSlots; ++slot)
        if (processor.slotState (slot).band.load() == band)
            return label + "  S" + juce::String (slot + 1);
    return label;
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

    freqaxis::paintGrid (g, plotArea, ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    paintBands (g, ink);
    paintHandles (
        g, ink, theme != nullptr ? theme->accent : juce::Colour (VokraLookAndFeel::kInitialAccent));
}

void MultibandVisualizer::paintBands (juce::Graphics& g, juce::Colour ink)
{
    const auto plot = plotArea.toFloat();
    const auto x0 = plot.getX(), x1 = plot.getRight(), y1 = plot.getBottom();
    const auto xl = handleX (0), xh = handleX (1);
    const std::array<std::pair<float, float>, 3> spans { { { x0, xl }, { xl, xh }, { xh, x1 } } };

    g.setFont (VokraLookAndFeel::inter (13.0f, true));
    for (size_t band = 0; band < spans.size(); ++band)
    {
        const auto [from, to] = spans[band];
        const auto centre = (from + to) / 2.0f;
        const auto spread = juce::jmax (kBandShapes[band].spreadShare * (to - from), 1.0f);

        juce::Path shape;
        shape.startNewSubPath (x0, y1);
        for (float x = x0; x <= x1; x += kShapeStep)
        {
            const auto distance = (x - centre) / spread;
            shape.lineTo (x,
                          y1 - kShapeHeadroom * plot.getHeight() * std::exp (-distance * distance));
        }
        shape.lineTo (x1, y1);
        shape.closeSubPath();
        g.setColour (juce::Colour (kBandShapes[band].colour).withAlpha (kShapeAlpha));
        g.fillPath (shape);

        g.setColour (ink);
        g.drawText (bandLabel (static_cast<int> (band)),
                    juce::Rectangle<float> (centre - 50.0f,
                                            plot.getY() + kLabelTopShare * plot.getHeight(), 100.0f,
                                            18.0f),
                    juce::Justification::centred, false);
    }
}

// The handles first, then the frequencies under them, so no handle line crosses a label.
void MultibandVisualizer::paintHandles (juce::Graphics& g, juce::Colour ink, juce::Colour accent)
{
    const auto plot = plotArea.toFloat();
    for (int handle = 0; handle < 2; ++handle)
    {
        const auto x = handleX (handle);
        if (plot.getHeight() > 0.0f)
        {
            g.setColour (ink.withAlpha (kHandleLineAlpha));
            g.fillRect (juce::Rectangle<float> (static_cast<float> (static_cast<int> (x)),
                                                plot.getY(), 1.0f, plot.getHeight()));
        }
        g.setColour (ink);
        g.fillEllipse (x - kHandleSize / 2.0f, plot.getY() + 1.0f, kHandleSize, kHandleSize);

        g.setColour (accent);
        g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true));
        g.drawText (handle == 0 ? "x1" : "x2",
                    juce::Rectangle<float> (x - 10.0f, plot.getY() + 1.0f, 20.0f, 16.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (ink);
    g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, true));
    for (int handle = 0; handle < 2; ++handle)
    {
        const auto x = handleX (handle);
        g.drawText (freqaxis::frequencyLabel (crossover (handle)),
                    juce::Rectangle<float> (x - 38.0f, plot.getBottom() - 17.0f, 76.0f, 16.0f),
                    juce::Justification::centred, false);
    }
}

} // namespace cv::vokra
