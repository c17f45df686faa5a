#include "files/Text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace cv::vokra::text
{
namespace
{
std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The length of the valid UTF-8 sequence starting at i, or 0 when the byte there starts none
// (overlong forms, surrogates and values beyond U+10FFFF are not valid).
size_t validSequenceAt (std::string_view bytes, size_t i)
{
    const auto byte = [&] (size_t k) { return static_cast<unsigned char> (bytes[k]); };
    const auto lead = byte (i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned int low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    if (i + length > bytes.size() || byte (i + 1) < low || byte (i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte (i + k) & 0xc0) != 0x80)
            return 0;
    return length;
}

std::string hexEscape (const char* prefix, unsigned char byte)
{
    char buffer[16];
    std::snprintf (buffer, sizeof (buffer), "%s%02x", prefix, byte);
    return buffer;
}

// The escape a backslash or a control character needs, with control bytes written as
// hexPrefix and two hex digits; false when the byte is written as it is.
bool escapeControl (std::string& out, unsigned char c, const char* hexPrefix)
{
    if (c == '\\')
        out += "\\\\";
    else if (c == '\n')
        out += "\\n";
    else if (c == '\t')
        out += "\\t";
    else if (c == '\r')
        out += "\\r";
    else if (c < 0x20 || c == 0x7f)
        out += hexEscape (hexPrefix, c);
    else
        return false;
    return true;
}

// Walks the bytes, handing each valid sequence and each stray byte to its own writer.
template <typename Valid, typename Stray>
std::string rewrite (const juce::String& text, Valid&& valid, Stray&& stray)
{
    const auto bytes = bytesOf (text);
    std::string out;
    out.reserve (bytes.size() + 2);
    for (size_t i = 0; i < bytes.size();)
    {
        if (const auto length = validSequenceAt (bytes, i); length > 0)
        {
            valid (out, bytes.substr (i, length));
            i += length;
        }
        else
            stray (out, static_cast<unsigned char> (bytes[i++]));
    }
    return out;
}
} // namespace

std::string json (const juce::String& text)
{
    auto body = rewrite (
        text,
        [] (std::string& out, std::string_view sequence)
        {
            const auto c = static_cast<unsigned char> (sequence[0]);
            if (c == '"')
                out += "\\\"";
            else if (! escapeControl (out, c, "\\u00"))
                out += sequence;
        },
        [] (std::string& out, unsigned char stray) { out += hexEscape ("\\udc", stray); });
    return "\"" + body + "\"";
}

std::string plain (const juce::String& text)
{
    return rewrite (
        text,
        [] (std::string& out, std::string_view sequence)
        {
            if (! escapeControl (out, static_cast<unsigned char> (sequence[0]), "\\x"))
                out += sequence;
        },
        [] (std::string& out, unsigned char stray) { out += hexEscape ("\\x", stray); });
}

bool unplain (const std::string& text, juce::String& bytes)
{
    std::string out;
    out.reserve (text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            return false;
        const char kind = text[i];
        if (kind == '\\')
            out += '\\';
        else if (kind == 'n')
            out += '\n';
        else if (kind == 't')
            out += '\t';
        else if (kind == 'r')
            out += '\r';
        else if (kind == 'x' && i + 2 < text.size() &&
                 std::isxdigit (static_cast<unsigned char> (text[i + 1])) != 0 &&
                 std::isxdigit (static_cast<unsigned char> (text[i + 2])) != 0)
        {
            out += static_cast<char> (std::stoi (text.substr (i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            return false;
    }
    // As the command line reads its arguments: bytes that are not UTF-8 stay as they are.
    bytes = fromBytes (out);
    return true;
}

juce::String fromBytes (const char* data, size_t size)
{
    // From UTF-8 to UTF-8 the framework copies the bytes between the two pointers as they are.
    return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size));
}

bool parseWholeNumber (const juce::String& text, juce::int64 low, juce::int64 high,
                       juce::int64& value)
{
    const auto bytes = bytesOf (text);
    if (bytes.empty() || bytes.front() < '0' || bytes.front() > '9')
        return false;
    juce::int64 parsed = 0;
    const auto [end, error] = std::from_chars (bytes.data(), bytes.data() + bytes.size(), parsed);
    if (error != std::errc() || end != bytes.data() + bytes.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parseDecimal (const juce::String& text, double& value)
{
    const auto bytes = bytesOf (text);
    if (bytes.empty() || ! (bytes.front() == '.' || (bytes.front() >= '0' && bytes.front() <= '9')))
        return false;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars (bytes.data(), bytes.data() + bytes.size(), parsed,
                                               std::chars_format::fixed);
    if (error != std::errc() || end != bytes.data() + bytes.size())
        return false;
    value = parsed;
    return true;
}

} // namespace cv::vokra::text
