/*
 * Maps between frequency and horizontal position on a logarithmic 20 Hz to 20 kHz axis. It also
 * turns frequencies into short labels, draws the grid lines and reads parameters in their own
 * units. xForFrequency and frequencyForX invert each other inside the plot; only frequencyForX
 * clamps.
 */
#include "editor/FrequencyAxis.h"

#include <cmath>

namespace cv::vokra::freqaxis
{
namespace
{
// A natural logarithm; the base cancels out because both mappings divide or multiply by it.
const float kDecades = std::log (kHighestHz / kLowestHz); // ln 1000
constexpr float kKilo = 1000.0f;

juce::String withoutTrailingZeros (juce::String number)
{
    // Only safe on strings that have a decimal point: "2.50" becomes "2.5" and "1.00" becomes "1";
    // an integer such as "10" would lose digits.
    while (number.endsWithChar ('0'))
        number = number.dropLastCharacters (1);
    if (number.endsWithChar ('.'))
        number = number.dropLastCharacters (1);
    return number;
}
} // namespace

float xForFrequency (float hz, float left, float width)
{
    // Example: 200 Hz on a plot at 0 with width 300 gives 300 * ln 10 / ln 1000 = 100. Frequencies
    // outside the range land outside the plot.
    return left + width * std::log (hz / kLowestHz) / kDecades;
}

float frequencyForX (float x, float left, float width)
{
    // A zero or negative width yields the lowest frequency instead of a division by zero. Example:
    // the middle of the plot gives t = 0.5, so 20 * 1000^0.5, about 632 Hz.
    const auto t = width > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - left) / width) : 0.0f;
    return kLowestHz * std::pow (kHighestHz / kLowestHz, t);
}

juce::String frequencyLabel (float hz)
{
    // Values read back through a skewed range carry float noise: 1 kHz comes back as 999.9999.
    hz = std::round (hz * 100.0f) / 100.0f;
    // Example: 2500 becomes "2.50", then "2.5kHz"; 12000 becomes "12.0", then "12kHz"; 999.9999
    // rounds to 1000 first and reads "1kHz".
    if (hz >= kKilo)
        return withoutTrailingZeros (juce::String (hz / kKilo, hz < 10.0f * kKilo ? 2 : 1)) + "kHz";
    return juce::String (juce::roundToInt (hz)) + "Hz";
}

void paintGrid (juce::Graphics& g, juce::Rectangle<int> plot, juce::Colour colour)
{
    if (plot.getHeight() <= 0)
        return;

    g.setColour (colour);
    const auto left = static_cast<float> (plot.getX());
    const auto width = static_cast<float> (plot.getWidth());
    // Of the 27 candidates, 20 lie in range: 100 to 900 Hz, 1 to 9 kHz, 10 kHz and 20 kHz.
    for (const float decade : { 100.0f, 1000.0f, 10000.0f })
        for (int k = 1; k <= 9; ++k)
        {
            const auto hz = decade * static_cast<float> (k);
            if (hz < kLowestHz || hz > kHighestHz)
                continue;
            // Truncated to a whole pixel so that each line is one crisp column.
            const auto x = static_cast<int> (xForFrequency (hz, left, width));
            g.fillRect (x, plot.getY(), 1, plot.getHeight());
        }
}

float plainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                  float fallback)
{
    if (auto* parameter = state.getParameter (parameterID))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

} // namespace cv::vokra::freqaxis
