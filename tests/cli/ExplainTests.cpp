/*
 * Tests the explain module on a kit folder that has one file for each reason the Kick type takes
 * or refuses a file. SetUp writes those files from kCases, turning bad extensions and non-audio
 * into real files on disk. reports() stores the request in the fixture before calling
 * explainFolders, and verdictText, printJson and print later read that same request, so it has to
 * run first. The tests compare the verdict for slots 1-3 and for slot 4, the offer of loose names,
 * the keys and values of the JSON lines, and the totals in the printed summary.
 */
#include "TestSupport.h"
#include "vokra/Explain.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace
{

namespace explain = cv::vokra::explain;
using cv::vokra::tags::Matching;
using cv::vokra::tags::TagChoice;
using vokra_test::TempFolder;

// File lengths are seconds times this rate; for example, 0.5 s gives 22050 samples.
constexpr double kRate = 44100.0;

struct Expected
{
    const char* name;
    // A value of 0 makes SetUp write a text file under the audio name, which is how "Broken
    // Kick.wav" ends up unreadable.
    double seconds; // 0: not audio
    // Expected start of verdictText for index 0, the first three slots; fourthSlot is the start
    // for index 1.
    const char* firstSlots;
    const char* fourthSlot;
};

// One file for every reason a slot gives, under Kick.
const Expected kCases[] = {
    { "Kick.wav", 0.5, "takes it", "no: a kick or a snare" },
    { "808_Kick_Long.wav", 0.5, "takes it", "no: a melodic name" },
    { "Kick 6sec.wav", 6.0, "no: too long", "no: a kick or a snare" },
    { "Kick Loop.wav", 0.5, "no: a loop word or a tempo", "no: a loop word or a tempo" },
    { "Kick 120.wav", 0.5, "no: a loop word or a tempo", "no: a loop word or a tempo" },
    { "Piano C4.wav", 0.5, "no: the name does not say Kick", "no: a melodic name" },
    { "Clap 12sec.wav", 12.0, "no: the name does not say Kick", "no: too long" },
    { "Vorbis Clap.ogg", 0.5, "no: the name does not say Kick", "takes it" },
    { "bd1.wav", 0.5, "no: the name does not say Kick (with --match names it would)", "takes it" },
    { "Broken Kick.wav", 0.0, "no: unreadable", "no: unreadable" },
    { "Kick.wav.bak", 0.5, "no: the extension", "no: the extension" },
};

class Explain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& c : kCases)
        {
            const auto file = temp.file (juce::String ("kit/") + c.name);
            if (c.seconds > 0.0)
            {
                // The writer picks the format by extension: a misnamed file is written, then
                // renamed.
                const bool misnamed = ! file.hasFileExtension ("wav;ogg");
                // Only "Kick.wav.bak" fails this check; writeAudioFile has no format for ".bak",
                // so the audio goes to scratch.wav and is renamed afterwards.
                const auto written = misnamed ? temp.file ("scratch.wav") : file;
                ASSERT_TRUE (vokra_test::writeAudioFile (written, kRate,
                                                         juce::roundToInt (c.seconds * kRate)));
                // When the file is not misnamed, this passes without moving anything.
                ASSERT_TRUE (! misnamed || written.moveFileTo (file));
            }
            else
            {
                file.getParentDirectory().createDirectory();
                ASSERT_TRUE (file.replaceWithText ("not audio"));
            }
        }
        // A non-audio extension in the same folder; the size checks below require that it produce
        // no report.
        temp.file ("kit/readme.txt").replaceWithText ("no audio, never listed");
        // Without registered formats, explainFolders could not read the WAV and Ogg files at all.
        formats.registerBasicFormats();
    }

    std::vector<explain::FileReport> reports (Matching matching)
    {
        // The folder, the Kick tag and the matching level are kept in the member, so later
        // printing and verdict calls see the same choice.
        request = { { temp.file ("kit") }, TagChoice::kick, matching };
        return explain::explainFolders (request, formats);
    }

    // The JSON line of each file, by file name.
    std::map<juce::String, juce::var> jsonLines (Matching matching)
    {
        std::ostringstream out;
        explain::printJson (request, reports (matching), out);
        std::map<juce::String, juce::var> lines;
        // Skips the empty string left after the last newline, so the map holds one entry per
        // printed file.
        for (const auto& line : juce::StringArray::fromLines (out.str()))
            if (line.isNotEmpty())
            {
                const auto parsed = juce::JSON::parse (line);
                lines[juce::File (parsed["path"].toString()).getFileName()] = parsed;
            }
        return lines;
    }

    TempFolder temp;
    juce::AudioFormatManager formats;
    explain::Request request;
};

