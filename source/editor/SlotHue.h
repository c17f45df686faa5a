#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cv::vokra
{

// The four colours that tint one slot's controls. Plain data; any thread.
struct SlotHue
{
    juce::Colour base;  // slider track, panel outline
    juce::Colour light; // pale tint
    juce::Colour dark;  // slider thumb, on-state
    juce::Colour deep;  // darkest shade
};

// Rows 0 to 2 are red, green and ochre; every other index, negative ones too, is violet.
SlotHue slotHue (int slot);

} // namespace cv::vokra
