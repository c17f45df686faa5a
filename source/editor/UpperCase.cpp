#include "editor/UpperCase.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cwctype>
#include <locale.h>
#endif

namespace cv::vokra
{
namespace
{
constexpr juce::juce_wchar kSharpS = 0xdf;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
// A locale of the process's own, never installed: the plug-in must not change its host's.
locale_t unicodeLocale()
{
    static const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
    return locale;
}

juce::juce_wchar capitalOf (juce::juce_wchar c)
{
    if (const auto locale = unicodeLocale(); locale != static_cast<locale_t> (0))
        return static_cast<juce::juce_wchar> (towupper_l (static_cast<wint_t> (c), locale));
    return juce::CharacterFunctions::toUpperCase (c);
}
#else
juce::juce_wchar capitalOf (juce::juce_wchar c)
{
    return juce::CharacterFunctions::toUpperCase (c);
}
#endif
} // namespace

juce::String upperCased (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // The one capital of common text that takes two letters.
        if (c == kSharpS)
            result << "SS";
        else
            result << juce::String::charToString (capitalOf (c));
    }
    return result;
}

} // namespace cv::vokra
