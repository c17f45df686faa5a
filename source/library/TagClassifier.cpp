#include "TagClassifier.h"

#include <cmath>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace cv::vokra::tags
{

const std::array<juce::StringArray, kNumTagChoices> kSynonyms {
    juce::StringArray { "snare", "sd", "snr", "sn", "snare drum" },
    juce::StringArray { "kick", "kik", "bd", "kck", "bassdrum", "bass drum", "boom" },
    juce::StringArray { "tom", "toms", "floortom", "racktom" },
    juce::StringArray { "clap", "clp", "cp", "handclap", "snap", "finger snap" },
    juce::StringArray { "hat", "hh", "hihat", "hi hat", "openhat", "oh", "ch", "closedhat",
                        "open hat", "closed hat" },
    juce::StringArray { "cymbal", "cym", "crash", "splash", "china", "ride", "rides", "ride cymbal",
                        "gong" },
    juce::StringArray { "perc", "percussion", "cowbell", "woodblock", "block", "conga", "bongo",
                        "agogo", "clave", "claves", "timbale", "timbales", "djembe", "cajon",
                        "tabla", "triangle", "chimes" },
    juce::StringArray { "fx", "effect", "effects", "sfx", "riser", "uplifter", "downlifter",
                        "sweep", "impact", "drop", "whoosh", "zap", "noise", "texture", "foley",
                        "reverse", "swell" },
    juce::StringArray {},
    juce::StringArray { "808", "sub", "sub bass", "subbass" },
    juce::StringArray { "shaker", "shakers", "tambourine", "tamb", "tambo", "maraca", "maracas",
                        "cabasa", "guiro", "shekere", "caxixi", "sleighbell", "jingle",
                        "egg shaker", "rattle" },
    juce::StringArray { "synth", "pluck",   "piano",      "keys",      "key",       "guitar",
                        "gtr",   "marimba", "vibraphone", "vibes",     "kalimba",   "rhodes",
                        "organ", "pad",     "lead",       "harp",      "flute",     "brass",
                        "sax",   "strings", "string",     "choir",     "vocal",     "voice",
                        "stab",  "chord",   "arp",        "mallet",    "xylophone", "glockenspiel",
                        "chime", "chimes",  "celesta",    "accordion", "sitar",     "koto",
                        "ep" },
    juce::StringArray { "bass", "synth bass", "bass synth", "bass guitar", "bass gtr", "reese",
                        "moog bass", "wobble" }
};

namespace
{

// What drum machines and sample packs write instead, read only from names cut at every part
// (the names level): "CHH_01" is "chh 01", never a part of a longer word, so "shh" or
// "bdayparty" name nothing. A trailing "#" asks for a number glued on: "t1" is a tom, a lone "t"
// is nothing. Plurals name a folder's worth of the same type.
const std::array<juce::StringArray, kNumTagChoices> kAbbreviations {
    juce::StringArray { "snares", "snd", "rs", "rim", "rimshot", "rim shot", "sidestick",
                        "side stick", "crossstick", "cross stick", "xstick", "x stick" },
    juce::StringArray { "kicks", "kd", "bassdrums" },
    juce::StringArray { "lt", "mt", "ht", "ft", "tm", "hitom", "midtom", "lowtom", "t#" },
    juce::StringArray { "claps", "hclap" },
    juce::StringArray { "hats", "hihats", "chh", "ohh", "phh", "hhc", "hho", "hhp", "pedalhat" },
    juce::StringArray { "cy", "cr", "rd", "cymb", "cymbals", "crashes", "crsh", "ridebell",
                        "chinese", "sizzle" },
    juce::StringArray { "cb", "wb", "percs" },
    juce::StringArray {},
    juce::StringArray {},
    juce::StringArray {},
    juce::StringArray { "shk", "tmb" },
    juce::StringArray {},
    juce::StringArray {}
};

// Names spelling a tempo (60 to 200) are loops; a number glued to "s" is a decade instead.
constexpr int kMinTempo = 60;
constexpr int kMaxTempo = 200;
constexpr int kNumberCeiling = 100000; // any value above kMaxTempo will do; stops overflow

constexpr std::array<const char*, 12> kNonSingleHitKeywords { "bpm",      "loop",     "break",
                                                              "fill",     "groove",   "beat",
                                                              "phrase",   "riff",     "melody",
                                                              "bassline", "sequence", "seq" };

constexpr std::array<TagChoice, 3> kMelodicOrTonalSources { TagChoice::instrument,
                                                            TagChoice::instrumentBass,
                                                            TagChoice::eightOhEight };

constexpr auto kNotFound = std::string_view::npos;

// Classification works on the UTF-8 bytes: a UTF-8 word can only match at code-point starts,
// and byte offsets keep the order of character positions.
std::string_view utf8View (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool isContinuationByte (char byte)
{
    return (static_cast<unsigned char> (byte) & 0xc0) == 0x80;
}

juce::juce_wchar codePointAt (std::string_view text, size_t position)
{
    return *juce::CharPointer_UTF8 (text.data() + position);
}

bool isWordCharacterBefore (std::string_view text, size_t position)
{
    if (position == 0)
        return false;

    auto start = position - 1;
    while (start > 0 && isContinuationByte (text[start]))
        --start;

    return isWordCharacter (codePointAt (text, start));
}

bool isWordCharacterAt (std::string_view text, size_t position)
{
    return position < text.size() && isWordCharacter (codePointAt (text, position));
}

bool isAtBoundary (std::string_view text, size_t position, size_t length)
{
    return ! isWordCharacterBefore (text, position) &&
           ! isWordCharacterAt (text, position + length);
}

// The start of the last occurrence of word that stands at a boundary, or kNotFound.
size_t lastBoundaryOccurrence (std::string_view text, std::string_view word)
{
    if (text.empty() || word.empty())
        return kNotFound;

    for (auto position = text.rfind (word); position != kNotFound;
         position = position == 0 ? kNotFound : text.rfind (word, position - 1))
        if (isAtBoundary (text, position, word.size()))
            return position;

    return kNotFound;
}

constexpr char kNeedsNumber = '#';

bool isAsciiDigit (char c)
{
    return c >= '0' && c <= '9';
}

// Where keyword stands in text, or kNotFound. A keyword ending in kNeedsNumber stands only
// directly before a number, which the names level has cut off with a space.
size_t keywordPosition (std::string_view text, std::string_view keyword)
{
    if (keyword.empty() || keyword.back() != kNeedsNumber)
        return lastBoundaryOccurrence (text, keyword);

    keyword.remove_suffix (1);
    for (auto position = text.rfind (keyword); position != kNotFound;
         position = position == 0 ? kNotFound : text.rfind (keyword, position - 1))
    {
        const auto after = position + keyword.size();
        if (isAtBoundary (text, position, keyword.size()) && after + 1 < text.size() &&
            text[after] == ' ' && isAsciiDigit (text[after + 1]))
            return position;
    }
    return kNotFound;
}

const juce::StringArray& abbreviationsFor (TagChoice tag)
{
    static const juce::StringArray none;
    const auto index = static_cast<int> (tag);
    return juce::isPositiveAndBelow (index, kNumTagChoices)
               ? kAbbreviations[static_cast<size_t> (index)]
               : none;
}

bool readsAbbreviations (Matching matching)
{
    return matching != Matching::words;
}

bool containsAnyAtBoundary (std::string_view text, const juce::StringArray& keywords)
{
    return std::any_of (keywords.begin(), keywords.end(),
                        [text] (const juce::String& keyword)
                        { return keywordPosition (text, utf8View (keyword)) != kNotFound; });
}

bool containsTagKeyword (std::string_view stem, TagChoice tag, Matching matching)
{
    return containsAnyAtBoundary (stem, synonymsFor (tag)) ||
           (readsAbbreviations (matching) && containsAnyAtBoundary (stem, abbreviationsFor (tag)));
}

std::string lowerCaseAscii (const juce::String& text)
{
    std::string result (utf8View (text));
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return result;
}

std::string stemOf (const juce::String& fileName)
{
    auto stem = lowerCaseAscii (fileName);
    const auto lastDot = stem.rfind ('.');
    if (lastDot != std::string::npos && lastDot > 0)
        stem.resize (lastDot);
    return stem;
}

bool isAsciiLetter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiUpper (char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isAsciiLower (char c)
{
    return c >= 'a' && c <= 'z';
}

// A cut before next: where a letter meets a digit, where the case rises, and before the last
// capital of a run that starts a word ("HHOpen" is "HH Open").
bool startsNewLoosePart (char previous, char next, char afterNext)
{
    const bool letterMeetsDigit = (isAsciiLetter (previous) && isAsciiDigit (next)) ||
                                  (isAsciiDigit (previous) && isAsciiLetter (next));
    const bool lowerMeetsUpper = isAsciiLower (previous) && isAsciiUpper (next);
    const bool runMeetsWord =
        isAsciiUpper (previous) && isAsciiUpper (next) && isAsciiLower (afterNext);
    return letterMeetsDigit || lowerMeetsUpper || runMeetsWord;
}

// Hyphens and underscores join the words of a name as a space does ("Side-Stick", "cross_stick").
char looseSeparator (char c)
{
    return c == '-' || c == '_' ? ' ' : c;
}

// The name with a space wherever loose names cut it; the keywords are ASCII, so the cuts only
// need to be found between ASCII characters.
juce::String splitLoosely (const juce::String& fileName)
{
    const auto name = utf8View (fileName);
    std::string split;
    split.reserve (name.size() * 2);
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char afterNext = i + 1 < name.size() ? name[i + 1] : '\0';
        if (i > 0 && startsNewLoosePart (name[i - 1], name[i], afterNext))
            split += ' ';
        split += looseSeparator (name[i]);
    }
    return juce::String (juce::CharPointer_UTF8 (split.data()),
                         juce::CharPointer_UTF8 (split.data() + split.size()));
}

// The stem that keywords are looked for in. Tempos are read from the plain stem, so that a cut
// cannot part a decade ("90s") from its "s".
std::string keywordStem (const juce::String& fileName, Matching matching)
{
    return stemOf (matching == Matching::words ? fileName : splitLoosely (fileName));
}

// A digit run directly followed by "s" and then a boundary reads as a decade ("90s").
bool isDecade (std::string_view stem, size_t runEnd)
{
    return runEnd < stem.size() && stem[runEnd] == 's' && ! isWordCharacterAt (stem, runEnd + 1);
}

bool containsTempoNumber (std::string_view stem)
{
    size_t position = 0;
    while (position < stem.size())
    {
        if (! isAsciiDigit (stem[position]))
        {
            ++position;
            continue;
        }

        int value = 0;
        for (; position < stem.size() && isAsciiDigit (stem[position]); ++position)
            value = std::min (value * 10 + (stem[position] - '0'), kNumberCeiling);

        if (! isDecade (stem, position) && value >= kMinTempo && value <= kMaxTempo)
            return true;
    }

    return false;
}

bool containsNonSingleHitKeyword (std::string_view stem)
{
    return std::any_of (kNonSingleHitKeywords.begin(), kNonSingleHitKeywords.end(),
                        [stem] (const char* keyword)
                        { return lastBoundaryOccurrence (stem, keyword) != kNotFound; });
}

// The drum category of the longest keyword in the stem; between equally long keywords the one
// found later in the name wins, and a full tie keeps the category listed first.
struct DrumMatch
{
    std::optional<TagChoice> winner;
    size_t length = 0;
    size_t position = 0;

    void consider (std::string_view stem, TagChoice category, const juce::StringArray& keywords)
    {
        for (const auto& keyword : keywords)
        {
            const auto word = utf8View (keyword);
            const auto found = keywordPosition (stem, word);
            if (found == kNotFound)
                continue;

            const bool longer = word.size() > length;
            const bool sameLengthLater = word.size() == length && found > position;
            if (! winner.has_value() || longer || sameLengthLater)
            {
                winner = category;
                length = word.size();
                position = found;
            }
        }
    }
};

// The drum category of the longest keyword in the stem; between equally long keywords the one
// found later in the name wins, and a full tie keeps the category listed first. Short names come
// after the words, so a word of the same length wins over them.
std::optional<TagChoice> bestDrumMatch (std::string_view stem, Matching matching)
{
    DrumMatch match;
    for (const auto category : kDrumCats)
        match.consider (stem, category, synonymsFor (category));
    if (readsAbbreviations (matching))
        for (const auto category : kDrumCats)
            match.consider (stem, category, abbreviationsFor (category));
    return match.winner;
}

bool matchesEightOhEight (std::string_view stem, Matching matching)
{
    return containsTagKeyword (stem, TagChoice::eightOhEight, matching) &&
           std::none_of (kNamedInstruments.begin(), kNamedInstruments.end(),
                         [stem, matching] (TagChoice other)
                         { return containsTagKeyword (stem, other, matching); });
}

} // namespace

const juce::StringArray& synonymsFor (TagChoice tag)
{
    static const juce::StringArray noKeywords;
    const auto index = static_cast<int> (tag);
    return juce::isPositiveAndBelow (index, kNumTagChoices) ? kSynonyms[static_cast<size_t> (index)]
                                                            : noKeywords;
}

juce::String nameStem (const juce::String& fileName)
{
    const auto stem = stemOf (fileName);
    return juce::String::fromUTF8 (stem.data(), static_cast<int> (stem.size()));
}

bool containsAtBoundary (const juce::String& text, const juce::String& word)
{
    return lastBoundaryOccurrence (utf8View (text), utf8View (word)) != kNotFound;
}

bool looksLikeNonSingleHit (const juce::String& fileName, Matching matching)
{
    return containsNonSingleHitKeyword (keywordStem (fileName, matching)) ||
           containsTempoNumber (stemOf (fileName));
}

bool isMelodicOrTonal (const juce::String& fileName, Matching matching)
{
    const auto stem = keywordStem (fileName, matching);
    return std::any_of (kMelodicOrTonalSources.begin(), kMelodicOrTonalSources.end(),
                        [&stem, matching] (TagChoice tag)
                        { return containsTagKeyword (stem, tag, matching); });
}

bool fileMatchesTag (const juce::String& fileName, TagChoice tag, const juce::String&,
                     Matching matching)
{
    const auto stem = keywordStem (fileName, matching);

    switch (tag)
    {
    case TagChoice::custom:
        return true;
    case TagChoice::fx:
        return containsTagKeyword (stem, TagChoice::fx, matching);
    case TagChoice::eightOhEight:
        return matchesEightOhEight (stem, matching);
    case TagChoice::instrument:
        return containsTagKeyword (stem, TagChoice::instrument, matching) &&
               ! containsTagKeyword (stem, TagChoice::instrumentBass, matching);
    case TagChoice::instrumentBass:
        return containsTagKeyword (stem, TagChoice::instrumentBass, matching);
    case TagChoice::snare:
    case TagChoice::kick:
    case TagChoice::tom:
    case TagChoice::clap:
    case TagChoice::hat:
    case TagChoice::cymbalRide:
    case TagChoice::shakerTambourine:
    case TagChoice::perc:
        return bestDrumMatch (stem, matching) == tag;
    }

    return false;
}

bool nameSaysAnyType (const juce::String& fileName, Matching matching)
{
    for (int index = 0; index < kNumTagChoices; ++index)
        if (const auto tag = static_cast<TagChoice> (index);
            tag != TagChoice::custom && fileMatchesTag (fileName, tag, {}, matching))
            return true;
    return false;
}

std::optional<Matching> matchingFromName (const juce::String& name)
{
    for (size_t index = 0; index < kMatchingNames.size(); ++index)
        if (name == kMatchingNames[index])
            return static_cast<Matching> (index);
    return std::nullopt;
}

} // namespace cv::vokra::tags
