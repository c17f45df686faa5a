#pragma once

#include "library/SampleTypes.h"
#include "library/WordCharacters.h"

#include <juce_core/juce_core.h>

#include <array>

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

// How keywords are found in a name. With whole words (the default) a keyword must stand alone:
// "kick01" names no kick. Loose names also cut a name where a letter meets a digit and where a
// lower-case letter meets an upper-case one, for libraries named "kick01", "bd1" or "HatClosed".
enum class Matching
{
    wholeWords,
    looseNames
};

// The keywords of a tag; a value outside the thirteen tags has none.
const juce::StringArray& synonymsFor (TagChoice tag);

// The lower-cased name without its last extension; a leading "." alone is not an extension.
// Only A-Z are lowered, which is the same in every locale and is all the ASCII keywords need.
juce::String nameStem (const juce::String& fileName);

// True when word occurs in text with no word character directly before or after it.
bool containsAtBoundary (const juce::String& text, const juce::String& word);

// True for names of loops, phrases and anything carrying a tempo.
bool looksLikeNonSingleHit (const juce::String& fileName, Matching matching = Matching::wholeWords);

// True for names of instruments, basses and 808s.
bool isMelodicOrTonal (const juce::String& fileName, Matching matching = Matching::wholeWords);

// Whether a file name belongs to a tag. customText is accepted for the callers' convenience and
// takes no part in the decision.
bool fileMatchesTag (const juce::String& fileName, TagChoice tag, const juce::String& customText,
                     Matching matching = Matching::wholeWords);

} // namespace cv::vokra::tags
