#include "library/CharacterClasses.h"

#include <gtest/gtest.h>

#include <clocale>

namespace cv::vokra
{
namespace
{

void expectUnicodeClasses()
{
    const std::vector<std::pair<juce::juce_wchar, bool>> cases {
        { 'a', true }, { 'Z', true }, { '7', true }, { '_', false }, { ' ', false }, { '/', false },
        { 0x00c4, true },  // Latin capital A with diaeresis
        { 0x00e9, true },  // Latin small e with acute
        { 0x4e2d, true },  // CJK ideograph
        { 0x0416, true },  // Cyrillic capital Zhe
        { 0x00b7, false }, // middle dot
        { 0x1f525, false }, // emoji
        { 0x2014, false }, // em dash
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ (isLetterOrDigit (c), expected) << std::hex << static_cast<int> (c);
}

TEST (CharacterClasses, LettersAndDigitsOfAnyScriptWhateverTheProcessLocale)
{
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    std::setlocale (LC_ALL, "C");
    expectUnicodeClasses();
    if (std::setlocale (LC_ALL, "C.UTF-8") != nullptr)
        expectUnicodeClasses();
    std::setlocale (LC_ALL, previous.c_str());
}

} // namespace
} // namespace cv::vokra
