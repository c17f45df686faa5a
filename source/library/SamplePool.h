#pragma once

#include "library/SampleFacts.h"
#include "library/TagClassifier.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <vector>

namespace cv::vokra
{

// What one slot takes. The first three slots take the sample type's own files (Custom: any
// one-shot); the fourth plays beside them in its own band, so it takes any type but kicks, snares
// and melodic names, and lets them ring longer.
struct SlotFilter
{
    tags::TagChoice tag = tags::TagChoice::kick;
    bool anyTag = false;    // every type passes
    bool otherBand = false; // the fourth slot's rules
    tags::Matching matching = tags::Matching::words;

    // The filter of a slot under a sample type, as the instrument applies it.
    static SlotFilter forSlot (tags::TagChoice tag, bool fourthSlot, tags::Matching matching);

    // The longest sample the slot takes, in seconds; infinite for the instrument tags.
    double maxSeconds() const;
};

// Why a slot does not take a file; `none` when it does.
enum class Refusal
{
    none,
    loopOrTempo, // a loop, phrase or anything with a tempo in its name
    otherType,   // the name does not name the slot's sample type
    melodic,     // a melodic name in the fourth slot
    tooLong,     // longer than maxSeconds()
    kickOrSnare  // a kick or a snare in the fourth slot
};

// The one rule the pools filter with. The length rule reads facts.lengthFor (filter.matching); a
// length of 0 (not measured) passes it. At the sound level a name that says no type takes the
// type of its sound. Any thread.
Refusal refusalFor (const juce::String& fileName, const SampleFacts& facts,
                    const SlotFilter& filter);
// The same with the file's length alone. seconds is 0 when not measured.
Refusal refusalFor (const juce::String& fileName, double seconds, const SlotFilter& filter);

// The refusal in words, as the tool and the window say it: "too long for the slot (12.0 s, at
// most 5.00 s)". Empty for Refusal::none.
juce::String describeRefusal (Refusal refusal, const SampleFacts& facts, const SlotFilter& filter);
juce::String describeRefusal (Refusal refusal, double seconds, const SlotFilter& filter);

// How a file's type was read: from a whole word, from any other name form, or from its sound.
enum class MatchKind
{
    none,
    word,
    name,
    sound
};

inline constexpr std::array<const char*, 4> kMatchKindNames { "none", "word", "name", "sound" };

// How the file is the given type at a level; none when it is not.
MatchKind howMatched (const juce::String& fileName, const SampleFacts& facts, tags::TagChoice tag,
                      tags::Matching matching);

class SoundIndex;

// What a scan measures beyond the headers, and where it keeps what it found.
struct ScanOptions
{
    tags::Matching matching = tags::Matching::words;
    SoundIndex* index = nullptr;          // analyses kept between scans; none: measured afresh
    std::atomic<int>* analysed = nullptr; // files analysed (or found in the index) so far
};

// A file a scan found but no slot can play, and why ("permission denied", "it holds no audio").
struct UnusableFile
{
    juce::File file;
    juce::String problem;
};

// One slot's candidate samples: every audio file below the slot's folder with its length, and
// the subset that suits the current sample type and the slot's role. The loader and the dice
// pick the slot's file from `filtered` and keep its position in `index`.
//
// scanFolder is static and touches only what it is given, so it runs on the background worker;
// setFolder and applyFilter change the pool and belong to the message thread.
class SamplePool
{
public:
    // Asked between files; true ends a scan early with nothing found.
    using StopCheck = std::function<bool()>;

    SamplePool();

    // Fills files (sorted) and durations with every ".wav", ".aif", ".aiff", ".flac" and ".ogg"
    // below folder; loops are not measured, since no slot takes them. A file whose header says it
    // cannot be a sample (unreadable, no regular file, not audio, absurd channels, rate or length)
    // is left out, and listed in unusable when that is given. progress and total, when given, let
    // the editor follow a long scan; shouldStop lets the owner abandon a scan of a huge tree.
    static void scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                            juce::Array<juce::File>& files, juce::Array<double>& durations,
                            std::atomic<int>* progress = nullptr, std::atomic<int>* total = nullptr,
                            const StopCheck& shouldStop = {},
                            std::vector<UnusableFile>* unusable = nullptr);

    // The same, also filling facts (one per file) with what the level needs: above the words
    // level, the audible length of every file longer than the shortest limit (a file within it
    // is not decoded); at the sound level, the sound of every file whose name says no type.
    // Analyses are taken from options.index where it holds them and stored there when made.
    // shouldStop is also asked while a file is decoded, so a stop is heard within one block.
    static void scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                            juce::Array<juce::File>& files, juce::Array<double>& durations,
                            std::vector<SampleFacts>& facts, const ScanOptions& options,
                            std::atomic<int>* progress = nullptr, std::atomic<int>* total = nullptr,
                            const StopCheck& shouldStop = {},
                            std::vector<UnusableFile>* unusable = nullptr);

    // Scans newFolder synchronously into this pool; used when a saved session is restored.
    void setFolder (const juce::File& newFolder, const ScanOptions& options = {});

    // The facts of files[i]; its length alone where the scan measured no more.
    SampleFacts factsAt (int i) const;
    // True when the scan measured what the level needs.
    bool measuredFor (tags::Matching matching) const noexcept;

    // How many files a slot with this filter would take, from what the scan measured: a level
    // the scan did not measure for is counted on the files' own lengths and known sounds.
    int countTaken (const SlotFilter& filter) const;
    // The one-shots whose names say no type at all: what the sound level may give a type.
    int countNameless() const;

    // Rebuilds filtered and keeps index on the current file if it still passes.
    void applyFilter (const SlotFilter& filter);

    // Takes a file that failed to decode out of the pool until the next scan, keeping index on
    // the current file. False when the pool did not hold it.
    bool forget (const juce::File& file);

    juce::File folder;
    juce::Array<juce::File> files;
    juce::Array<double> durations;  // seconds, 0 where not measured
    std::vector<SampleFacts> facts; // one per file, or empty when the scan measured lengths alone
    tags::Matching scannedFor = tags::Matching::words;
    juce::Array<juce::File> filtered;
    int index = -1;
    juce::AudioFormatManager formatManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePool)
};

} // namespace cv::vokra
