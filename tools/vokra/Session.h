#pragma once

#include "library/SamplePool.h"
#include "processor/ExportRenderer.h"
#include "vokra/Options.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace cv::vokra
{
class VokraProcessor;
}

// The instrument as the tool plays it: one processor per batch, driven from the command line's
// own message loop. Every call the tool makes into the processor lives in Session.cpp. Main
// thread only.
namespace cv::vokra::cli
{

// Where a run's messages go: human lines and warnings.
struct Output
{
    std::ostream& say;
    std::ostream& err;
};

// The slot folders as scanned once for the whole run, whatever the types of its batches.
struct FolderScan
{
    juce::File folder;
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<SampleFacts> facts;
    std::vector<UnusableFile> unusable;
};
using FolderScans = std::map<juce::String, std::unique_ptr<FolderScan>>;

// Scans every distinct folder of the options once; the running count shows on a terminal only.
FolderScans scanFolders (const RenderOptions& options, Output output);

// What became of one take: written under a hidden staging name, or why not; what it says.
struct TakeReport
{
    int number = 0;
    bool written = false;
    juce::int64 seed = 0;
    juce::File staged;
    juce::String typeWord;
    std::string say, err;
    std::string jsonTail; // the take's JSON object after its "file" member, from ", "
};

// The seeds of a batch's takes: the first is the run's seed, the rest follow from it, so that every
// take is the same whichever process renders it and whatever came before. Asked in rising order
// of take numbers, each seed costs one step.
class TakeSeeds
{
public:
    explicit TakeSeeds (juce::int64 runSeed);
    juce::int64 of (int number);

private:
    juce::int64 first, last;
    juce::Random sequence;
    int lastNumber = 1;
};

juce::int64 randomSeed();

class Session
{
public:
    Session (const RenderOptions& options, std::optional<int> tag, const FolderScans& scans,
             Output output);
    ~Session();

    // Why the batch cannot start (a preset that will not load...), or nothing.
    juce::String prepare();
    // Sets the processor up from a take's recipe; why not, or nothing.
    juce::String prepareFrom (const TakeRecipe& recipe);
    // Renders the take into staging; named is the name it is meant to be published under, for
    // the messages.
    TakeReport renderTake (int number, juce::int64 seed, const juce::File& staging,
                           const juce::File& named);
    juce::String typeWord() const;
    juce::String presetName() const;
    bool savePreset (Output output);

private:
    struct State;
    std::unique_ptr<State> state;
};

// The preset names the user's library holds, one CATEGORY/NAME each.
juce::StringArray presetNames();
// Why --save-preset may not write its preset, checked before anything renders, or nothing.
juce::String checkPresetTarget (const RenderOptions& options);

} // namespace cv::vokra::cli
