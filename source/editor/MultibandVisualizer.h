#pragma once

#include "editor/Knob.h"
#include "editor/ParameterGesture.h"
#include "editor/ParameterWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace cv::vokra
{

class VokraProcessor;

// The three crossover bands drawn over a log-frequency axis, named for the current sample type
// and marked with, and coloured as, the first slot that plays in each; the two crossover handles
// are dragged (a click moves the nearer one there, a double-click resets it) or moved with the
// arrow keys, and the slope has its box.
// Message thread only; changes of the crossover parameters from any thread repaint it
// asynchronously. The editor repaints it when bands or the sample type change.
class MultibandVisualizer : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int kPaddingX = 18;
    static constexpr int kPaddingY = 15;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kHeaderGap = 8;
    static constexpr int kSlopeBoxWidth = 104;
    static constexpr int kSlopeBoxHeight = 24;
    static constexpr float kLowHandleMinHz = 100.0f;
    static constexpr float kLowHandleMaxHz = 2000.0f;
    static constexpr float kHighHandleMinHz = 1000.0f;
    static constexpr float kHighHandleMaxHz = 12000.0f;
    static constexpr float kLowDefaultHz = 500.0f;
    static constexpr float kHighDefaultHz = 4000.0f;

    explicit MultibandVisualizer (VokraProcessor& processor);
    ~MultibandVisualizer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    // Read out as the bands with their slots and where they meet.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::ComboBox& getSlopeBox() { return slopeBox; }
    // The crossover under a handle for the keyboard and screen readers: 0 low, 1 high.
    juce::Slider& getHandleSlider (int handle)
    {
        return handleSliders[static_cast<size_t> (handle)];
    }
    juce::Rectangle<int> getPlotArea() const { return plotArea; }

    // The band's name for the current sample type, with the first slot of 1-3 that plays in it
    // ("BODY  S1"). band: 0 low, 1 mid, 2 high.
    juce::String bandLabel (int band) const;
    // The colour of the first slot of 1-3 that plays in the band, or a neutral one when none
    // does.
    juce::Colour bandColour (int band, juce::Colour ink) const;
    // Where the crossover handle sits on the plot: 0 low, 1 high.
    float handleX (int handle) const;

private:
    int nearerHandle (float x) const;
    float crossover (int handle) const;
    // The plot's left end, the two handles and its right end.
    std::array<float, 4> bandEdges() const;
    void paintBands (juce::Graphics& g, juce::Colour ink);
    void paintBandLabels (juce::Graphics& g, juce::Colour ink, juce::Colour fill);
    void paintHandles (juce::Graphics& g, juce::Colour ink, juce::Colour accent);
    void postRepaint();
    void placeHandleSliders();

    // Drawn by the plot and moved by its mouse; these only carry the crossovers to the keyboard
    // and to screen readers.
    class HandleSlider final : public Knob::KeySlider
    {
    public:
        void paint (juce::Graphics&) override {}
    };

    VokraProcessor& processor;
    juce::ComboBox slopeBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> slopeAttachment;
    std::array<HandleSlider, 2> handleSliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 2> handleAttachments;
    int activeHandle = -1;
    ParameterGesture dragGesture;
    juce::Rectangle<int> plotArea;

    // Made here on the message thread; other threads only copy it.
    const juce::Component::SafePointer<MultibandVisualizer> self { this };
    std::atomic<bool> repaintPending { false };
    // Last, so it stops the calls from other threads before anything they use goes.
    std::unique_ptr<ParameterWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandVisualizer)
};

} // namespace cv::vokra
