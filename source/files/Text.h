#pragma once

#include <juce_core/juce_core.h>

#include <string>

// How the tool writes names it did not choose. A Linux file name is any bytes but '/' and NUL: it
// may hold newlines, escape sequences or bytes that are not UTF-8, and the framework's strings
// carry such bytes through unchanged.
namespace cv::vokra::text
{

// The text as a quoted JSON string. Bytes that are not valid UTF-8 become "\udcXX" (the
// surrogate-escape convention), so a reader that decodes with it (Python's os.fsencode) gets the
// exact bytes of the path back; control characters are escaped as JSON requires.
std::string json (const juce::String& text);

// The text for a terminal or a log: valid UTF-8 as it is, but control characters (newlines,
// escape sequences) as "\n", "\t" or "\xNN", bytes that are not UTF-8 as "\xNN", and the
// backslash doubled, so that every line of output is one line and says which bytes it means.
std::string plain (const juce::String& text);
// The bytes plain() was given, from what it wrote; false when the text holds an escape plain()
// never writes.
bool unplain (const std::string& text, juce::String& bytes);

// A string holding exactly these bytes, valid UTF-8 or not. The framework's own conversions
// check the bytes (and assert in a debug build) or walk them by their lead bytes, which can step
// past the end of a name cut inside a character.
juce::String fromBytes (const char* data, size_t size);
inline juce::String fromBytes (const std::string& bytes)
{
    return fromBytes (bytes.data(), bytes.size());
}

// A whole number from the whole of the text, or nothing: no sign, no spaces, no trailing
// characters, no value beyond the range.
bool parseWholeNumber (const juce::String& text, juce::int64 low, juce::int64 high,
                       juce::int64& value);
// A decimal number from the whole of the text ("0.5", "1", ".25"), or nothing.
bool parseDecimal (const juce::String& text, double& value);

} // namespace cv::vokra::text
