#include "editor/UpperCase.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// Names the user types or finds on disk come in capitals in any script; what has no capital
// stays as it is.
TEST (UpperCase, FollowsUnicodeNotJustAscii)
{
    const struct
    {
        const char* text;
        const char* capitals;
    } cases[] {
        { "kick_01.wav", "KICK_01.WAV" },
        { "Кик бочка", "КИК БОЧКА" },
        { "üMLAUT émile", "ÜMLAUT ÉMILE" },
        { "Straße", "STRASSE" },
        { "αβγ", "ΑΒΓ" },
        { "キック 太鼓", "キック 太鼓" },
        { "snow ☃", "SNOW ☃" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cv::vokra::upperCased (juce::String::fromUTF8 (c.text)),
                   juce::String::fromUTF8 (c.capitals))
            << c.text;
}

} // namespace
} // namespace vokra_test
