#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The logarithmic 20 Hz - 20 kHz axis and the parameter access that the band editors share.
// Message thread only.
namespace cv::vokra::freqaxis
{

constexpr float kLowestHz = 20.0f;
constexpr float kHighestHz = 20000.0f;

// Where f lies on a plot of this left edge and width.
float xForFrequency (float hz, float left, float width);
// The frequency a position stands for, the position clamped to the plot.
float frequencyForX (float x, float left, float width);

// "500Hz", "1kHz", "2.5kHz", "12kHz": kilohertz keep at most two decimals below 10 kHz and one
// above, without trailing zeros.
juce::String frequencyLabel (float hz);

// One-pixel lines at 100 ... 900 Hz, 1 ... 9 kHz, 10 kHz and 20 kHz over the plot's height.
void paintGrid (juce::Graphics& g, juce::Rectangle<int> plot, juce::Colour colour);

// A parameter's value in its own units, or fallback when the tree does not hold it.
float plainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                  float fallback);

} // namespace cv::vokra::freqaxis
