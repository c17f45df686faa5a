#pragma once

#include "editor/ParameterGesture.h"
#include "editor/SlotHue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace cv::vokra
{

// The fourth slot's band-pass as a response curve: a drag sets the centre frequency from the
// mouse's horizontal place and widens (down) or narrows (up) the band; a double-click restores
// 1 kHz and one octave; the arrow keys move it too. Drawn in its card's colours. Message thread
// only.
class BandpassView : public juce::Component
{
public:
    static constexpr float kDefaultFrequency = 1000.0f;
    static constexpr float kDefaultWidth = 1.0f;

    BandpassView (juce::AudioProcessorValueTreeState& parameters, int slot);
    ~BandpassView() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    // Focused: left and right move the centre a hundredth of the axis, down and up widen and
    // narrow the band by a tenth of an octave.
    bool keyPressed (const juce::KeyPress& key) override;
    // Read out as the centre and the width.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String valueText() const;
    // Repaints when the parameters moved (host automation too); called by the card's timer.
    void followParameters();

    // Centre frequency in Hz and width in octaves, from the slot's parameters.
    float freqHz() const;
    float widthOct() const;
    // Where the curve is drawn and the mouse is read; the texts sit above it.
    juce::Rectangle<float> plotArea() const;

private:
    juce::Path responseCurve (juce::Rectangle<float> plot) const;
    void paintTexts (juce::Graphics& g, juce::Rectangle<float> plot, float markerX);

    juce::AudioProcessorValueTreeState& parameters;
    int slot;
    ParameterGesture dragGesture;
    SlotHue hue; // the card's colours
    std::pair<float, float> lastShown { -1.0f, -1.0f };
    juce::Point<float> downPosition;
    float startFreq = kDefaultFrequency;
    float startWidth = kDefaultWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandpassView)
};

} // namespace cv::vokra
