#include "SamplePool.h"

#include "library/AudioFiles.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cv::vokra
{

namespace
{

// Drum hits are short; cymbals, effects and the unfiltered fourth slot may ring longer.
constexpr double kOneShotMaxSeconds = 5.0;
constexpr double kLongOneShotMaxSeconds = 10.0;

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
                            audiofiles::fileNameOf (subfolder).toStdString() };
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
            else if (audiofiles::hasAudioExtension (entry.getFile().getFullPathName()))
                found.add (entry.getFile());
        }

        subfolders.sort();
        for (int i = subfolders.size(); --i >= 0;)
            pending.push_back (pendingSubfolder (current, subfolders.getReference (i)));
    }

    return found;
}

void store (std::atomic<int>* counter, int value)
{
    if (counter != nullptr)
        counter->store (value);
}

bool isKickOrSnare (const juce::String& name, tags::Matching matching)
{
    return tags::fileMatchesTag (name, tags::TagChoice::kick, {}, matching) ||
           tags::fileMatchesTag (name, tags::TagChoice::snare, {}, matching);
}

} // namespace

SlotFilter SlotFilter::forSlot (tags::TagChoice tag, bool fourthSlot, tags::Matching matching)
{
    return { tag, fourthSlot || tag == tags::TagChoice::custom, fourthSlot, matching };
}

double SlotFilter::maxSeconds() const
{
    if (tag == tags::TagChoice::instrument || tag == tags::TagChoice::instrumentBass)
        return std::numeric_limits<double>::infinity();

    const bool mayRing = tag == tags::TagChoice::cymbalRide || tag == tags::TagChoice::fx;
    return mayRing || otherBand ? kLongOneShotMaxSeconds : kOneShotMaxSeconds;
}

// A name that names the slot's own type is that type even when it also looks melodic ("808
// Kick"), and Custom takes any one-shot: only the fourth slot refuses melodic names outright.
Refusal refusalFor (const juce::String& fileName, double seconds, const SlotFilter& filter)
{
    if (tags::looksLikeNonSingleHit (fileName, filter.matching))
        return Refusal::loopOrTempo;
    if (! filter.anyTag && ! tags::fileMatchesTag (fileName, filter.tag, {}, filter.matching))
        return Refusal::otherType;
    if (filter.otherBand && tags::isMelodicOrTonal (fileName, filter.matching))
        return Refusal::melodic;
    if (seconds > filter.maxSeconds())
        return Refusal::tooLong;
    if (filter.otherBand && isKickOrSnare (fileName, filter.matching))
        return Refusal::kickOrSnare;

    return Refusal::none;
}

namespace
{
juce::String secondsText (double seconds)
{
    return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
}
} // namespace

juce::String describeRefusal (Refusal refusal, double seconds, const SlotFilter& filter)
{
    switch (refusal)
    {
    case Refusal::none:
        return {};
    case Refusal::loopOrTempo:
        return "a loop word or a tempo in the name";
    case Refusal::otherType:
        return juce::String ("the name does not say ") +
               tags::kTagChoiceLabels[static_cast<size_t> (filter.tag)];
    case Refusal::melodic:
        return "a melodic name (808, bass, instrument); this slot takes none";
    case Refusal::tooLong:
        return "too long for the slot (" + secondsText (seconds) + ", at most " +
               secondsText (filter.maxSeconds()) + ")";
    case Refusal::kickOrSnare:
        return "a kick or a snare; this slot takes neither";
    }
    return {};
}

SamplePool::SamplePool()
{
    formatManager.registerBasicFormats();
}

void SamplePool::scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                             juce::Array<juce::File>& files, juce::Array<double>& durations,
                             std::atomic<int>* progress, std::atomic<int>* total,
                             const StopCheck& shouldStop, std::vector<UnusableFile>* unusable)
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
        if (progress != nullptr)
            ++*progress;
        // Any name but a loop's may be kept by some slot, and then its header decides: only
        // the header is read.
        if (tags::looksLikeNonSingleHit (audiofiles::fileNameOf (file)))
        {
            files.add (file);
            durations.add (0.0);
            continue;
        }
        const auto opened = audiofiles::openFile (formatManager, file);
        if (! opened.usable())
        {
            if (unusable != nullptr)
                unusable->push_back ({ file, opened.problem });
            continue;
        }
        files.add (file);
        durations.add (opened.seconds);
    }
}

void SamplePool::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    filtered.clear();
    index = -1;
    scanFolder (folder, formatManager, files, durations);
}

void SamplePool::applyFilter (const SlotFilter& filter)
{
    const auto current = juce::isPositiveAndBelow (index, filtered.size())
                             ? filtered.getReference (index)
                             : juce::File();

    filtered.clearQuick();
    for (int i = 0; i < files.size(); ++i)
    {
        const auto seconds = i < durations.size() ? durations.getUnchecked (i) : 0.0;
        if (refusalFor (audiofiles::fileNameOf (files.getReference (i)), seconds, filter) ==
            Refusal::none)
            filtered.add (files.getReference (i));
    }

    index = filtered.indexOf (current);
}

bool SamplePool::forget (const juce::File& file)
{
    const int position = files.indexOf (file);
    if (position < 0)
        return false;
    const auto current = juce::isPositiveAndBelow (index, filtered.size())
                             ? filtered.getReference (index)
                             : juce::File();
    files.remove (position);
    if (position < durations.size())
        durations.remove (position);
    filtered.removeFirstMatchingValue (file);
    index = filtered.indexOf (current);
    return true;
}

} // namespace cv::vokra
