/*
 * Declares the master-effects panel, which owns its knobs and bit-crush chip and exposes them,
 * with lookup by parameter id, to other code. The constants are pixel sizes shared by paint and
 * resized: padding, header, chip size, knob row height and the gap below each row. The constructor
 * takes the parameter tree that the knobs and the chip bind to.
 */
#pragma once

#include "editor/Knob.h"
#include "editor/ToggleChip.h"

namespace cv::vokra
{

// The master-effects panel: decay, tuning and transient knobs under a header with the
// bit-crush switch. Message thread only.
class MasterFxPanel : public juce::Component
{
public:
    static constexpr int kPadding = 18;
    static constexpr int kTop = 15;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kHeaderGap = 14;
    static constexpr int kChipWidth = 104;
    static constexpr int kChipHeight = 22;
    static constexpr int kRowHeight = 33;
    static constexpr int kRowGap = 8;
    static constexpr float kCorner = 16.0f;
    static constexpr float kTitleHeight = 15.0f;

    explicit MasterFxPanel (juce::AudioProcessorValueTreeState& state);
    ~MasterFxPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::OwnedArray<Knob>& getKnobs() const { return knobs; }
    Knob* findKnob (const juce::String& paramId) const;
    ToggleChip& getChip() { return *chip; }

private:
    int innerWidth() const;
    int headerHeight() const;

    juce::OwnedArray<Knob> knobs;
    std::unique_ptr<ToggleChip> chip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterFxPanel)
};

} // namespace cv::vokra