TEST_F (Explain, EveryFileGetsTheReasonOfTheRuleThatRefusesIt)
{
    const auto all = reports (Matching::words);
    // Eleven reports: one per case, with readme.txt left out.
    ASSERT_EQ (all.size(), std::size (kCases));

    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto found = std::find_if (all.begin(), all.end(),
                                         [&c] (const auto& report)
                                         { return report.file.getFileName() == c.name; });
        ASSERT_NE (found, all.end());
        EXPECT_TRUE (explain::verdictText (*found, 0, request).startsWith (c.firstSlots))
            << explain::verdictText (*found, 0, request);
        EXPECT_TRUE (explain::verdictText (*found, 1, request).startsWith (c.fourthSlot))
            << explain::verdictText (*found, 1, request);
    }
}

TEST_F (Explain, LooseNamesAreOfferedWhereTheyWouldMatchAndThenTaken)
{
    const auto strict = reports (Matching::words);
    const auto bd1 =
        std::find_if (strict.begin(), strict.end(),
                      [] (const auto& report) { return report.file.getFileName() == "bd1.wav"; });
    ASSERT_NE (bd1, strict.end());
    // Under word matching, "bd1" earns no type, but Kick is offered in moreTypes as the type it
    // would get with looser matching.
    EXPECT_TRUE (bd1->types.isEmpty());
    EXPECT_EQ (bd1->moreTypes, juce::StringArray ("Kick"));

    const auto loose = reports (Matching::names);
    for (const auto& report : loose)
    {
        // Under name matching, nothing is left to offer for any file, and bd1 is now taken by the
        // first slots (index 0).
        EXPECT_TRUE (report.moreTypes.isEmpty());
        if (report.file.getFileName() == "bd1.wav")
        {
            EXPECT_EQ (report.types, juce::StringArray ("Kick"));
            EXPECT_TRUE (report.takenBy (0));
        }
    }
}

TEST_F (Explain, JsonSaysForEachFileWhatEachTypeMakesOfIt)
{
    const auto words = jsonLines (Matching::words);
    // Every line, including the one for the unreadable file, has to carry all nine keys.
    ASSERT_EQ (words.size(), std::size (kCases));
    for (const auto& [name, line] : words)
        for (const auto* key : { "path", "seconds", "audible_seconds", "types", "how", "sound",
                                 "refused", "slots_1_3", "slot_4" })
            EXPECT_TRUE (line.hasProperty (key)) << name << " has no " << key;

    const auto kick = words.at ("Kick.wav");
    EXPECT_EQ (juce::JSON::toString (kick["types"], true), "[\"Kick\"]");
    EXPECT_EQ (kick["how"]["Kick"].toString(), "word");
    EXPECT_EQ (kick["refused"]["Snare"].toString(), "the name does not say Snare");
    EXPECT_NEAR (static_cast<double> (kick["seconds"]), 0.5, 1.0e-3);

    // A short name is read from the names level on, and says how.
    EXPECT_EQ (words.at ("bd1.wav")["types"].size(), 0);
    const auto names = jsonLines (Matching::names);
    EXPECT_EQ (names.at ("bd1.wav")["how"]["Kick"].toString(), "name");
    // The verdict names how the match was made when it came from a name form rather than a word.
    EXPECT_EQ (names.at ("bd1.wav")["slots_1_3"].toString(), "takes it (by a name form)");
    // A file no slot plays is refused by every type, for that reason.
    EXPECT_TRUE (
        names.at ("Broken Kick.wav")["refused"]["Kick"].toString().startsWith ("unreadable"));
}

TEST_F (Explain, CountsAgreeWithTheFiles)
{
    const auto all = reports (Matching::words);
    std::ostringstream out;
    explain::print (request, all, out);
    const auto text = juce::String (out.str());

    for (const auto& c : kCases)
        EXPECT_TRUE (text.contains (c.name)) << c.name;
    EXPECT_FALSE (text.contains ("readme"));

    // The expected totals come from the table: two files take the first slots (Kick.wav and
    // 808_Kick_Long.wav) and two take slot 4 (Vorbis Clap.ogg and bd1.wav), so the text must
    // contain "slots 1-3 2, slot 4 2".
    int firstSlots = 0, fourthSlot = 0, kicks = 0;
    for (const auto& c : kCases)
    {
        firstSlots += juce::String (c.firstSlots) == "takes it" ? 1 : 0;
        fourthSlot += juce::String (c.fourthSlot) == "takes it" ? 1 : 0;
    }
    for (const auto& report : all)
        kicks += report.offered && report.types.contains ("Kick") ? 1 : 0;
    EXPECT_TRUE (text.contains ("slots 1-3 " + juce::String (firstSlots) + ", slot 4 " +
                                juce::String (fourthSlot)))
        << text;
    EXPECT_TRUE (text.contains ("Kick " + juce::String (kicks))) << text;
}

} // namespace
