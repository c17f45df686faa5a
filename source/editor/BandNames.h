#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// The name a sample type gives one crossover band (0 low, 1 mid, 2 high), e.g. "SUB" for the
// low band of a kick. The tag is clamped to the thirteen types; any other band gives "-".
// Any thread.
juce::String bandNameFor (int tag, int band);

} // namespace cv::vokra
