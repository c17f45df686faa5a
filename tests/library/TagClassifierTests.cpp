/*
 * Checks the name-based tag classifier: how a file name is reduced to a stem, how keywords are
 * found only at word boundaries in any script, and how names are judged loops or tonal sounds. It
 * also checks how fileMatchesTag picks one winning drum category while effect, 808 and instrument
 * tags can match alongside it. Most tests are tables of inputs and expected answers, and each
 * failure prints the input. Matching levels (words, names, sound) change how a name is cut into
 * words. The last test checks that the answers are the same under every installed UTF-8 locale.
 */
#include "library/TagClassifier.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace
{

using cv::vokra::tags::TagChoice;
namespace tags = cv::vokra::tags;

// The case tables hold UTF-8 byte literals, so they are decoded explicitly rather than handed to
// juce::String as plain char text.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Label for failure messages. Values outside the table, such as static_cast<TagChoice> (13), print
// as "tag 13" instead of reading past the label array.
juce::String describe (TagChoice tag)
{
    const auto index = static_cast<int> (tag);
    return juce::isPositiveAndBelow (index, tags::kNumTagChoices)
               ? juce::String (tags::kTagChoiceLabels[static_cast<size_t> (index)])
               : "tag " + juce::String (index);
}

// Only text after the final dot is dropped, so "Kick.wav.bak" keeps "kick.wav" and a trailing dot
// disappears. A name whose only dot is its first character stays whole.
TEST (TagClassifier, NameStemLowersAndDropsTheLastExtension)
{
    const struct
    {
        const char* name;
        const char* stem;
    } cases[] = {
        { "Kick.wav", "kick" },
        { "KICK 01.WAV", "kick 01" },
        { "Kick", "kick" },
        { ".hidden", ".hidden" },
        { ".hidden.wav", ".hidden" },
        { "Kick.wav.bak", "kick.wav" },
        { "Kick.", "kick" },
        { "", "" },
        { "Ärger Kick.wav", "Ärger kick" }, // only A-Z are lowered, in every locale
    };

    for (const auto& c : cases)
        EXPECT_EQ (tags::nameStem (utf8 (c.name)), utf8 (c.stem)) << c.name;
}

// A keyword counts only where the characters just before and after it are not word characters.
// Underscore, hyphen, dot, brackets and symbols all end a word here, and matching is case-exact.
TEST (TagClassifier, BoundaryNeedsNoWordCharacterOnEitherSide)
{
    const struct
    {
        const char* text;
        const char* word;
        bool expected;
    } cases[] = {
        { "kick_01", "kick", true },
        { "kick01", "kick", false },
        { "kickdrum", "kick", false },
        { "hi hat", "hi hat", true },
        { "hi hat", "hat", true },
        { "bottom", "tom", false },
        { "bottom tom", "tom", true }, // a later occurrence may stand at a boundary
        { "chat", "hat", false },
        { "[kick]", "kick", true },
        { "kick-kick.kick", "kick", true },
        { "Kick", "kick", false }, // exact case
        { "ba a a", "a a", true }, // overlapping occurrences are all tried
        { "", "kick", false },
        { "kick", "", false },
        { "äkick", "kick", false },
        { "kické", "kick", false },
        { "kick\xcc\x81", "kick", false }, // decomposed accent belongs to the last letter
        { "鼓kick", "kick", false },
        { "鼓 kick", "kick", true },
        { "kickкик", "kick", false },
        { "kick٣", "kick", false }, // Arabic-Indic digit
        { "🥁kick🥁", "kick", true },
        { "❤️kick", "kick", true },   // the variation selector is not a letter
        { "kick\xc2\xa0", "kick", true }, // no-break space
    };

    for (const auto& c : cases)
        EXPECT_EQ (tags::containsAtBoundary (utf8 (c.text), utf8 (c.word)), c.expected)
            << c.text << " / " << c.word;
}

// Code points above 0xFFFF appear on both sides of the table, so the check must work on whole code
// points, not on 16-bit units.
TEST (TagClassifier, WordCharactersAreLettersMarksAndDigitsOfAnyScript)
{
    const struct
    {
        juce::juce_wchar character;
        bool expected;
    } cases[] = {
        { 'a', true },     { 'Z', true },     { '7', true },      { '_', false },
        { ' ', false },    { '-', false },    { '.', false },     { '(', false },
        { 0x00c4, true },  { 0x00df, true },  { 0x0416, true },   { 0x05d0, true },
        { 0x0627, true },  { 0x0663, true },  { 0x0915, true },   { 0x093f, true },
        { 0x0301, true },  { 0x4e2d, true },  { 0x3042, true },   { 0xac00, true },
        { 0x20000, true }, { 0x1d7ce, true }, { 0x00a0, false },  { 0x00b7, false },
        { 0x2014, false }, { 0x20ac, false }, { 0x3000, false },  { 0x2764, false },
        { 0xfe0f, false }, { 0x200d, false }, { 0x1f941, false }, { 0x10ffff, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tags::isWordCharacter (c.character), c.expected)
            << "U+" << juce::String::toHexString (static_cast<int> (c.character));
}

// A number from 60 to 200 reads as a tempo (59 and 201 do not), even with leading zeros or right
// after letters, as in "snare128". An "s" directly after the digits, with no word character after
// it, marks a decade instead. So "90s" and "90s_2" are not tempos, while "90sx", "90s1" and "90 s"
// are. An overlong digit run must not wrap into the tempo range. Whole keywords such as "loop" or
// "break" count only as separate words, so "Breakbeat" and "Loops" do not.
TEST (TagClassifier, LoopKeywordsAndTemposMarkNonSingleHits)
{
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {
        { "Kick 120 BPM Loop.wav", true },
        { "TR808 Kick.wav", false },
        { "Clap 90s.wav", false },
        { "Clap 90S.wav", false },
        { "Clap 90 s.wav", true },
        { "Clap 90sx.wav", true },
        { "Clap 90s1.wav", true },
        { "Clap 90sä.wav", true },
        { "Clap 90s_2.wav", false },
        { "Snare 128.wav", true },
        { "Snare 250.wav", false },
        { "Snare 45.wav", false },
        { "Snare 59.wav", false },
        { "Snare 60.wav", true },
        { "Snare 200.wav", true },
        { "Snare 201.wav", false },
        { "snare128.wav", true },
        { "Snare 0120.wav", true },
        { "Snare 99999999999999999999999.wav", false },
        { "v1.20 Snare.wav", false },
        { "Kick 90s Kick 100.wav", true },
        { "Drum Break.wav", true },
        { "Breakbeat.wav", false },
        { "Kick Loops.wav", false },
        { "Hat_seq.wav", true },
        { "Sequencer Hat.wav", false },
        { "Bassline C.wav", true },
        { "Kick.120", false }, // the extension is not part of the name
        { "Kick 120", true },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tags::looksLikeNonSingleHit (utf8 (c.name)), c.expected) << c.name;
}

// "808" counts only as a separate word, so "TR808" is not tonal. Likewise "Keys" counts and
// "Keyboard" does not.
TEST (TagClassifier, MelodicOrTonalNamesInstrumentsBassesAnd808s)
{
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {
        { "Synth Bass C.wav", true },
        { "Piano C.wav", true },
        { "EP Chord.wav", true },
        { "Bass.wav", true },
        { "808 Kick.wav", true },
        { "Sub Drop.wav", true },
        { "TR808 Kick.wav", false },
        { "Keyboard.wav", false },
        { "Kick.wav", false },
        { "Keys.wav", true },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tags::isMelodicOrTonal (utf8 (c.name)), c.expected) << c.name;
}

// Across the drum categories exactly one tag matches: the one whose keyword found in the name is
// longest. For example, in "snare_kick" snare (5 letters) beats kick (4).
TEST (TagClassifier, LongestKeywordWins)
{
    const struct
    {
        const char* name;
        TagChoice winner;
    } cases[] = {
        { "snare_kick.wav", TagChoice::snare },
        { "bass drum boom.wav", TagChoice::kick },
        { "open hat crash.wav", TagChoice::hat },
        { "perc shaker.wav", TagChoice::shakerTambourine },
        { "Snare Drum Kick.wav", TagChoice::snare },
        { "Ride Cymbal Hat.wav", TagChoice::cymbalRide },
        { "Floortom Snare.wav", TagChoice::tom },
        { "TR808 Kick.wav", TagChoice::kick },
        { "808 Kick.wav", TagChoice::kick },
        { "Shaker.wav", TagChoice::shakerTambourine },
    };

    // Every drum category is tried for each name, so the test also proves that no other category
    // matches.
    for (const auto& c : cases)
        for (const auto tag : tags::kDrumCats)
            EXPECT_EQ (tags::fileMatchesTag (utf8 (c.name), tag, {}), tag == c.winner)
                << c.name << " / " << describe (tag);
}

// When the winning keywords are equally long, the one found later in the name wins. In
// "kick_clap_layer" kick and clap both have 4 letters, and clap comes second.
TEST (TagClassifier, EquallyLongKeywordsLatestOccurrenceWins)
{
    const struct
    {
        const char* name;
        TagChoice winner;
    } cases[] = {
        { "kick_clap_layer.wav", TagChoice::clap }, { "clap_kick_layer.wav", TagChoice::kick },
        { "Tom Hat.wav", TagChoice::hat },          { "Hat Tom.wav", TagChoice::tom },
        { "Kick Clap Kick.wav", TagChoice::kick }, // the last occurrence of each counts
    };

    for (const auto& c : cases)
        for (const auto tag : tags::kDrumCats)
            EXPECT_EQ (tags::fileMatchesTag (utf8 (c.name), tag, {}), tag == c.winner)
                << c.name << " / " << describe (tag);
}

// Custom text "kick" is passed in every case; CustomTextTakesNoPart shows it changes nothing.
// Custom itself matches any name, even an empty one.
TEST (TagClassifier, MatchesTagsByName)
{
    const struct
    {
        const char* name;
        TagChoice tag;
        bool expected;
    } cases[] = {
        // Short codes stand alone only.
        { "BD 01.wav", TagChoice::kick, true },
        { "SD_02.wav", TagChoice::snare, true },
        { "sn.wav", TagChoice::snare, true },
        { "HH closed.wav", TagChoice::hat, true },
        { "OH 3.wav", TagChoice::hat, true },
        { "CP-1.wav", TagChoice::clap, true },
        { "ch1.wav", TagChoice::hat, false },
        { "Abdomen.wav", TagChoice::kick, false },
        { "CPU Noise.wav", TagChoice::clap, false },
        { "CPU Noise.wav", TagChoice::fx, true },
        // Keywords inside longer words.
        { "Bottom Kick.wav", TagChoice::tom, false },
        { "Bottom Kick.wav", TagChoice::kick, true },
        { "Chat.wav", TagChoice::hat, false },
        { "Chat Hat.wav", TagChoice::hat, true },
        // Names without an extension and hidden names.
        { "Kick", TagChoice::kick, true },
        { ".kick", TagChoice::kick, true },
        { ".hidden", TagChoice::hat, false },
        { ".hidden", TagChoice::kick, false },
        // Effects, 808s and instruments stand outside the best match.
        { "Kick FX.wav", TagChoice::fx, true },
        { "Kick FX.wav", TagChoice::kick, true },
        { "Riser.wav", TagChoice::fx, true },
        { "808 Kick.wav", TagChoice::eightOhEight, false },
        { "TR808 Kick.wav", TagChoice::eightOhEight, false },
        { "808 Sub.wav", TagChoice::eightOhEight, true },
        { "Sub Bass.wav", TagChoice::eightOhEight, true },
        { "Sub Bass.wav", TagChoice::instrumentBass, true },
        { "808 Riser.wav", TagChoice::eightOhEight, false },
        { "Synth Bass C.wav", TagChoice::instrumentBass, true },
        { "Synth Bass C.wav", TagChoice::instrument, false },
        { "Piano C.wav", TagChoice::instrument, true },
        { "Piano C.wav", TagChoice::instrumentBass, false },
        { "Shaker.wav", TagChoice::perc, false },
        { "Shaker.wav", TagChoice::fx, false },
        { "Shaker.wav", TagChoice::instrument, false },
        { "Kick.wav", TagChoice::custom, true },
        { "", TagChoice::custom, true },
        { "", TagChoice::kick, false },
        // Any script, any neighbour.
        { "Kick_Ä1.wav", TagChoice::kick, true },
        { "Äkick.wav", TagChoice::kick, false },
        { "Шейкер kick.wav", TagChoice::kick, true },
        { "キック kick 🥁.wav", TagChoice::kick, true },
        { "🥁kick🥁.wav", TagChoice::kick, true },
        { "鼓kick.wav", TagChoice::kick, false },
        // Values outside the thirteen tags.
        { "Kick.wav", static_cast<TagChoice> (13), false },
        { "Kick.wav", static_cast<TagChoice> (-1), false },
    };

    // Each case checks a single tag, so a true here does not exclude other tags matching the same
    // name, as "Kick FX.wav" shows.
    for (const auto& c : cases)
        EXPECT_EQ (tags::fileMatchesTag (utf8 (c.name), c.tag, "kick"), c.expected)
            << c.name << " / " << describe (c.tag);
}

// The types a name matches, Custom left out since it takes everything.
juce::String matchedTypes (const char* name, tags::Matching matching)
{
    juce::StringArray types;
    for (int index = 0; index < tags::kNumTagChoices; ++index)
        if (const auto tag = static_cast<TagChoice> (index);
            tag != TagChoice::custom && tags::fileMatchesTag (utf8 (name), tag, {}, matching))
            types.add (describe (tag));
    // Labels are added in tag-index order, so with several matches the expected strings list them
    // in that order; an empty result means nothing matched.
    return types.joinIntoString (", ");
}

// At the names level a name is also cut where letters meet digits and where a lowercase letter is
// followed by a capital. So "808Kick" becomes 808 and Kick, and kick wins. The strict words level
// keeps such runs whole and finds nothing.
TEST (TagClassifier, LooseNamesAlsoCutWhereLettersMeetDigitsOrCaseRises)
{
    const struct
    {
        const char* name;
        const char* strict;
        const char* loose;
    } cases[] = {
        { "kick01.wav", "", "Kick" },
        { "bd1.wav", "", "Kick" },
        { "snare1.wav", "", "Snare" },
        { "HatClosed.wav", "", "Hat" },
        { "SnareRimshot.wav", "", "Snare" },
        { "808Kick.wav", "", "Kick" },
        { "Kick.wav", "Kick", "Kick" }, // a capital after a cut does not cut again
        { "KICK.wav", "Kick", "Kick" }, // nor does a run of capitals
        { "Kick_01.wav", "Kick", "Kick" },
        { "HiHat.wav", "Hat", "Hat" },
        { "kickdrum.wav", "", "" }, // letters meeting letters stay one word
        { "Bottom.wav", "", "" },
        { "Synth3.wav", "", "Instrument" },
        { "BassC2.wav", "", "Instrument Bass" },
        { "Sub808.wav", "", "808" },
        { "Kick \xc3\xa9t\xc3\xa9.wav", "Kick", "Kick" },
    };

    for (const auto& c : cases)
    {
        // The same name is read at both levels, so each row shows exactly what loose cutting adds.
        EXPECT_EQ (matchedTypes (c.name, tags::Matching::words), c.strict) << c.name;
        EXPECT_EQ (matchedTypes (c.name, tags::Matching::names), c.loose) << c.name;
    }

    // Loop words are found the same way; a tempo is read from the uncut name, so a decade stays
    // a decade.
    const struct
    {
        const char* name;
        bool strict;
        bool loose;
    } loops[] = {
        { "DrumLoop1.wav", false, true },
        { "Kick120.wav", true, true },
        { "Hits90s.wav", false, false },
    };
    // "Kick120" is a loop at both levels because a tempo is read from digits even when they follow
    // letters. "DrumLoop1" needs the names level to cut "Loop" out.
    for (const auto& c : loops)
    {
        EXPECT_EQ (tags::looksLikeNonSingleHit (c.name, tags::Matching::words), c.strict) << c.name;
        EXPECT_EQ (tags::looksLikeNonSingleHit (c.name, tags::Matching::names), c.loose) << c.name;
    }
}

// The names level also reads short drum-machine and pack abbreviations, such as HH, SN, RD and CB,
// which the words level ignores. Boundaries still apply, so "SHH" gives no hat, and a lone "t"
// gives no tom while "t1" does.
TEST (TagClassifier, AnyNameFormReadsTheShortNamesOfDrumMachinesAndPacks)
{
    const struct
    {
        const char* name;
        const char* words;
        const char* names;
    } cases[] = {
        { "HH2.wav", "", "Hat" },
        { "CHH_01.wav", "", "Hat" },
        { "OHH.wav", "", "Hat" },
        { "HHOpen.wav", "", "Hat" }, // a run of capitals before a word is a word of its own
        { "HatClosed-Hard.wav", "", "Hat" },
        { "SN3.wav", "", "Snare" },
        { "RD.wav", "", "Cymbal / Ride" },
        { "CR_2.wav", "", "Cymbal / Ride" },
        { "CY1.wav", "", "Cymbal / Ride" },
        { "CB.wav", "", "Perc" },
        { "ft.wav", "", "Tom" },
        { "LT 2.wav", "", "Tom" },
        { "t1.wav", "", "Tom" },
        { "T12 Hard.wav", "", "Tom" },
        { "RS.wav", "", "Snare" },
        { "Side Stick.wav", "", "Snare" },
        { "XStick 2.wav", "", "Snare" },
        { "cross-stick_soft.wav", "", "Snare" },
        { "Chinese 18.wav", "", "Cymbal / Ride" },
        { "Cymb2.wav", "", "Cymbal / Ride" },
        { "Sizzle.wav", "", "Cymbal / Ride" },
        { "Toms.wav", "Tom", "Tom" },
        { "Hats.wav", "", "Hat" },
        { "CR78 Kick.wav", "Kick", "Kick" }, // a whole word outweighs a short name
        // Boundaries keep short names out of longer words.
        { "SHH.wav", "", "" },
        { "bdayparty.wav", "", "" },
        { "t.wav", "", "" },
        { "Shirt.wav", "", "" },
        { "Ftp.wav", "", "" },
        { "beats_06-38.wav", "", "" },
        { "Cardboard.wav", "", "" },
        { "Crossfade.wav", "", "" },
        { "Joystick.wav", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (matchedTypes (c.name, tags::Matching::words), c.words) << c.name;
        EXPECT_EQ (matchedTypes (c.name, tags::Matching::names), c.names) << c.name;
        // The sound level reads names as the names level does.
        EXPECT_EQ (matchedTypes (c.name, tags::Matching::sound), c.names) << c.name;
        // nameSaysAnyType must be true exactly when the names level found at least one type.
        EXPECT_EQ (tags::nameSaysAnyType (utf8 (c.name), tags::Matching::names),
                   juce::String (c.names).isNotEmpty())
            << c.name;
    }
}

// Only the exact lowercase spellings are accepted. Changed case, an extra space or an empty string
// gives no value.
TEST (TagClassifier, LevelsAreNamedAsTheToolAndSettingsWriteThem)
{
    EXPECT_EQ (tags::matchingFromName ("words"), tags::Matching::words);
    EXPECT_EQ (tags::matchingFromName ("names"), tags::Matching::names);
    EXPECT_EQ (tags::matchingFromName ("sound"), tags::Matching::sound);
    for (const auto* other : { "", "Words", "loose", "1", "sound " })
        EXPECT_FALSE (tags::matchingFromName (other).has_value()) << other;
}

// Custom text, even a pattern-like "*", must not change which drum tag a name matches.
TEST (TagClassifier, CustomTextTakesNoPart)
{
    for (const auto* custom : { "", "kick", "snare", "*" })
    {
        EXPECT_TRUE (tags::fileMatchesTag ("Kick.wav", TagChoice::kick, custom));
        EXPECT_FALSE (tags::fileMatchesTag ("Kick.wav", TagChoice::snare, custom));
    }
}

// Every tag but custom has a non-empty keyword list, and every keyword is already lowercase.
// Out-of-range tag values give an empty list.
TEST (TagClassifier, SynonymTablesAreLowerCaseAndCustomHasNone)
{
    for (int index = 0; index < tags::kNumTagChoices; ++index)
    {
        const auto tag = static_cast<TagChoice> (index);
        const auto& keywords = tags::synonymsFor (tag);
        EXPECT_EQ (keywords.isEmpty(), tag == TagChoice::custom) << describe (tag);

        for (const auto& keyword : keywords)
            EXPECT_EQ (keyword, keyword.toLowerCase()) << describe (tag);
    }

    EXPECT_TRUE (tags::synonymsFor (static_cast<TagChoice> (13)).isEmpty());
    EXPECT_TRUE (tags::synonymsFor (static_cast<TagChoice> (-1)).isEmpty());
}

// Restores the process locale when the test ends, pass or fail.
class ScopedLocale
{
public:
    // setlocale's returned text may be overwritten by the next setlocale call, so it is copied
    // into a std::string before the test changes the locale.
    ScopedLocale() : saved (std::setlocale (LC_ALL, nullptr)) {}
    ~ScopedLocale() { std::setlocale (LC_ALL, saved.c_str()); }

private:
    std::string saved;
};

// Packs each name's stem, loop flag, tonal flag and a 0 or 1 per tag into one string. Comparing
// two result vectors then compares every answer at once.
std::vector<juce::String> classifyAll (const juce::StringArray& names)
{
    std::vector<juce::String> answers;
    for (const auto& name : names)
    {
        juce::String answer = tags::nameStem (name) + "|";
        answer << (tags::looksLikeNonSingleHit (name) ? "loop" : "hit") << "|"
               << (tags::isMelodicOrTonal (name) ? "melodic" : "plain");

        for (int index = 0; index < tags::kNumTagChoices; ++index)
            answer << (tags::fileMatchesTag (name, static_cast<TagChoice> (index), {}) ? "|1"
                                                                                       : "|0");

        answers.push_back (answer);
    }
    return answers;
}

TEST (TagClassifier, AnswersDoNotDependOnTheProcessLocale)
{
    const ScopedLocale restoreLocale;

    // The names mix non-ASCII capitals, Cyrillic, CJK, an Arabic-Indic digit and a symbol next to
    // keywords, where a locale-aware character test could give different answers.
    const juce::StringArray names { utf8 ("Kick_Ä1.wav"),     utf8 ("Äkick.wav"),
                                    utf8 ("kickÄ.wav"),       utf8 ("ÅKICK 120.WAV"),
                                    utf8 ("KICK 90sÖ.wav"),   utf8 ("HI HAT İ.wav"),
                                    utf8 ("Шейкер kick.wav"), utf8 ("鼓kick.wav"),
                                    utf8 ("kick٣.wav"),       utf8 ("🥁CLAP.AIF") };

    // The C locale gives the baseline every other locale must reproduce.
    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);
    const auto inPlainLocale = classifyAll (names);

    // Pin the answers that a locale-dependent letter test would flip.
    EXPECT_TRUE (tags::fileMatchesTag (names[0], TagChoice::kick, {}));
    EXPECT_FALSE (tags::fileMatchesTag (names[1], TagChoice::kick, {}));
    EXPECT_FALSE (tags::fileMatchesTag (names[2], TagChoice::kick, {}));
    EXPECT_TRUE (tags::looksLikeNonSingleHit (names[4]));

    int localesTried = 0;
    // Each locale is tried only if installed. Turkish is included because its dotted and dotless i
    // change case mapping, and one name contains a capital dotted I.
    for (const auto* locale : { "C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        ++localesTried;
        EXPECT_EQ (classifyAll (names), inPlainLocale) << locale;
    }

    // The C-locale checks above have already run. The skip only records that no comparison with a
    // UTF-8 locale took place.
    if (localesTried == 0)
        GTEST_SKIP() << "no UTF-8 locale is installed";
}

} // namespace
