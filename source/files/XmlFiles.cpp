#include "files/XmlFiles.h"

namespace cv::vokra
{

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto length = static_cast<int> (bytes.getSize());
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

} // namespace cv::vokra
