#include "vokra/Explain.h"

#include "library/AudioFiles.h"
#include "vokra/Text.h"

#include <algorithm>
#include <string_view>

namespace cv::vokra::explain
{
namespace
{
constexpr std::array<const char*, 2> kSlotGroupNames { "slots 1-3", "slot 4" };

SlotFilter filterFor (const Request& request, size_t slotGroup, tags::Matching matching)
{
    return SlotFilter::forSlot (request.tag, slotGroup == 1, matching);
}

juce::StringArray typesOf (const juce::String& name, tags::Matching matching)
{
    juce::StringArray types;
    for (int index = 0; index < tags::kNumTagChoices; ++index)
        if (const auto tag = static_cast<tags::TagChoice> (index);
            tag != tags::TagChoice::custom && tags::fileMatchesTag (name, tag, {}, matching))
            types.add (tags::kTagChoiceLabels[static_cast<size_t> (index)]);
    return types;
}

juce::String labelOf (tags::TagChoice tag)
{
    return tags::kTagChoiceLabels[static_cast<size_t> (tag)];
}

FileReport reportFor (const juce::File& folder, const juce::File& file, double seconds,
                      const Request& request)
{
    FileReport report;
    report.folder = folder;
    report.file = file;
    report.seconds = seconds;

    const auto name = audiofiles::fileNameOf (file);
    report.types = typesOf (name, request.matching);
    if (request.matching == tags::Matching::wholeWords)
        for (const auto& type : typesOf (name, tags::Matching::looseNames))
            if (! report.types.contains (type))
                report.looseTypes.add (type);

    for (size_t group = 0; group < report.slots.size(); ++group)
        report.slots[group] =
            refusalFor (name, seconds, filterFor (request, group, request.matching));
    return report;
}

// Files the scan passes over by their extension although a reader opens them.
void addMisnamedAudio (const juce::File& folder, const Request& request,
                       juce::AudioFormatManager& formatManager, std::vector<FileReport>& reports)
{
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (audiofiles::hasAudioExtension (file.getFullPathName()))
            continue;
        const auto opened = audiofiles::openFile (formatManager, file);
        if (opened.reader == nullptr)
            continue;
        auto report = reportFor (folder, file, opened.seconds, request);
        report.offered = false;
        reports.push_back (std::move (report));
    }
}

// Cut from the bytes, like every name here.
juce::String relativePath (const FileReport& report)
{
    const auto folder = report.folder.getFullPathName() + juce::File::getSeparatorString();
    const auto path = report.file.getFullPathName();
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const std::string_view prefix (folder.toRawUTF8(), folder.getNumBytesAsUTF8());
    if (bytes.substr (0, prefix.size()) != prefix)
        return path;
    const auto rest = bytes.substr (prefix.size());
    return juce::String (juce::CharPointer_UTF8 (rest.data()),
                         juce::CharPointer_UTF8 (rest.data() + rest.size()));
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
}

void printFile (const FileReport& report, const Request& request, std::ostream& out)
{
    out << text::plain (relativePath (report));
    if (report.seconds > 0.0)
        out << " (" << secondsText (report.seconds) << ")";
    out << "\n  matches: "
        << (report.types.isEmpty() ? juce::String ("no type") : report.types.joinIntoString (", "))
        << "\n";
    if (! report.looseTypes.isEmpty())
        out << "  with loose names (--loose-names) it would match: "
            << report.looseTypes.joinIntoString (", ") << "\n";
    for (size_t group = 0; group < kSlotGroupNames.size(); ++group)
        out << "  " << kSlotGroupNames[group] << ": " << verdictText (report, group, request)
            << "\n";
}

void printCounts (const std::vector<FileReport>& reports, std::ostream& out)
{
    out << "\nfiles per type:";
    for (int index = 0; index < tags::kNumTagChoices; ++index)
    {
        const juce::String label = tags::kTagChoiceLabels[static_cast<size_t> (index)];
        if (static_cast<tags::TagChoice> (index) == tags::TagChoice::custom)
            continue;
        int count = 0;
        for (const auto& report : reports)
            count += report.offered && report.types.contains (label) ? 1 : 0;
        out << (index == 0 ? " " : ", ") << label << " " << count;
    }
    out << "\nfiles each slot takes:";
    for (size_t group = 0; group < kSlotGroupNames.size(); ++group)
    {
        int count = 0;
        for (const auto& report : reports)
            count += report.takenBy (group) ? 1 : 0;
        out << (group == 0 ? " " : ", ") << kSlotGroupNames[group] << " " << count;
    }
    out << "\n";
}

struct UsageError
{
    juce::String message;
};

Request parse (const juce::StringArray& args)
{
    Request request;
    juce::StringArray tagLabels;
    for (const char* label : tags::kTagChoiceLabels)
        tagLabels.add (label);

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--loose-names")
            request.matching = tags::Matching::looseNames;
        else if (arg == "--type")
        {
            if (i + 1 >= args.size())
                throw UsageError { "--type needs a value" };
            const int index = tagLabels.indexOf (args[++i], true);
            if (index < 0)
                throw UsageError { "unknown sample type \"" + args[i] +
                                   "\" (one of: " + tagLabels.joinIntoString (", ") + ")" };
            request.tag = static_cast<tags::TagChoice> (index);
        }
        else if (arg.startsWith ("--"))
            throw UsageError { "unknown option " + arg };
        else
            request.folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
    }

