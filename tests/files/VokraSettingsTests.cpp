/*
 * Tests VokraSettings against its settings file. It covers the defaults with no file, a save that
 * writes its attributes in a fixed order and reads back, and a load that takes each valid
 * attribute and keeps defaults for the rest. It also covers a copy marked not persistent that
 * never writes, and a folder standing where the file should be. The fixture writes raw text or
 * bytes into the file and reads them back through a newly loaded object, so every check goes
 * through save or load.
 */
#include "files/VokraSettings.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

// Each test starts without a settings file; HOME is already a private temporary folder.
class Settings : public ::testing::Test
{
protected:
    // Deleting in both SetUp and TearDown stops a file left by a failed case or an earlier run
    // from reaching the next case; any default-constructed VokraSettings is enough to find the
    // path.
    void SetUp() override { VokraSettings().settingsFile().deleteFile(); }
    void TearDown() override { VokraSettings().settingsFile().deleteFile(); }

    // Replaces the whole file with the given text; the load that follows sees exactly this text
    // and nothing else.
    static void writeSettingsText (const juce::String& text)
    {
        ASSERT_TRUE (VokraSettings().settingsFile().replaceWithText (text));
    }

    // A new object is loaded each time, so a check sees only what came from the file and never
    // values held in memory by an earlier object.
    static VokraSettings loaded()
    {
        VokraSettings settings;
        settings.load();
        return settings;
    }
};

TEST_F (Settings, DefaultsWithoutAFile)
{
    const auto settings = loaded();
    EXPECT_EQ (settings.accent, 0xffebebebu);
    EXPECT_TRUE (settings.exportFolder.isEmpty());
    EXPECT_EQ (settings.format, 0);
    EXPECT_EQ (settings.bitDepth, 0);
    EXPECT_EQ (settings.rate, 0);
    EXPECT_EQ (settings.matching, cv::vokra::tags::Matching::words);
    // With format, bitDepth and rate all 0 the summary reads WAV, 24-BIT and 44.1 KHZ; each
    // separator is U+00B7 written as its UTF-8 bytes.
    EXPECT_EQ (settings.exportSummary(),
               juce::String::fromUTF8 ("WAV \xc2\xb7 24-BIT \xc2\xb7 44.1 KHZ"));

    // The line says what is written: only WAV holds 32-bit float.
    for (const auto& [format, expected] :
         { std::pair { 0, "WAV \xc2\xb7 32-BIT FLOAT" }, std::pair { 1, "AIFF \xc2\xb7 24-BIT" },
           std::pair { 2, "FLAC \xc2\xb7 24-BIT" } })
    {
        VokraSettings floatChoice;
        // Bit depth 1 is set with each format. Only the start of the summary is compared, so the
        // rate part is left out, and the full summary is printed on failure.
        floatChoice.setExportChoice ({ {}, format, 1, 0 });
        EXPECT_TRUE (floatChoice.exportSummary().startsWith (juce::String::fromUTF8 (expected)))
            << floatChoice.exportSummary();
    }
    // Only the tail of the path is fixed; the folder above it is left to the class.
    EXPECT_TRUE (settings.settingsFile().getFullPathName().endsWith ("Corvane/Vokra/settings.xml"));
}

