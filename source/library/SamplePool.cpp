#include "SamplePool.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cv::vokra
{

namespace
{

constexpr std::array<std::string_view, 4> kAudioExtensions { ".wav", ".aif", ".aiff", ".flac" };

// Drum hits are short; cymbals, effects and the unfiltered fourth slot may ring longer.
constexpr double kOneShotMaxSeconds = 5.0;
constexpr double kLongOneShotMaxSeconds = 10.0;

struct FilterSettings
{
    tags::TagChoice tag;
    const juce::String& customText;
    bool anyTag;
    bool otherBand;
    double maxSeconds;
};

// JUCE's case-insensitive comparison follows the process locale (a Turkish locale does not pair
// "I" with "i"), so the ASCII extensions are folded by hand.
bool hasAudioExtension (const juce::File& file)
{
    auto extension = file.getFileExtension().toStdString();
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    return std::find (kAudioExtensions.begin(), kAudioExtensions.end(), extension) !=
           kAudioExtensions.end();
}

// A folder's real location, so that a folder reached through a link is recognised.
std::string realPathOf (const juce::File& directory)
{
    const auto path = directory.getFullPathName().toStdString();
    std::error_code error;
    const auto canonical = std::filesystem::canonical (std::filesystem::u8path (path), error);
    return error ? path : canonical.u8string();
}

struct PendingFolder
{
    juce::File folder;
    std::string realPath;
};

// Resolving a path costs a look-up per level, so only links are resolved; any other sub-folder
// lies where its parent does.
PendingFolder pendingSubfolder (const PendingFolder& parent, const juce::File& subfolder)
{
    if (subfolder.isSymbolicLink())
        return { subfolder, realPathOf (subfolder) };

    return { subfolder, parent.realPath + static_cast<char> (juce::File::getSeparatorChar()) +
                            subfolder.getFileName().toStdString() };
}

// Iterative, so a deep tree costs no stack. Every real folder is listed once, so a link that
// points back up the tree ends instead of repeating the walk, and no file is found twice.
// Sub-folders are visited in name order, so which of two links to one folder is listed does not
// depend on the order the file system returns them.
juce::Array<juce::File> findAudioFiles (const juce::File& root,
                                        const SamplePool::StopCheck& shouldStop)
{
    juce::Array<juce::File> found;
    std::vector<PendingFolder> pending { { root, realPathOf (root) } };
    std::unordered_set<std::string> listed;

    while (! pending.empty())
    {
        const auto current = std::move (pending.back());
        pending.pop_back();

        if (! listed.insert (current.realPath).second)
            continue;

        juce::Array<juce::File> subfolders;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 current.folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (shouldStop && shouldStop())
                return {};
            if (entry.isDirectory())
                subfolders.add (entry.getFile());
            else if (hasAudioExtension (entry.getFile()))
                found.add (entry.getFile());
        }

        subfolders.sort();
        for (int i = subfolders.size(); --i >= 0;)
            pending.push_back (pendingSubfolder (current, subfolders.getReference (i)));
    }

    return found;
}

// Only names that may be hits are measured, which spares opening loops and melodic samples.
bool needsLength (const juce::String& fileName)
{
    return ! tags::looksLikeNonSingleHit (fileName) && ! tags::isMelodicOrTonal (fileName);
}

// Reads only the header.
double lengthInSeconds (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || ! (reader->sampleRate > 0.0))
        return 0.0;

    return static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
}

void store (std::atomic<int>* counter, int value)
{
    if (counter != nullptr)
        counter->store (value);
}

double maxSecondsFor (tags::TagChoice tag, bool otherBand)
{
    const bool mayRing = tag == tags::TagChoice::cymbalRide || tag == tags::TagChoice::fx;
    return mayRing || otherBand ? kLongOneShotMaxSeconds : kOneShotMaxSeconds;
}

bool hasLengthLimit (tags::TagChoice tag)
{
    return tag != tags::TagChoice::instrument && tag != tags::TagChoice::instrumentBass;
}

// A melodic tag that must match its own name keeps melodic names; everyone else drops them.
bool keepsMelodicNames (const FilterSettings& settings)
{
    return ! settings.anyTag && tags::isMelodicTag (settings.tag);
}

bool isKickOrSnare (const juce::String& name, const juce::String& customText)
{
    return tags::fileMatchesTag (name, tags::TagChoice::kick, customText) ||
           tags::fileMatchesTag (name, tags::TagChoice::snare, customText);
}

bool passesFilter (const juce::String& name, double seconds, const FilterSettings& settings)
{
    if (tags::looksLikeNonSingleHit (name))
        return false;
    if (tags::isMelodicOrTonal (name) && ! keepsMelodicNames (settings))
        return false;
    if (hasLengthLimit (settings.tag) && seconds > settings.maxSeconds)
        return false;
    if (settings.otherBand && isKickOrSnare (name, settings.customText))
        return false;

    return settings.anyTag || tags::fileMatchesTag (name, settings.tag, settings.customText);
}

} // namespace

SamplePool::SamplePool()
{
    formatManager.registerBasicFormats();
}

void SamplePool::scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                             juce::Array<juce::File>& files, juce::Array<double>& durations,
                             std::atomic<int>* progress, std::atomic<int>* total,
                             const StopCheck& shouldStop)
{
    files.clear();
    durations.clear();
    store (progress, 0);
    store (total, 0);

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    auto found = findAudioFiles (folder, shouldStop);
    found.sort();
    store (total, found.size());

    files.ensureStorageAllocated (found.size());
    durations.ensureStorageAllocated (found.size());

    for (const auto& file : found)
    {
        if (shouldStop && shouldStop())
        {
            files.clear();
            durations.clear();
            return;
        }
        files.add (file);
        durations.add (needsLength (file.getFileName()) ? lengthInSeconds (formatManager, file)
                                                        : 0.0);
        if (progress != nullptr)
            ++*progress;
    }
}

void SamplePool::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    filtered.clear();
    index = -1;
    scanFolder (folder, formatManager, files, durations);
}

void SamplePool::applyFilter (tags::TagChoice tag, const juce::String& customText, bool anyTag,
                              bool otherBand)
{
    const auto current = juce::isPositiveAndBelow (index, filtered.size())
                             ? filtered.getReference (index)
                             : juce::File();
    const FilterSettings settings { tag, customText, anyTag, otherBand,
                                    maxSecondsFor (tag, otherBand) };

    filtered.clearQuick();
    for (int i = 0; i < files.size(); ++i)
    {
        // An entry without a measured length passes the length rule.
        const auto seconds = i < durations.size() ? durations.getUnchecked (i) : 0.0;
        if (passesFilter (files.getReference (i).getFileName(), seconds, settings))
            filtered.add (files.getReference (i));
    }

    index = filtered.indexOf (current);
}

} // namespace cv::vokra
