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
    juce::StringArray { "snares", "snd", "rs", "rim", "rimshot", "sidestick" },
    juce::StringArray { "kicks", "kd", "bassdrums" },
    juce::StringArray { "lt", "mt", "ht", "ft", "tm", "hitom", "midtom", "lowtom", "t#" },
    juce::StringArray { "claps", "hclap" },
    juce::StringArray { "hats", "hihats", "chh", "ohh", "phh", "hhc", "hho", "hhp", "pedalhat" },
    juce::StringArray { "cy", "cr", "rd", "cymbals", "crashes", "crsh", "ridebell" },
    juce::StringArray { "cb", "wb", "percs" },
    juce::StringArray {},
    juce::StringArray {},
    juce::StringArray {},
    juce::StringArray { "shk", "tmb" },
    juce::StringArray {},
    juce::StringArray {}
};

struct CodePointRange
{
    juce::juce_wchar first;
    juce::juce_wchar last;
};

// Non-ASCII code points of Unicode 14 in the general categories L (letters), Mn and Mc (marks, so
// that a decomposed accent, as some file systems store names, stays part of its letter) and N
// (digits and other numbers). Variation selectors are left out: they only pick an emoji's look.
// Unassigned gaps between two ranges are folded in to keep the table short.
constexpr CodePointRange kWordCharacterRanges[] = {
    { 0x00AA, 0x00AA },   { 0x00B2, 0x00B3 },   { 0x00B5, 0x00B5 },   { 0x00B9, 0x00BA },
    { 0x00BC, 0x00BE },   { 0x00C0, 0x00D6 },   { 0x00D8, 0x00F6 },   { 0x00F8, 0x02C1 },
    { 0x02C6, 0x02D1 },   { 0x02E0, 0x02E4 },   { 0x02EC, 0x02EC },   { 0x02EE, 0x02EE },
    { 0x0300, 0x0374 },   { 0x0376, 0x037D },   { 0x037F, 0x037F },   { 0x0386, 0x0386 },
    { 0x0388, 0x03F5 },   { 0x03F7, 0x0481 },   { 0x0483, 0x0487 },   { 0x048A, 0x0559 },
    { 0x0560, 0x0588 },   { 0x0591, 0x05BD },   { 0x05BF, 0x05BF },   { 0x05C1, 0x05C2 },
    { 0x05C4, 0x05C5 },   { 0x05C7, 0x05F2 },   { 0x0610, 0x061A },   { 0x0620, 0x0669 },
    { 0x066E, 0x06D3 },   { 0x06D5, 0x06DC },   { 0x06DF, 0x06E8 },   { 0x06EA, 0x06FC },
    { 0x06FF, 0x06FF },   { 0x0710, 0x07F5 },   { 0x07FA, 0x07FD },   { 0x0800, 0x082D },
    { 0x0840, 0x085B },   { 0x0860, 0x0887 },   { 0x0889, 0x088E },   { 0x0898, 0x08E1 },
    { 0x08E3, 0x0963 },   { 0x0966, 0x096F },   { 0x0971, 0x09F1 },   { 0x09F4, 0x09F9 },
    { 0x09FC, 0x09FC },   { 0x09FE, 0x0A75 },   { 0x0A81, 0x0AEF },   { 0x0AF9, 0x0B6F },
    { 0x0B71, 0x0BF2 },   { 0x0C00, 0x0C6F },   { 0x0C78, 0x0C7E },   { 0x0C80, 0x0C83 },
    { 0x0C85, 0x0D4E },   { 0x0D54, 0x0D78 },   { 0x0D7A, 0x0DF3 },   { 0x0E01, 0x0E3A },
    { 0x0E40, 0x0E4E },   { 0x0E50, 0x0E59 },   { 0x0E81, 0x0F00 },   { 0x0F18, 0x0F19 },
    { 0x0F20, 0x0F33 },   { 0x0F35, 0x0F35 },   { 0x0F37, 0x0F37 },   { 0x0F39, 0x0F39 },
    { 0x0F3E, 0x0F84 },   { 0x0F86, 0x0FBC },   { 0x0FC6, 0x0FC6 },   { 0x1000, 0x1049 },
    { 0x1050, 0x109D },   { 0x10A0, 0x10FA },   { 0x10FC, 0x135F },   { 0x1369, 0x138F },
    { 0x13A0, 0x13FD },   { 0x1401, 0x166C },   { 0x166F, 0x167F },   { 0x1681, 0x169A },
    { 0x16A0, 0x16EA },   { 0x16EE, 0x1734 },   { 0x1740, 0x17D3 },   { 0x17D7, 0x17D7 },
    { 0x17DC, 0x17F9 },   { 0x180B, 0x180D },   { 0x180F, 0x193B },   { 0x1946, 0x19DA },
    { 0x1A00, 0x1A1B },   { 0x1A20, 0x1A99 },   { 0x1AA7, 0x1AA7 },   { 0x1AB0, 0x1ABD },
    { 0x1ABF, 0x1B59 },   { 0x1B6B, 0x1B73 },   { 0x1B80, 0x1BF3 },   { 0x1C00, 0x1C37 },
    { 0x1C40, 0x1C7D },   { 0x1C80, 0x1CBF },   { 0x1CD0, 0x1CD2 },   { 0x1CD4, 0x1FBC },
    { 0x1FBE, 0x1FBE },   { 0x1FC2, 0x1FCC },   { 0x1FD0, 0x1FDB },   { 0x1FE0, 0x1FEC },
    { 0x1FF2, 0x1FFC },   { 0x2070, 0x2079 },   { 0x207F, 0x2089 },   { 0x2090, 0x209C },
    { 0x20D0, 0x20DC },   { 0x20E1, 0x20E1 },   { 0x20E5, 0x20F0 },   { 0x2102, 0x2102 },
    { 0x2107, 0x2107 },   { 0x210A, 0x2113 },   { 0x2115, 0x2115 },   { 0x2119, 0x211D },
    { 0x2124, 0x2124 },   { 0x2126, 0x2126 },   { 0x2128, 0x2128 },   { 0x212A, 0x212D },
    { 0x212F, 0x2139 },   { 0x213C, 0x213F },   { 0x2145, 0x2149 },   { 0x214E, 0x214E },
    { 0x2150, 0x2189 },   { 0x2460, 0x249B },   { 0x24EA, 0x24FF },   { 0x2776, 0x2793 },
    { 0x2C00, 0x2CE4 },   { 0x2CEB, 0x2CF3 },   { 0x2CFD, 0x2CFD },   { 0x2D00, 0x2D6F },
    { 0x2D7F, 0x2DFF },   { 0x2E2F, 0x2E2F },   { 0x3005, 0x3007 },   { 0x3021, 0x302F },
    { 0x3031, 0x3035 },   { 0x3038, 0x303C },   { 0x3041, 0x309A },   { 0x309D, 0x309F },
    { 0x30A1, 0x30FA },   { 0x30FC, 0x318E },   { 0x3192, 0x3195 },   { 0x31A0, 0x31BF },
    { 0x31F0, 0x31FF },   { 0x3220, 0x3229 },   { 0x3248, 0x324F },   { 0x3251, 0x325F },
    { 0x3280, 0x3289 },   { 0x32B1, 0x32BF },   { 0x3400, 0x4DBF },   { 0x4E00, 0xA48C },
    { 0xA4D0, 0xA4FD },   { 0xA500, 0xA60C },   { 0xA610, 0xA66F },   { 0xA674, 0xA67D },
    { 0xA67F, 0xA6F1 },   { 0xA717, 0xA71F },   { 0xA722, 0xA788 },   { 0xA78B, 0xA827 },
    { 0xA82C, 0xA835 },   { 0xA840, 0xA873 },   { 0xA880, 0xA8C5 },   { 0xA8D0, 0xA8F7 },
    { 0xA8FB, 0xA8FB },   { 0xA8FD, 0xA92D },   { 0xA930, 0xA953 },   { 0xA960, 0xA9C0 },
    { 0xA9CF, 0xA9D9 },   { 0xA9E0, 0xAA59 },   { 0xAA60, 0xAA76 },   { 0xAA7A, 0xAADD },
    { 0xAAE0, 0xAAEF },   { 0xAAF2, 0xAB5A },   { 0xAB5C, 0xAB69 },   { 0xAB70, 0xABEA },
    { 0xABEC, 0xD7FB },   { 0xF900, 0xFB28 },   { 0xFB2A, 0xFBB1 },   { 0xFBD3, 0xFD3D },
    { 0xFD50, 0xFDC7 },   { 0xFDF0, 0xFDFB },   { 0xFE20, 0xFE2F },   { 0xFE70, 0xFEFC },
    { 0xFF10, 0xFF19 },   { 0xFF21, 0xFF3A },   { 0xFF41, 0xFF5A },   { 0xFF66, 0xFFDC },
    { 0x10000, 0x100FA }, { 0x10107, 0x10133 }, { 0x10140, 0x10178 }, { 0x1018A, 0x1018B },
    { 0x101FD, 0x1039D }, { 0x103A0, 0x103CF }, { 0x103D1, 0x10563 }, { 0x10570, 0x10855 },
    { 0x10858, 0x10876 }, { 0x10879, 0x1091B }, { 0x10920, 0x10939 }, { 0x10980, 0x10A48 },
    { 0x10A60, 0x10A7E }, { 0x10A80, 0x10AC7 }, { 0x10AC9, 0x10AEF }, { 0x10B00, 0x10B35 },
    { 0x10B40, 0x10B91 }, { 0x10BA9, 0x10EAC }, { 0x10EB0, 0x10F54 }, { 0x10F70, 0x10F85 },
    { 0x10FB0, 0x11046 }, { 0x11052, 0x110BA }, { 0x110C2, 0x110C2 }, { 0x110D0, 0x1113F },
    { 0x11144, 0x11173 }, { 0x11176, 0x111C4 }, { 0x111C9, 0x111CC }, { 0x111CE, 0x111DA },
    { 0x111DC, 0x111DC }, { 0x111E1, 0x11237 }, { 0x1123E, 0x112A8 }, { 0x112B0, 0x1144A },
    { 0x11450, 0x11459 }, { 0x1145E, 0x114C5 }, { 0x114C7, 0x115C0 }, { 0x115D8, 0x11640 },
    { 0x11644, 0x11659 }, { 0x11680, 0x116B8 }, { 0x116C0, 0x1173B }, { 0x11740, 0x1183A },
    { 0x118A0, 0x11943 }, { 0x11950, 0x119E1 }, { 0x119E3, 0x11A3E }, { 0x11A47, 0x11A99 },
    { 0x11A9D, 0x11A9D }, { 0x11AB0, 0x11C40 }, { 0x11C50, 0x11C6C }, { 0x11C72, 0x11EF6 },
    { 0x11FB0, 0x11FD4 }, { 0x12000, 0x1246E }, { 0x12480, 0x12FF0 }, { 0x13000, 0x1342E },
    { 0x14400, 0x16A69 }, { 0x16A70, 0x16AF4 }, { 0x16B00, 0x16B36 }, { 0x16B40, 0x16B43 },
    { 0x16B50, 0x16E96 }, { 0x16F00, 0x16FE1 }, { 0x16FE3, 0x1BC99 }, { 0x1BC9D, 0x1BC9E },
    { 0x1CF00, 0x1CF46 }, { 0x1D165, 0x1D169 }, { 0x1D16D, 0x1D172 }, { 0x1D17B, 0x1D182 },
    { 0x1D185, 0x1D18B }, { 0x1D1AA, 0x1D1AD }, { 0x1D242, 0x1D244 }, { 0x1D2E0, 0x1D2F3 },
    { 0x1D360, 0x1D6C0 }, { 0x1D6C2, 0x1D6DA }, { 0x1D6DC, 0x1D6FA }, { 0x1D6FC, 0x1D714 },
    { 0x1D716, 0x1D734 }, { 0x1D736, 0x1D74E }, { 0x1D750, 0x1D76E }, { 0x1D770, 0x1D788 },
    { 0x1D78A, 0x1D7A8 }, { 0x1D7AA, 0x1D7C2 }, { 0x1D7C4, 0x1D7FF }, { 0x1DA00, 0x1DA36 },
    { 0x1DA3B, 0x1DA6C }, { 0x1DA75, 0x1DA75 }, { 0x1DA84, 0x1DA84 }, { 0x1DA9B, 0x1E14E },
    { 0x1E290, 0x1E2F9 }, { 0x1E7E0, 0x1E959 }, { 0x1EC71, 0x1ECAB }, { 0x1ECAD, 0x1ECAF },
    { 0x1ECB1, 0x1ED2D }, { 0x1ED2F, 0x1EEBB }, { 0x1F100, 0x1F10C }, { 0x1FBF0, 0x3134A },
};