TEST_F (Settings, SaveWritesTheDocumentInAFixedOrderAndReadsBack)
{
    VokraSettings settings;
    settings.exportFolder = "/home/someone/Exports";
    settings.format = 1;
    settings.rate = 2;
    settings.matching = cv::vokra::tags::Matching::sound;
    settings.save();
    const auto first = settings.settingsFile().loadFileAsString();
    // Saving twice and comparing the text shows that the output depends only on the values, not on
    // the file that was there before.
    settings.save();
    EXPECT_EQ (settings.settingsFile().loadFileAsString(), first);
    // The declaration ends in CR LF, and the comparison is byte exact, so the line ending is part
    // of what is checked.
    EXPECT_TRUE (first.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (first);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VokraSettings");
    // zoom is never set in this test but is still written, so a save carries all seven attributes
    // in this order.
    const juce::StringArray order { "accent", "exportFolder", "format",  "bitDepth",
                                    "rate",   "zoom",         "matching" };
    ASSERT_EQ (xml->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    const auto back = loaded();
    // Accent and bitDepth were left alone and come back as their defaults.
    EXPECT_EQ (back.accent, 0xffebebebu);
    EXPECT_EQ (back.exportFolder, "/home/someone/Exports");
    EXPECT_EQ (back.format, 1);
    EXPECT_EQ (back.bitDepth, 0);
    EXPECT_EQ (back.rate, 2);
    EXPECT_EQ (back.matching, cv::vokra::tags::Matching::sound);
}

TEST_F (Settings, LoadTakesWhatItFindsAndKeepsDefaultsForTheRest)
{
    struct Case
    {
        const char* text;
        uint32_t accent;
        int format, bitDepth, rate;
        // Files written before the choice existed mean whole words, or any name form where they
        // asked for loose names.
        cv::vokra::tags::Matching matching = cv::vokra::tags::Matching::words;
    };
    // A root tag other than VokraSettings still gives its attributes. The accent "purple" reads as
    // 0, while nan, inf, -inf, 1e30 and 4294967296 keep the default. "-1" gives 0xffffffff, and
    // 4278190335 is 0xff0000ff. A bad format "abc" falls back to 0, yet bitDepth 7 is kept.
    const Case cases[] {
        { "<Other format=\"2\"/>", 0xffebebeb, 2, 0, 0 },
        { "<VokraSettings rate=\"1\"/>", 0xffebebeb, 0, 0, 1 },
        { "<VokraSettings accent=\"purple\"/>", 0, 0, 0, 0 },
        { "<VokraSettings accent=\"4278190335\" format=\"abc\" bitDepth=\"7\"/>", 0xff0000ff, 0, 7,
          0 },
        { "<VokraSettings looseNames=\"1\"/>", 0xffebebeb, 0, 0, 0,
          cv::vokra::tags::Matching::names },
        { "<VokraSettings matching=\"sound\"/>", 0xffebebeb, 0, 0, 0,
          cv::vokra::tags::Matching::sound },
        { "<VokraSettings matching=\"names\" looseNames=\"0\"/>", 0xffebebeb, 0, 0, 0,
          cv::vokra::tags::Matching::names },
        { "<VokraSettings matching=\"words\" looseNames=\"1\"/>", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings matching=\"Sound\"/>", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings matching=\"2\"/>", 0xffebebeb, 0, 0, 0 },
        { "", 0xffebebeb, 0, 0, 0 },
        { "not xml at all", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings accent=\"-1\"/>", 0xffffffff, 0, 0, 0 },
        { "<VokraSettings accent=\"nan\" format=\"1\"/>", 0xffebebeb, 1, 0, 0 },
        { "<VokraSettings accent=\"inf\"/>", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings accent=\"-inf\"/>", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings accent=\"1e30\"/>", 0xffebebeb, 0, 0, 0 },
        { "<VokraSettings accent=\"4294967296\"/>", 0xffebebeb, 0, 0, 0 },
    };
    // Each case overwrites the same file. For matching, a looseNames flag gives names only when no
    // matching attribute is present, and matching values are case sensitive, so "Sound" and "2"
    // both give words.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        writeSettingsText (c.text);
        const auto settings = loaded();
        EXPECT_EQ (settings.accent, c.accent);
        EXPECT_EQ (settings.format, c.format);
        EXPECT_EQ (settings.bitDepth, c.bitDepth);
        EXPECT_EQ (settings.rate, c.rate);
        EXPECT_EQ (settings.matching, c.matching);
    }

    // A byte-order mark in front is accepted.
    const char marked[] = "\xef\xbb\xbf<VokraSettings rate=\"2\"/>";
    // sizeof minus one leaves out the terminating null, so the file holds only the mark and the
    // element.
    ASSERT_TRUE (VokraSettings().settingsFile().replaceWithData (marked, sizeof (marked) - 1));
    EXPECT_EQ (loaded().rate, 2);

    // Bytes that are not UTF-8 are refused whole rather than read past their end.
    ASSERT_TRUE (
        VokraSettings().settingsFile().replaceWithData ("<VokraSettings format=\"\xff\xfe", 24));
    // The first 24 bytes end with the 0xff right after the opening quote, so the value is neither
    // valid UTF-8 nor closed; format keeps its default 0.
    EXPECT_EQ (loaded().format, 0);

    VokraSettings unknownDepth;
    unknownDepth.bitDepth = 7;
    // Bit depth 7 matches no known depth, so its part of the summary is empty and the two
    // separators sit two spaces apart.
    EXPECT_EQ (unknownDepth.exportSummary(),
               juce::String::fromUTF8 ("WAV \xc2\xb7  \xc2\xb7 44.1 KHZ"));
}

TEST_F (Settings, AReadOnlyCopyNeverWritesTheFile)
{
    writeSettingsText ("<VokraSettings format=\"2\"/>");
    const auto before = VokraSettings().settingsFile().loadFileAsString();
    auto settings = loaded();
    // With persistent false, save leaves the file alone, so its bytes match the earlier read even
    // though every export field changed.
    settings.persistent = false;
    settings.setExportChoice ({ "/elsewhere", 1, 1, 1 });
    settings.save();
    EXPECT_EQ (VokraSettings().settingsFile().loadFileAsString(), before);
}

TEST_F (Settings, AFolderInPlaceOfTheFileLeavesTheDefaults)
{
    const auto file = VokraSettings().settingsFile();
    // Creating a child under the settings path turns settings.xml into a folder, so load finds no
    // file to read and save cannot replace it.
    ASSERT_TRUE (file.getChildFile ("keep").create());
    const auto settings = loaded();
    EXPECT_EQ (settings.accent, 0xffebebebu);
    settings.save(); // must not throw or crash; the write simply fails
    EXPECT_TRUE (file.isDirectory());
    // The folder has a child, so it is removed here recursively rather than left to TearDown's
    // deleteFile.
    file.deleteRecursively();
}

} // namespace
} // namespace cv::vokra
