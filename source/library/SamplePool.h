#pragma once

#include "TagClassifier.h"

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
    tags::Matching matching = tags::Matching::wholeWords;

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

// The one rule the pools filter with. seconds is the file's length, 0 when not measured (which
// passes the length rule). Any thread.
Refusal refusalFor (const juce::String& fileName, double seconds, const SlotFilter& filter);

// The refusal in words, as the tool and the window say it: "too long for the slot (12.0 s, at
// most 5.00 s)". Empty for Refusal::none.
juce::String describeRefusal (Refusal refusal, double seconds, const SlotFilter& filter);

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

    // Scans newFolder synchronously into this pool; used when a saved session is restored.
    void setFolder (const juce::File& newFolder);

    // Rebuilds filtered and keeps index on the current file if it still passes.
    void applyFilter (const SlotFilter& filter);

    // Takes a file that failed to decode out of the pool until the next scan, keeping index on
    // the current file. False when the pool did not hold it.
    bool forget (const juce::File& file);

    juce::File folder;
    juce::Array<juce::File> files;
    juce::Array<double> durations; // seconds, 0 where not measured
    juce::Array<juce::File> filtered;
    int index = -1;
    juce::AudioFormatManager formatManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePool)
};

} // namespace cv::vokra
