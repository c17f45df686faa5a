#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// Parses a user file as XML, or gives null. The framework's XML reader can run past the end of
// text that is not valid UTF-8, and these files may come from anywhere, so such files are
// refused before the reader sees them.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

} // namespace cv::vokra
