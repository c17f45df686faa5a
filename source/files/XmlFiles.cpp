/*
 * Checks that bytes are the narrow XML this product writes before handing them to the framework's
 * parser, and reads such files from disk. parseXmlFile reads a size-bounded regular file and drops
 * a UTF-8 byte-order mark. parsePlainXml then checks UTF-8 validity, walks the text with a Cursor
 * in isPlainXml, and only then calls juce::parseXML. isPlainXml keeps a stack of open element
 * names to match closing tags and bound the depth. Every scanning step stops at the string's
 * terminating 0.
 */
#include "files/XmlFiles.h"

#include "files/SafeFiles.h"

#include <vector>

namespace cv::vokra
{
namespace
{
// A cursor over UTF-8 text that reads 0 at its end.
struct Cursor
{
    // Points into a juce::String's null-terminated text, so the terminator is the end marker every
    // helper checks.
    juce::CharPointer_UTF8 p;

    juce::juce_wchar peek (int ahead = 0) const { return p[ahead]; }
    void skip (int count = 1) { p += count; }
    void skipSpace()
    {
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }
    bool skipPast (const char* text)
    {
        // indexOf gives -1 when the text is absent, and then the cursor stays where it was.
        const int found = p.indexOf (juce::CharPointer_ASCII (text));
        if (found < 0)
            return false;
        // In "<?xml version='1.0'?><a/>", the cursor lands on "<a/>".
        p += found + static_cast<int> (std::strlen (text));
        return true;
    }
};

bool isNameCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

juce::String readName (Cursor& in)
{
    const auto start = in.p;
    // Stops at the first non-name character, which includes the terminator. An empty result means
    // no name was there.
    while (isNameCharacter (in.peek()))
        in.skip();
    return juce::String (start, in.p);
}

bool readAttributeValue (Cursor& in)
{
    // The opening quote is remembered so that a value like "it's" ends only at the matching quote.
    const auto quote = in.peek();
    if (quote != '"' && quote != '\'')
        return false;
    in.skip();
    for (auto c = in.peek(); c != quote; c = in.peek())
    {
        // A 0 means the value never closed. An unescaped '<' is not allowed inside an attribute
        // value.
        if (c == 0 || c == '<')
            return false;
        in.skip();
    }
    in.skip();
    return true;
}

// Reads the attributes and the end of an opening tag; true with selfClosing set on success.
bool readTagRest (Cursor& in, bool& selfClosing)
{
    for (;;)
    {
        in.skipSpace();
        // '/' is tested before peek(1), so the character after the terminator is never read.
        if (in.peek() == '/' && in.peek (1) == '>')
        {
            in.skip (2);
            selfClosing = true;
            return true;
        }
        if (in.peek() == '>')
        {
            in.skip();
            selfClosing = false;
            return true;
        }
        if (readName (in).isEmpty())
            return false;
        in.skipSpace();
        if (in.peek() != '=')
            return false;
        in.skip();
        in.skipSpace();
        if (! readAttributeValue (in))
            return false;
    }
}

bool isPlainXml (juce::CharPointer_UTF8 text)
{
    Cursor in { text };
    in.skipSpace();
    // The declaration is optional. Its contents are skipped unchecked up to "?>", and an unclosed
    // declaration is refused.
    if (in.p.compareUpTo (juce::CharPointer_ASCII ("<?xml"), 5) == 0 && ! in.skipPast ("?>"))
        return false;

    std::vector<juce::String> open;
    bool sawRoot = false;
    for (;;)
    {
        in.skipSpace();
        // Empty text, or text ending with an element still open, is refused.
        if (in.peek() == 0)
            return sawRoot && open.empty();
        // Any non-space text between tags is refused. Comments, CDATA, doctypes and processing
        // instructions start with '!' or '?', which readName rejects.
        if (in.peek() != '<')
            return false;
        in.skip();

        if (in.peek() == '/')
        {
            in.skip();
            // The closing name must match the innermost open element, so "<a><b></a>" fails.
            if (open.empty() || readName (in) != open.back())
                return false;
            open.pop_back();
            in.skipSpace();
            if (in.peek() != '>')
                return false;
            in.skip();
            continue;
        }

        // A second top-level element after the root has closed is refused.
        if (sawRoot && open.empty())
            return false; // one tree only
        const auto name = readName (in);
        bool selfClosing = false;
        if (name.isEmpty() || ! readTagRest (in, selfClosing))
            return false;
        sawRoot = true;
        if (! selfClosing)
            open.push_back (name);
        // Self-closing tags never count toward the depth; the 101st unclosed level is refused.
        if (static_cast<int> (open.size()) > kMaxXmlDepth)
            return false;
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> parsePlainXml (const char* utf8, int numBytes)
{
    // Refusing invalid UTF-8 here keeps the framework's reader from running past the end of the
    // text.
    if (utf8 == nullptr || numBytes <= 0 ||
        ! juce::CharPointer_UTF8::isValidString (utf8, numBytes))
        return nullptr;
    const auto text = juce::String::fromUTF8 (utf8, numBytes);
    if (! isPlainXml (text.getCharPointer()))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String* whyRefused)
{
    const auto refuse = [whyRefused] (const juce::String& why)
    {
        if (whyRefused != nullptr)
            *whyRefused = why;
        return nullptr;
    };

    juce::MemoryBlock bytes;
    // The read's own error message becomes the reason.
    if (const auto read = safefiles::readRegularFile (file, kMaxXmlFileBytes, bytes); read.failed())
        return refuse (read.getErrorMessage());

    // Editors on some systems save UTF-8 with a byte-order mark in front; it is no part of the XML.
    auto* text = static_cast<const char*> (bytes.getData());
    // The size fits in an int because the read was limited to 4 MiB.
    auto size = static_cast<int> (bytes.getSize());
    // The check on size keeps isByteOrderMark from looking at bytes beyond a file shorter than
    // three bytes.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }
    if (auto xml = parsePlainXml (text, size))
        return xml;
    // Invalid UTF-8, a wrong structure and excess depth all give this one reason.
    return refuse ("not XML as this product writes it, or nested deeper than " +
                   juce::String (kMaxXmlDepth) + " levels");
}

} // namespace cv::vokra
