#pragma once

#include "library/SampleTypes.h"
#include "library/WordCharacters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// Sample types recognised from file names. Every test is a pure function of the name, safe on
// any thread; the keyword tables are built once at start-up and never change.
namespace cv::vokra::tags
{

// The file-name vocabulary of each tag, lower case, indexed by TagChoice.
extern const std::array<juce::StringArray, kNumTagChoices> kSynonyms;

// The categories that compete in best-match classification, in order of precedence for ties.
inline constexpr std::array<TagChoice, 8> kDrumCats { TagChoice::snare,
                                                      TagChoice::kick,
                                                      TagChoice::tom,
                                                      TagChoice::clap,
                                                      TagChoice::hat,
                                                      TagChoice::cymbalRide,
                                                      TagChoice::shakerTambourine,
                                                      TagChoice::perc };

// A name naming any of these is a drum or an effect, so it is not an 808 even if it says "808".
inline constexpr auto kNamedInstruments = []
{
    std::array<TagChoice, kDrumCats.size() + 1> named {};
    for (size_t i = 0; i < kDrumCats.size(); ++i)
        named[i] = kDrumCats[i];
    named.back() = TagChoice::fx;
    return named;
}();

// How a slot reads a file's type, from the strictest to the most generous.
// - words (the default): a keyword must stand alone, so "kick01" names no kick.
// - names: a name is also cut where a letter meets a digit and where the case rises ("kick01",
//   "bd1", "HatClosed", "HHOpen"), the short names of drum machines and sample packs count
//   ("CHH", "SN3", "RD", "t1"), and a slot's length limit applies to the audible length.
// - sound: as names; a file whose name says no type at all takes the type its sound gives,
//   when the analysis is sure. A name that says a type is never overruled by the sound.
enum class Matching
{
    words,
    names,
    sound
};

inline constexpr std::array<const char*, 3> kMatchingNames { "words", "names", "sound" };

// The keywords of a tag; a value outside the thirteen tags has none.
const juce::StringArray& synonymsFor (TagChoice tag);

// The lower-cased name without its last extension; a leading "." alone is not an extension.
// Only A-Z are lowered, which is the same in every locale and is all the ASCII keywords need.
juce::String nameStem (const juce::String& fileName);

// True when word occurs in text with no word character directly before or after it.
bool containsAtBoundary (const juce::String& text, const juce::String& word);

// True for names of loops, phrases and anything carrying a tempo.
bool looksLikeNonSingleHit (const juce::String& fileName, Matching matching = Matching::words);

// True for names of instruments, basses and 808s.
bool isMelodicOrTonal (const juce::String& fileName, Matching matching = Matching::words);

// Whether a file name belongs to a tag. customText is accepted for the callers' convenience and
// takes no part in the decision. The sound level reads names as the names level does; what a
// sound adds is decided by the pools, which know the sound.
bool fileMatchesTag (const juce::String& fileName, TagChoice tag, const juce::String& customText,
                     Matching matching = Matching::words);

// True when the name says any of the thirteen types but Custom: such a name is never given a type
// by its sound.
bool nameSaysAnyType (const juce::String& fileName, Matching matching);

// The level a name in kMatchingNames stands for ("words", "names", "sound"), or nothing.
std::optional<Matching> matchingFromName (const juce::String& name);

} // namespace cv::vokra::tags
