#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra::tags
{

// True for letters, marks and digits of any script. Decided from a fixed Unicode table, so the
// answer never depends on the locale of the host process: file names split into words the same
// way on every machine. Any thread.
bool isWordCharacter (juce::juce_wchar character) noexcept;

} // namespace cv::vokra::tags
