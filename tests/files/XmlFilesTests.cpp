/*
 * Tests the plain XML reader. parsePlainXml must accept the state the processor writes and a small
 * element using both quote styles and an entity, and refuse every other XML construct.
 * parseXmlFile must accept exactly one leading byte-order mark. States found by fuzzing must be
 * turned away by setStateInformation without changing the session.
 */
#include "files/XmlFiles.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // The length passed is in UTF-8 bytes, not characters, so text with multi-byte characters is
    // passed whole.
    return parsePlainXml (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
}

TEST (PlainXml, AcceptsWhatWeWriteAndRefusesTheRest)
{
    VokraProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Drops the first eight bytes and the last byte of the saved state and reads what lies between
    // as UTF-8 text.
    const auto written = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8,
                                                 static_cast<int> (state.getSize()) - 9);
    ASSERT_NE (parse (written), nullptr);
    EXPECT_NE (parse ("<a x=\"1 &amp; 2\" y='3'><b/></a>"), nullptr);

    // The refused texts cover text content, comments, CDATA, processing instructions, a doctype,
    // crossed tags, two roots, an unquoted value, a raw < in a value, and texts that end early.
    for (const char* text :
         { "", "plain text", "<a>text</a>", "<a><!-- c --></a>", "<a><![CDATA[x]]></a>",
           "<a><?pi x?></a>", "<!DOCTYPE a><a/>", "<a><b></a></b>", "<a/><b/>", "<a x=1/>",
           "<a x=\"<\"/>", "<a", "<a x=\"1/>", "</a>" })
        EXPECT_EQ (parse (text), nullptr) << text;
}

TEST (PlainXml, AFileMayStartWithAByteOrderMark)
{
    vokra_test::TempFolder temp;
    const auto file = temp.file ("marked.xml");
    const char text[] = "\xef\xbb\xbf<a x=\"1\"/>";
    ASSERT_TRUE (file.replaceWithData (text, sizeof (text) - 1));
    const auto xml = parseXmlFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("x"), 1);

    // A mark cut short, a mark with nothing after it, and two marks in a row are each refused.
    for (const char* marked : { "\xef\xbb", "\xef\xbb\xbf", "\xef\xbb\xbf\xef\xbb\xbf<a/>" })
    {
        ASSERT_TRUE (file.replaceWithData (marked, std::strlen (marked)));
        EXPECT_EQ (parseXmlFile (file), nullptr) << marked;
    }
}

// Inputs found by fuzzing the state restore: one made the framework's reader run past the end
// of its text, the other loop forever. Both must simply be refused.
TEST (PlainXml, FuzzedStatesAreRefusedQuickly)
{
    VokraProcessor processor;
    // The custom tag set beforehand is the witness: after both blobs it must still read "kept", so
    // neither restore changed the session.
    processor.session().setCustomTag ("kept");
    for (const char* base64 : { "VkMyISAAAAA8Vm9TdGF1Y3ROCiB0c2VvbVRhZz0iaB4+PFP/bwA=",
                                "VkMyISA+PD48Pzw/PjxacmFtaXBhPjw/Vic+PD9WJz4hID5WPCA+Vjw/"
                                "PjgMAAAAAAAAPFpyYW1pcGE+PD9WJz48P1YnPiEgPlY8Pz48"
                                "WnJhbWVwjTo2JgCtLwEAPjAvVi+qcjo2JgCtLwEAPjAvVi+qcjw8NAA=" })
    {
        juce::MemoryOutputStream blob;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (blob, base64));
        // Each decoded blob is passed to setStateInformation unchanged; the call only has to
        // return.
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getDataSize()));
    }
    EXPECT_EQ (processor.session().customTag(), "kept");
}

} // namespace
} // namespace cv::vokra
