#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// Whether a code point is a letter or a digit of any script. The answer never depends on the
// locale the host process happens to run in: a plug-in must not change the process locale, and
// file names must be understood the same way in every host.
bool isLetterOrDigit (juce::juce_wchar codePoint) noexcept;

} // namespace cv::vokra
