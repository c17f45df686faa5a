/*
 * Builds and lays out the master-effects panel from a fixed table: one Knob per row, with caption,
 * hue row and tooltip, and a ToggleChip bound to the bit-crush switch. paint draws the rounded
 * background, border and title in the header strip; resized puts the chip at the header's right
 * end and stacks the knobs below, one row each in table order.
 */
#include "editor/MasterFxPanel.h"

#include "editor/VokraLookAndFeel.h"
#include "engine/ParameterIds.h"

#include <array>

namespace cv::vokra
{
namespace
{
struct KnobRow
{
    const char* paramId;
    const char* caption;
    int hueRow;
    const char* tooltip;
};

// Table order is both layout order and findKnob's search order; hueRow picks each knob's colours.
constexpr std::array<KnobRow, 3> kMasterKnobs { {
    { ids::masterDecay, "DCY", 0, "Master decay time of the new sample." },
    { ids::masterPitch, "TUN", 1, "Master tuning, stacks on slot tuning." },
    { ids::transAttack, "ATK", 2, "Transient shaper - adds 'punch' to the new sample." },
} };

constexpr juce::uint32 kKnobBackground = 0xfffbf6ec;
constexpr juce::uint32 kChipOnColour = 0xffa8404c;
} // namespace

MasterFxPanel::MasterFxPanel (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& row : kMasterKnobs)
        addAndMakeVisible (knobs.add (std::make_unique<Knob> (state, row.paramId, row.caption,
                                                              slotHue (row.hueRow), row.tooltip,
                                                              juce::Colour (kKnobBackground))));

    chip = std::make_unique<ToggleChip> (state, ids::bitsEnable, "BITCRUSH",
                                         "BITCRUSH - master on/off.", juce::Colours::white,
                                         juce::Colour (kChipOnColour));
    addAndMakeVisible (*chip);
}

MasterFxPanel::~MasterFxPanel() = default;

Knob* MasterFxPanel::findKnob (const juce::String& paramId) const
{
    // Linear search by id; null for an id not in the table.
    for (auto* knob : knobs)
        if (knob->getParamId() == paramId)
            return knob;
    return nullptr;
}

int MasterFxPanel::innerWidth() const
{
    // Never negative: a 30 px wide panel gives 0.
    return juce::jmax (getWidth() - 2 * kPadding, 0);
}

int MasterFxPanel::headerHeight() const
{
    // Shorter than kHeaderHeight on a short panel: 45 px tall gives 15.
    return juce::jmin (juce::jmax (getHeight() - 2 * kTop, 0), kHeaderHeight);
}

void MasterFxPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (themeAccent (*this));
    g.fillRoundedRectangle (bounds, kCorner);

    const auto ink = themeInk (*this);
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.drawRoundedRectangle (bounds.reduced (0.6f), kCorner, 1.2f);

    g.setColour (ink);
    g.setFont (VokraLookAndFeel::gothamUltra (kTitleHeight));
    g.drawText ("MASTER FX", juce::Rectangle<int> (kPadding, kTop, innerWidth(), headerHeight()),
                juce::Justification::centredLeft, true);
}

void MasterFxPanel::resized()
{
    const int inner = innerWidth();
    const int header = headerHeight();

    // Right-aligned in the header; wider than a narrow panel, it stays centred on it.
    const int chipFit = juce::jmin (inner, kChipWidth);
    // With 200 px inside, x is 114 and the chip ends at the right padding; with 80 px, x is 6 and
    // its centre, 58, is the content's centre.
    chip->setBounds (kPadding + inner - chipFit - (kChipWidth - chipFit) / 2,
                     kTop + (header - kChipHeight) / 2, kChipWidth, kChipHeight);

    auto rows =
        juce::Rectangle<int> (kPadding, kTop, inner, juce::jmax (getHeight() - 2 * kTop, 0));
    rows.removeFromTop (header);
    rows.removeFromTop (kHeaderGap);
    for (auto* knob : knobs)
    {
        // Once the rows run out, removeFromTop yields empty bounds, so later knobs get zero
        // height.
        knob->setBounds (rows.removeFromTop (kRowHeight));
        rows.removeFromTop (kRowGap);
    }
}

} // namespace cv::vokra