    if (request.folders.isEmpty())
        throw UsageError { "give at least one folder" };
    return request;
}
} // namespace

const char* const kUsage = R"(usage: vokra explain FOLDER... [--type NAME] [--loose-names]

Tells, for every audio file below the folders, which sample types its name matches and why
each slot would or would not take it: a name that says another type, a loop word, a length
beyond the slot's limit, or a file no slot can play (one the user may not read, a FIFO or
device, an empty, damaged or absurd file). Every reason is the one the instrument applies.
)";

std::vector<FileReport> explainFolders (const Request& request,
                                        juce::AudioFormatManager& formatManager)
{
    std::vector<FileReport> reports;
    for (const auto& folder : request.folders)
    {
        juce::Array<juce::File> files;
        juce::Array<double> durations;
        const auto first = reports.size();
        std::vector<UnusableFile> unusable;
        SamplePool::scanFolder (folder, formatManager, files, durations, nullptr, nullptr, {},
                                &unusable);
        for (int i = 0; i < files.size(); ++i)
            reports.push_back (reportFor (folder, files.getReference (i), durations[i], request));
        for (const auto& entry : unusable)
        {
            auto report = reportFor (folder, entry.file, 0.0, request);
            report.problem = entry.problem;
            reports.push_back (std::move (report));
        }
        std::sort (reports.begin() + static_cast<std::ptrdiff_t> (first), reports.end(),
                   [] (const FileReport& a, const FileReport& b) { return a.file < b.file; });
        addMisnamedAudio (folder, request, formatManager, reports);
    }
    return reports;
}

juce::String verdictText (const FileReport& report, size_t slotGroup, const Request& request)
{
    if (! report.offered)
        return "no: the extension is not one the scan takes (.wav, .aif, .aiff, .flac, .ogg)";
    if (report.problem.isNotEmpty())
        return "no: unreadable (" + report.problem + ")";

    const auto refusal = report.slots[slotGroup];
    auto text = refusal == Refusal::none
                    ? juce::String ("takes it")
                    : "no: " + describeRefusal (refusal, report.seconds,
                                                filterFor (request, slotGroup, request.matching));
    if (refusal != Refusal::none && request.matching == tags::Matching::wholeWords &&
        refusalFor (audiofiles::fileNameOf (report.file), report.seconds,
                    filterFor (request, slotGroup, tags::Matching::looseNames)) == Refusal::none)
        text << " (with loose names it would)";
    return text;
}

void print (const Request& request, const std::vector<FileReport>& reports, std::ostream& out)
{
    out << "sample type " << labelOf (request.tag) << ", "
        << (request.matching == tags::Matching::looseNames ? "loose names" : "whole words only")
        << "\n\n";
    for (const auto& report : reports)
        printFile (report, request, out);
    printCounts (reports, out);
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    try
    {
        const auto request = parse (args);
        for (const auto& folder : request.folders)
            if (! folder.isDirectory())
            {
                err << "vokra: the sample folder " << folder.getFullPathName()
                    << " does not exist\n";
                return 1;
            }

        juce::AudioFormatManager formatManager;
        formatManager.registerBasicFormats();
        print (request, explainFolders (request, formatManager), out);
        return 0;
    }
    catch (const UsageError& error)
    {
        err << "vokra: " << error.message << "\n\n" << kUsage;
        return 2;
    }
}

} // namespace cv::vokra::explain
