#pragma once

#include "library/TagClassifier.h"
#include "processor/ExportRenderer.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The command line's options and how they are read, shared by every command of the tool. Main
// thread only.
namespace cv::vokra::cli
{

// A command line the tool cannot follow: the message, the usage, exit status 2.
struct UsageError
{
    juce::String message;
};

// Every take of a run: which of them this process renders.
struct Share
{
    int index = 1; // 1-based
    int count = 1;
    bool includes (int ordinal) const noexcept { return (ordinal - 1) % count == index - 1; }
};

struct RenderOptions
{
    juce::StringArray slotFolders;
    juce::StringArray pinnedFiles; // per --slot: the file it names, or empty
    juce::File out;
    std::vector<int> tags; // empty: Kick, or the preset's type
    int count = 1;
    juce::StringArray randomize;
    std::optional<int> intensity;
    std::optional<juce::int64> seed;
    int format = 0;
    int bitDepth = 0;
    int rate = 0;
    float crop = ExportRenderer::kDefaultCrop;
    juce::String preset, savePreset;
    juce::String nameTemplate; // empty: TYPE_STAMP, TYPE_STAMP_RRnnn in a batch
    LevelTarget level;
    bool allowPartial = false, overwrite = false, json = false, failFast = false;
    tags::Matching matching = tags::Matching::words;
    int jobs = 0; // 0: one per core
    Share shard;
    juce::File from; // --from: the take whose recipe is rendered again

    // Set by a run for the worker processes it starts.
    std::optional<Share> worker;
    juce::String stamp;
};

// The options of "render"; args are what follows the command's name.
RenderOptions parseRenderOptions (const juce::StringArray& args);
// One option and its value into options, as "render" and job files read them; throws UsageError.
void applyOption (RenderOptions& options, const juce::String& flag, const juce::String& value);
bool applySwitch (RenderOptions& options, const juce::String& flag);
// What a run needs whatever it was read from; throws UsageError.
void checkRenderOptions (const RenderOptions& options);

juce::File absolutePath (const juce::String& path);
int integerIn (const juce::String& text, int low, int high, const juce::String& what);
std::optional<int> tagIndex (const juce::String& label);
juce::String tagLabel (int tag);
bool isTerminal (FILE* stream);

} // namespace cv::vokra::cli
