#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// Our own files nest fewer than ten levels; the framework's reader recurses once per level, so a
// document nested tens of thousands deep would overflow the stack. Deeper documents are refused.
inline constexpr int kMaxXmlDepth = 100;
// Settings and presets are a few kilobytes; anything this large is refused before it is read.
inline constexpr juce::int64 kMaxXmlFileBytes = 4 * 1024 * 1024;

// Parses text as XML when it is the plain XML this product writes: an optional declaration, then
// one tree of elements with quoted attributes and nothing else (no text, comments, CDATA,
// processing instructions or doctype), nested at most kMaxXmlDepth deep. The framework's reader can
// loop forever or read past the end on malformed text of those other kinds, and saved states and
// user files may come from anywhere. Gives null for anything else.
std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes);

// Parses a user file as XML, or gives null and, when asked, why it was refused. Only regular files
// of at most kMaxXmlFileBytes are read: a FIFO, a device or a link to one would block or never end.
// The framework's XML reader can run past the end of text that is not valid UTF-8, so such files
// are refused before the reader sees them.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file,
                                                juce::String* whyRefused = nullptr);

} // namespace cv::vokra