constexpr juce::juce_wchar kFirstNonAscii = 0x80;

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
        split += name[i];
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

TagChoice tagFromValue (float rawValue) noexcept
{
    if (! std::isfinite (rawValue))
        return TagChoice::kick;
    return static_cast<TagChoice> (juce::jlimit (
        0, kNumTagChoices - 1,
        static_cast<int> (juce::jlimit (-1.0f, static_cast<float> (kNumTagChoices), rawValue))));
}

bool isMelodicTag (TagChoice tag) noexcept
{
    return tag == TagChoice::eightOhEight || tag == TagChoice::instrument ||
           tag == TagChoice::instrumentBass;
}

const juce::StringArray& synonymsFor (TagChoice tag)
{
    static const juce::StringArray noKeywords;
    const auto index = static_cast<int> (tag);
    return juce::isPositiveAndBelow (index, kNumTagChoices) ? kSynonyms[static_cast<size_t> (index)]
                                                            : noKeywords;
}

bool isWordCharacter (juce::juce_wchar character) noexcept
{
    if (character < kFirstNonAscii)
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9');

    const auto* end = std::end (kWordCharacterRanges);
    const auto* range =
        std::lower_bound (std::begin (kWordCharacterRanges), end, character,
                          [] (const CodePointRange& r, juce::juce_wchar c) { return r.last < c; });
    return range != end && range->first <= character;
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
