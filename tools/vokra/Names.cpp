#include "vokra/Names.h"

#include "files/Text.h"

#include "files/Text.h"

namespace cv::vokra::cli
{
namespace
{
constexpr int kMaxNameBytes = 200;
constexpr int kMinNumberDigits = 3;

const char* const kReservedNames[] = { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                       "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                       "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                       "LPT6", "LPT7", "LPT8", "LPT9" };

bool isUnsafe (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
}

// Cuts at a character boundary so that the UTF-8 is at most the limit.
juce::String fitBytes (const juce::String& name, int maxBytes)
{
    auto fitted = name;
    while (static_cast<int> (fitted.getNumBytesAsUTF8()) > maxBytes)
        fitted = fitted.dropLastCharacters (1);
    return fitted;
}

juce::String safeName (const juce::String& name)
{
    juce::String safe;
    for (auto c : name)
        safe += isUnsafe (c) ? juce::juce_wchar ('_') : c;
    safe = fitBytes (safe.trimCharactersAtStart (". ").trimCharactersAtEnd (". "), kMaxNameBytes);
    const auto stem = safe.upToFirstOccurrenceOf (".", false, false);
    for (const char* reserved : kReservedNames)
        if (stem.equalsIgnoreCase (reserved))
            return "_" + safe;
    return safe.isEmpty() ? juce::String ("take") : safe;
}

juce::String numberText (const NameFields& fields)
{
    const int digits = std::max (kMinNumberDigits, juce::String (fields.count).length());
    return juce::String (fields.number).paddedLeft ('0', digits);
}
// Valid UTF-8 whatever the bytes: a byte that is not UTF-8 or a control character becomes its
// escape ("\xe9", "\n"), whose backslash the name then makes "_".
juce::String validText (const juce::String& text)
{
    // A backslash of the text stays one, which the name then makes one "_".
    return juce::String::fromUTF8 (text::plain (text).c_str()).replace ("\\\\", "\\");
}
} // namespace

juce::String nameFromTemplate (const juce::String& nameTemplate, const NameFields& fields)
{
    const auto name =
        validText (nameTemplate)
            .replace ("{type}", validText (fields.type))
            .replace ("{n}", numberText (fields))
            .replace ("{seed}", juce::String (fields.seed))
            .replace ("{date}", fields.stamp.upToFirstOccurrenceOf ("_", false, false))
            .replace ("{time}", fields.stamp.fromFirstOccurrenceOf ("_", false, false))
            .replace ("{preset}", validText (fields.preset));
    return safeName (name);
}

TakeNamer::TakeNamer (const juce::File& where, const juce::String& templateText,
                      const juce::String& fileExtension)
    : folder (where), nameTemplate (templateText), extension (fileExtension)
{
}

juce::File TakeNamer::candidate (const NameFields& fields)
{
    const auto base = fields.type + "_" + fields.stamp;
    if (nameTemplate.isEmpty() && fields.count > 1)
    {
        // A batch numbers on from the takes already there, as runs in the same second do.
        auto number = [this]
        { return juce::String (nextNumber).paddedLeft ('0', kMinNumberDigits); };
        while (folder.getChildFile (base + "_RR" + number() + extension).exists())
            ++nextNumber;
        return folder.getChildFile (base + "_RR" + number() + extension);
    }
    const auto name = nameTemplate.isEmpty() ? base : nameFromTemplate (nameTemplate, fields);
    for (int counter = attempt + 1;; ++counter)
    {
        const auto file = folder.getChildFile (
            (counter == 1 ? name : name + "_" + juce::String (counter)) + extension);
        if (! file.exists())
        {
            attempt = counter - 1;
            return file;
        }
    }
}

} // namespace cv::vokra::cli
