#pragma once

#include <juce_core/juce_core.h>

namespace cv::vokra
{

// The text in capitals by Unicode's case mapping, whatever the process's locale: "Кик" is "КИК",
// "üMLAUT" is "ÜMLAUT", "Straße" is "STRASSE"; characters without capitals are kept. (The
// framework's own upper-casing follows the C locale, which knows ASCII only.) Any thread.
juce::String upperCased (const juce::String& text);

} // namespace cv::vokra
