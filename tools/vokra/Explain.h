#pragma once

#include "library/SamplePool.h"

#include <array>
#include <ostream>
#include <vector>

// "vokra explain": why each file of some folders is or is not offered to the slots. It asks the
// very rules the pools filter with, so what it says is what the instrument does.
namespace cv::vokra::explain
{

struct Request
{
    juce::Array<juce::File> folders;
    tags::TagChoice tag = tags::TagChoice::kick;
    tags::Matching matching = tags::Matching::words;
    bool json = false;
};

// What became of one file. slots[0] is the first three slots, slots[1] the fourth.
struct FileReport
{
    juce::File folder, file;
    bool offered = true;  // false: an extension the scan passes over, though the content is audio
    juce::String problem; // why no slot can play it whatever its name ("permission denied"...)
    SampleFacts facts;    // as the scan measured them, at the sound level whatever the request
    juce::StringArray types;     // the types slots 1-3 take it as at the requested level
    std::vector<MatchKind> how;  // for each of types: by a word, another name form or its sound
    juce::StringArray moreTypes; // those the other levels would add, under whole words
    std::array<Refusal, 2> slots { Refusal::none, Refusal::none };

    bool takenBy (size_t slotGroup) const
    {
        return offered && problem.isEmpty() && slots[slotGroup] == Refusal::none;
    }
};

// Files are analysed as the sound level needs whatever the level asked for, so that the other
// levels' counts can be told; index keeps the analyses (none: made afresh). analysed, when given,
// counts the files analysed so far.
std::vector<FileReport> explainFolders (const Request& request,
                                        juce::AudioFormatManager& formatManager,
                                        SoundIndex* index = nullptr,
                                        std::atomic<int>* analysed = nullptr);

// One line of reasons: "takes it", or why not.
juce::String verdictText (const FileReport& report, size_t slotGroup, const Request& request);

// Whether slots 1-3 would take the file as the request's type at another level.
bool takenAt (const FileReport& report, const Request& request, tags::Matching matching);

void print (const Request& request, const std::vector<FileReport>& reports, std::ostream& out);

// One JSON object per line and file: "path", "seconds", "audible_seconds", "types", "how",
// "sound", "refused", and for the requested type "slots_1_3" and "slot_4".
void printJson (const Request& request, const std::vector<FileReport>& reports, std::ostream& out);

// What "vokra explain --help" prints.
extern const char* const kUsage;

// The command: args are what follows "explain". Returns the exit code.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

} // namespace cv::vokra::explain
