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
    tags::Matching matching = tags::Matching::wholeWords;
};

// What became of one file. slots[0] is the first three slots, slots[1] the fourth.
struct FileReport
{
    juce::File folder, file;
    bool offered = true;  // false: an extension the scan passes over, though the content is audio
    juce::String problem; // why no slot can play it whatever its name ("permission denied"...)
    double seconds = 0.0; // as the scan measured it; 0 when not measured
    juce::StringArray types;      // the sample types its name matches
    juce::StringArray looseTypes; // those loose names would add, when whole words are used
    std::array<Refusal, 2> slots { Refusal::none, Refusal::none };

    bool takenBy (size_t slotGroup) const
    {
        return offered && problem.isEmpty() && slots[slotGroup] == Refusal::none;
    }
};

std::vector<FileReport> explainFolders (const Request& request,
                                        juce::AudioFormatManager& formatManager);

// One line of reasons: "takes it", or why not.
juce::String verdictText (const FileReport& report, size_t slotGroup, const Request& request);

void print (const Request& request, const std::vector<FileReport>& reports, std::ostream& out);

// What "vokra explain --help" prints.
extern const char* const kUsage;

// The command: args are what follows "explain". Returns the exit code.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

} // namespace cv::vokra::explain
