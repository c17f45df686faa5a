#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// Parses text as XML when it is the plain XML this product writes: an optional declaration, then
// one tree of elements with quoted attributes and nothing else (no text, comments, CDATA,
// processing instructions or doctype). The framework's reader can loop forever or read past the
// end on malformed text of those other kinds, and saved states and user files may come from
// anywhere. Gives null for anything else.
std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes);

// Parses a user file as XML, or gives null. The framework's XML reader can run past the end of
// text that is not valid UTF-8, and these files may come from anywhere, so such files are
// refused before the reader sees them.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

} // namespace cv::vokra
