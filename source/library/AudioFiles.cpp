#include "library/AudioFiles.h"

#include <algorithm>
#include <string>

namespace cv::vokra::audiofiles
{
namespace
{
std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

std::string_view lastPart (std::string_view path)
{
    const auto separator = path.rfind (static_cast<char> (juce::File::getSeparatorChar()));
    return separator == std::string_view::npos ? path : path.substr (separator + 1);
}
} // namespace

juce::String fileNameOf (const juce::String& path)
{
    const auto name = lastPart (bytesOf (path));
    // From UTF-8 to UTF-8 the framework copies bytes as they are, valid or not.
    return juce::String (juce::CharPointer_UTF8 (name.data()),
                         juce::CharPointer_UTF8 (name.data() + name.size()));
}

juce::String fileNameOf (const juce::File& file)
{
    return fileNameOf (file.getFullPathName());
}

// Folded by hand: the framework's case-insensitive comparison follows the process locale, and
// a Turkish locale does not pair "I" with "i".
bool hasAudioExtension (const juce::String& path)
{
    const auto name = lastPart (bytesOf (path));
    const auto dot = name.rfind ('.');
    if (dot == std::string_view::npos)
        return false;

    std::string extension (name.substr (dot));
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    return std::find (kAudioExtensions.begin(), kAudioExtensions.end(), extension) !=
           kAudioExtensions.end();
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager,
                                                     const juce::File& file)
{
    if (std::unique_ptr<juce::AudioFormatReader> byName { formatManager.createReaderFor (file) })
        return byName;

    return std::unique_ptr<juce::AudioFormatReader> (
        formatManager.createReaderFor (file.createInputStream()));
}

} // namespace cv::vokra::audiofiles
