/*
 * Explains, for each audio file below the given folders, which types the slots would take it as
 * and why each slot would or would not take it. explainFolders scans with the library's own scan
 * and builds reports through reportFor. reportFor tries every named type against the first slots'
 * filter and stores each slot group's refusal for the chosen type. Unreadable files get reports
 * with a problem and no types. Files that have an unscanned extension but still open in a reader
 * are appended as not offered. verdictText, typesText and jsonLine turn reports into text, print
 * and printJson write them, and run ties parsing, checking, scanning, saving the sound index and
 * printing together.
 */
#include "vokra/Explain.h"

#include "files/Text.h"
#include "library/AudioFiles.h"
#include "library/SoundIndex.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace cv::vokra::explain
{
namespace
{
// Group index 0 is slots 1-3 and index 1 is slot 4, matching the fourth-slot flag in filterFor.
constexpr std::array<const char*, 2> kSlotGroupNames { "slots 1-3", "slot 4" };

SlotFilter filterFor (const Request& request, size_t slotGroup, tags::Matching matching)
{
    return SlotFilter::forSlot (request.tag, slotGroup == 1, matching);
}

juce::String labelOf (tags::TagChoice tag)
{
    return tags::kTagChoiceLabels[static_cast<size_t> (tag)];
}

// Every type but Custom, which takes any one-shot and so says nothing of the file.
std::vector<tags::TagChoice> namedTypes()
{
    std::vector<tags::TagChoice> named;
    for (int index = 0; index < tags::kNumTagChoices; ++index)
        if (const auto tag = static_cast<tags::TagChoice> (index); tag != tags::TagChoice::custom)
            named.push_back (tag);
    return named;
}

// Asks whether slots 1-3 would take the file if the given tag were chosen, whatever the request's
// tag. This is how every type a file passes is found.
Refusal firstSlotsRefusal (const FileReport& report, tags::TagChoice tag, tags::Matching matching)
{
    return refusalFor (audiofiles::fileNameOf (report.file), report.facts,
                       SlotFilter::forSlot (tag, false, matching));
}

// Ordered from strictest to widest. verdictText compares levels with >, so this enum order
// matters.
constexpr std::array<tags::Matching, 3> kLevels { tags::Matching::words, tags::Matching::names,
                                                  tags::Matching::sound };

FileReport reportFor (const juce::File& folder, const juce::File& file, const SampleFacts& facts,
                      const Request& request)
{
    FileReport report;
    report.folder = folder;
    report.file = file;
    report.facts = facts;

    const auto name = audiofiles::fileNameOf (file);
    for (const auto tag : namedTypes())
    {
        // A type taken at the request's level is stored together with how it matched; types and
        // how stay index-aligned.
        if (firstSlotsRefusal (report, tag, request.matching) == Refusal::none)
        {
            report.types.add (labelOf (tag));
            report.how.push_back (howMatched (name, facts, tag, request.matching));
        }
        else if (request.matching == tags::Matching::words &&
                 firstSlotsRefusal (report, tag, tags::Matching::sound) == Refusal::none)
            report.moreTypes.add (labelOf (tag));
    }

    // Each slot group's refusal is for the request's tag, not for the types found above.
    for (size_t group = 0; group < report.slots.size(); ++group)
        report.slots[group] =
            refusalFor (name, facts, filterFor (request, group, request.matching));
    return report;
}

// Files the scan passes over by their extension although a reader opens them.
void addMisnamedAudio (const juce::File& folder, const Request& request,
                       juce::AudioFormatManager& formatManager, std::vector<FileReport>& reports)
{
    // Symlinks are not followed. Files with an audio extension are skipped because the scan
    // already reported them.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (audiofiles::hasAudioExtension (file.getFullPathName()))
            continue;
        const auto opened = audiofiles::openFile (formatManager, file);
        if (opened.reader == nullptr)
            continue;
        // Only the length is known for these files, so no sound analysis feeds their report.
        // Because offered is false, every verdict names the extension.
        auto report = reportFor (folder, file, SampleFacts::ofLength (opened.seconds), request);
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
    // A path outside the folder is returned whole. For folder /a, the file /a/b/c.wav gives
    // b/c.wav.
    if (bytes.substr (0, prefix.size()) != prefix)
        return path;
    const auto rest = bytes.substr (prefix.size());
    return juce::String (juce::CharPointer_UTF8 (rest.data()),
                         juce::CharPointer_UTF8 (rest.data() + rest.size()));
}

juce::String secondsText (double seconds)
{
    // Two decimals under ten seconds and one above, so 12.34 prints as 12.3 s.
    return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
}

juce::String lengthText (const SampleFacts& facts)
{
    // Empty when the length is unknown or zero. The audible span is added only when it is known
    // and shorter than the file.
    if (facts.seconds <= 0.0)
        return {};
    auto text = " (" + secondsText (facts.seconds);
    if (facts.audibleSeconds > 0.0 && facts.audibleSeconds < facts.seconds)
        text << ", sounds for " << secondsText (facts.audibleSeconds);
    return text + ")";
}

juce::String soundText (const SampleFacts& facts)
{
    if (! facts.analysed)
        return {};
    // The confidence is scaled to a whole percentage, so 0.876 prints as 88 %.
    const auto confidence = juce::String (juce::roundToInt (facts.confidence * 100.0f)) + " %";
    return facts.sound.has_value() ? labelOf (*facts.sound) + " (" + confidence + " sure)"
                                   : "unsure (" + confidence + ")";
}

juce::String typesText (const FileReport& report)
{
    juce::StringArray parts;
    for (int i = 0; i < report.types.size(); ++i)
        parts.add (report.types[i] + " (" +
                   kMatchKindNames[static_cast<size_t> (report.how[static_cast<size_t> (i)])] +
                   ")");
    // Relies on types and how having been filled together in reportFor.
    return parts.isEmpty() ? juce::String ("no type") : parts.joinIntoString (", ");
}

void printFile (const FileReport& report, const Request& request, std::ostream& out)
{
    // The path goes through text::plain before printing, like every name this tool writes.
    out << text::plain (relativePath (report)) << lengthText (report.facts);
    out << "\n  taken as: " << typesText (report) << "\n";
    if (const auto sound = soundText (report.facts); sound.isNotEmpty())
        out << "  its sound: " << sound << "\n";
    if (! report.moreTypes.isEmpty())
        out << "  with --match names or sound it would be taken as: "
            << report.moreTypes.joinIntoString (", ") << "\n";
    for (size_t group = 0; group < kSlotGroupNames.size(); ++group)
        out << "  " << kSlotGroupNames[group] << ": " << verdictText (report, group, request)
            << "\n";
}

// Counts files that slots 1-3 would take as the request's tag at the given level.
int countTaken (const std::vector<FileReport>& reports, const Request& request,
                tags::Matching matching)
{
    int count = 0;
    for (const auto& report : reports)
        count += takenAt (report, request, matching) ? 1 : 0;
    return count;
}

void printCounts (const std::vector<FileReport>& reports, const Request& request, std::ostream& out)
{
    out << "\nfiles per type:";
    for (int index = 0; index < tags::kNumTagChoices; ++index)
    {
        const juce::String label = tags::kTagChoiceLabels[static_cast<size_t> (index)];
        if (static_cast<tags::TagChoice> (index) == tags::TagChoice::custom)
            continue;
        int count = 0;
        // Only offered files count, and Custom is skipped because it says nothing of a file.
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
    // Only under whole words are the gains of wider levels shown. If 10 files are taken by words
    // and 14 by names, this prints "--match names 4 more".
    if (request.matching != tags::Matching::words)
        return;
    const int taken = countTaken (reports, request, tags::Matching::words);
    out << "other levels, slots 1-3 as " << labelOf (request.tag) << ":";
    for (const auto level : { tags::Matching::names, tags::Matching::sound })
        out << (level == tags::Matching::names ? " " : ", ") << "--match "
            << tags::kMatchingNames[static_cast<size_t> (level)] << " "
            << countTaken (reports, request, level) - taken << " more";
    out << "\n";
}

std::string number (double value)
{
    // Four decimal places for every number in the JSON.
    return juce::String (value, 4).toStdString();
}

// Builds one JSON object per file on a single line. Strings go through text::json, and an unknown
// audible length or an absent sound is written as null.
std::string jsonLine (const FileReport& report, const Request& request)
{
    std::string line = "{\"path\": " + text::json (report.file.getFullPathName());
    line += ", \"seconds\": " + number (report.facts.seconds);
    line += ", \"audible_seconds\": " + (report.facts.audibleSeconds > 0.0
                                             ? number (report.facts.audibleSeconds)
                                             : std::string ("null"));
    std::string types, how, refused;
    for (int i = 0; i < report.types.size(); ++i)
    {
        types += (i == 0 ? "" : ", ") + text::json (report.types[i]);
        how +=
            (i == 0 ? "" : ", ") + text::json (report.types[i]) + ": " +
            text::json (kMatchKindNames[static_cast<size_t> (report.how[static_cast<size_t> (i)])]);
    }
    for (const auto tag : namedTypes())
        if (! report.types.contains (labelOf (tag)))
        {
            // Unoffered or unreadable files give the same reason for every type: the slots 1-3
            // verdict without its "no: ". Other files give the refusal for that particular type.
            const auto reason =
                ! report.offered || report.problem.isNotEmpty()
                    ? verdictText (report, 0, request).fromFirstOccurrenceOf ("no: ", false, false)
                    : describeRefusal (firstSlotsRefusal (report, tag, request.matching),
                                       report.facts,
                                       SlotFilter::forSlot (tag, false, request.matching));
            refused += (refused.empty() ? "" : ", ") + text::json (labelOf (tag)) + ": " +
                       text::json (reason);
        }
    line += ", \"types\": [" + types + "], \"how\": {" + how + "}";
    line +=
        ", \"sound\": " + (report.facts.sound.has_value()
                               ? "{\"type\": " + text::json (labelOf (*report.facts.sound)) +
                                     ", \"confidence\": " + number (report.facts.confidence) + "}"
                               : std::string ("null"));
    line += ", \"refused\": {" + refused + "}";
    line += ", \"type\": " + text::json (labelOf (request.tag));
    line += ", \"slots_1_3\": " + text::json (verdictText (report, 0, request));
    line += ", \"slot_4\": " + text::json (verdictText (report, 1, request));
    return line + "}";
}

// Thrown by parse and caught in run, which prints it with the usage text.
struct UsageError
{
    juce::String message;
};

// Later options override earlier ones, and --loose-names is the same as --match names. Any
// argument not starting with "--" is a folder, resolved against the working directory.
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
            request.matching = tags::Matching::names;
        else if (arg == "--json")
            request.json = true;
        else if (arg == "--match")
        {
            // Checked before ++i, so a missing value is reported rather than read past the end.
            if (i + 1 >= args.size())
                throw UsageError { "--match needs a value" };
            const auto level = tags::matchingFromName (args[++i]);
            if (! level.has_value())
                throw UsageError { "unknown matching level \"" + args[i] +
                                   "\" (one of: words, names, sound)" };
            request.matching = *level;
        }
        else if (arg == "--type")
        {
            if (i + 1 >= args.size())
                throw UsageError { "--type needs a value" };
            // indexOf with true ignores case. Because labels were added in kTagChoiceLabels order,
            // the index is the TagChoice value.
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

const char* const kUsage =
    R"(usage: vokra explain FOLDER... [--type NAME] [--match words|names|sound] [--json]

Tells, for every audio file below the folders, which sample types the first three slots take
it as and how (a whole word, another name form, or its sound), and why each slot would or
would not take it: a name that says another type, a loop word, a length beyond the slot's
limit, or a file no slot can play (one the user may not read, a FIFO or device, an empty,
damaged or absurd file). Every reason is the one the instrument applies. Under whole words
it also counts the files the other levels would add.

  --match LEVEL   words (the default), names (any name form, audible lengths) or sound (as
                  names, and a name that says no type takes its sound's). --loose-names is
                  --match names. Sounds are analysed whatever the level, and kept in the
                  user's cache folder, so a second run over the same files is quick.
  --json          one JSON object per file and line: "path", "seconds", "audible_seconds",
                  "types", "how", "sound", "refused", and for --type "slots_1_3", "slot_4"
)";

// The scan always runs at the sound level, so every file's sound is analysed and cached, while
// reports are built at the request's level. When a counter is given, it is passed to the scan.
std::vector<FileReport> explainFolders (const Request& request,
                                        juce::AudioFormatManager& formatManager, SoundIndex* index,
                                        std::atomic<int>* analysed)
{
    std::vector<FileReport> reports;
    for (const auto& folder : request.folders)
    {
        juce::Array<juce::File> files;
        juce::Array<double> durations;
        std::vector<SampleFacts> facts;
        const auto first = reports.size();
        std::vector<UnusableFile> unusable;
        SamplePool::scanFolder (folder, formatManager, files, durations, facts,
                                { tags::Matching::sound, index, analysed }, nullptr, nullptr, {},
                                &unusable);
        for (int i = 0; i < files.size(); ++i)
            reports.push_back (reportFor (folder, files.getReference (i),
                                          facts[static_cast<size_t> (i)], request));
        for (const auto& entry : unusable)
        {
            auto report = reportFor (folder, entry.file, {}, request);
            report.problem = entry.problem;
            report.types.clear(); // no slot plays it, whatever its name says
            report.how.clear();
            report.moreTypes.clear();
            reports.push_back (std::move (report));
        }
        // Sorts only this folder's range, from first onward, so folders stay in command-line order
        // and unusable files mix in by path.
        std::sort (reports.begin() + static_cast<std::ptrdiff_t> (first), reports.end(),
                   [] (const FileReport& a, const FileReport& b) { return a.file < b.file; });
        // Misnamed files come after the sorted ones of the same folder.
        addMisnamedAudio (folder, request, formatManager, reports);
    }
    return reports;
}

juce::String verdictText (const FileReport& report, size_t slotGroup, const Request& request)
{
    // Checked in order: wrong extension, unreadable, refused, taken. Only the first that applies
    // is reported.
    if (! report.offered)
        return "no: the extension is not one the scan takes (.wav, .aif, .aiff, .flac, .ogg)";
    if (report.problem.isNotEmpty())
        return "no: unreadable (" + report.problem + ")";

    const auto refusal = report.slots[slotGroup];
    if (refusal != Refusal::none)
    {
        auto text = "no: " + describeRefusal (refusal, report.facts,
                                              filterFor (request, slotGroup, request.matching));
        // A refusal names the first wider level under which the slot would take the file.
        for (const auto level : kLevels)
            if (level > request.matching &&
                refusalFor (audiofiles::fileNameOf (report.file), report.facts,
                            filterFor (request, slotGroup, level)) == Refusal::none)
                return text + " (with --match " +
                       tags::kMatchingNames[static_cast<size_t> (level)] + " it would)";
        return text;
    }
    // The name-form or sound note is given only for slots 1-3, and only when their filter is not
    // the any-tag one.
    if (slotGroup == 0 && ! filterFor (request, slotGroup, request.matching).anyTag)
    {
        const auto how = howMatched (audiofiles::fileNameOf (report.file), report.facts,
                                     request.tag, request.matching);
        if (how == MatchKind::name)
            return "takes it (by a name form)";
        if (how == MatchKind::sound)
            return "takes it (by its sound)";
    }
    return "takes it";
}

bool takenAt (const FileReport& report, const Request& request, tags::Matching matching)
{
    // Used for counts at any level. Unoffered and unreadable files are never taken.
    return report.offered && report.problem.isEmpty() &&
           firstSlotsRefusal (report, request.tag, matching) == Refusal::none;
}

void print (const Request& request, const std::vector<FileReport>& reports, std::ostream& out)
{
    static const std::array<const char*, 3> kLevelTexts { "whole words only", "any name form",
                                                          "name and sound" };
    out << "sample type " << labelOf (request.tag) << ", "
        << kLevelTexts[static_cast<size_t> (request.matching)] << "\n\n";
    for (const auto& report : reports)
        printFile (report, request, out);
    printCounts (reports, request, out);
}

void printJson (const Request& request, const std::vector<FileReport>& reports, std::ostream& out)
{
    for (const auto& report : reports)
        out << jsonLine (report, request) << "\n";
}

namespace
{
bool isTerminal (std::ostream& stream)
{
    // Only stderr attached to a terminal counts, so pipes and other streams get no carriage-return
    // progress.
    return &stream == &std::cerr && ::isatty (STDERR_FILENO) != 0;
}

// The scan on a worker, so that a terminal can be told how far the analysis got.
std::vector<FileReport> analyseWithProgress (const Request& request,
                                             juce::AudioFormatManager& formatManager,
                                             SoundIndex& index, std::ostream& err)
{
    if (! isTerminal (err))
        return explainFolders (request, formatManager, &index);

    std::atomic<int> analysed { 0 };
    std::vector<FileReport> reports;
    std::atomic<bool> done { false };
    // The worker fills reports, which are read only after join. The atomic done flag ends the
    // polling loop.
    std::thread worker (
        [&]
        {
            reports = explainFolders (request, formatManager, &index, &analysed);
            done = true;
        });
    int shown = 0;
    constexpr int kPollMs = 100;
    while (! done.load())
    {
        // The line is rewritten only when the count has changed, at most once per 100 ms poll.
        if (const int now = analysed.load(); now != shown)
            err << "\ranalysing sounds: " << (shown = now) << " files" << std::flush;
        std::this_thread::sleep_for (std::chrono::milliseconds (kPollMs));
    }
    worker.join();
    // Blanks the progress line only if one was shown.
    if (shown > 0)
        err << "\r" << std::string (48, ' ') << "\r" << std::flush;
    return reports;
}
} // namespace

// Exit status 0 on success, 1 for a folder that does not exist, and 2 for a usage error, which is
// printed with the usage text.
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
        auto& index = SoundIndex::shared();
        const auto reports = analyseWithProgress (request, formatManager, index, err);
        // The index is saved after the scan and before printing, so the next run can reuse the
        // analysis.
        index.save();
        if (request.json)
            printJson (request, reports, out);
        else
            print (request, reports, out);
        return 0;
    }
    catch (const UsageError& error)
    {
        err << "vokra: " << error.message << "\n\n" << kUsage;
        return 2;
    }
}

} // namespace cv::vokra::explain
