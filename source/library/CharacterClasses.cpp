/*
 * Classifies code points as letters or digits: ASCII through fixed ranges, everything else through
 * a private UTF-8 locale that is looked up once.
 */
#include "library/CharacterClasses.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace cv::vokra
{
namespace
{
// A private UTF-8 character-class table, created once and never installed as the process locale.
locale_t unicodeClasses() noexcept
{
    // A function-local static, so the candidate locales are tried only once, thread-safely, and
    // the first that exists is kept for the process's life.
    static const locale_t classes = []
    {
        for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto locale = newlocale (LC_CTYPE_MASK, name, static_cast<locale_t> (nullptr)))
                return locale;
        return static_cast<locale_t> (nullptr);
    }();
    return classes;
}

bool isAsciiLetterOrDigit (juce::juce_wchar c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

bool isLetterOrDigit (juce::juce_wchar codePoint) noexcept
{
    if (codePoint < 128)
        return isAsciiLetterOrDigit (codePoint);

    if (const auto classes = unicodeClasses())
        return iswalnum_l (static_cast<wint_t> (codePoint), classes) != 0;

    // No UTF-8 locale exists on this system, so every non-ASCII code point counts as neither.
    return false;
}

} // namespace cv::vokra
