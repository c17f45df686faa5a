/*
 * Builds the pool of sample files a slot may draw from and filters it per slot. A scan walks the
 * folder tree once per real folder, reads each file's header and, by matching level, measures the
 * audible length and the type its sound gives, reusing an index where it holds them; files,
 * durations and facts are kept as parallel lists. refusalFor judges one file against a slot's
 * filter, and applyFilter keeps the files with no refusal while holding on to the current one.
 * forget removes a file from every list and keeps the current file selected when it remains.
 */
#include "SamplePool.h"

#include "library/AudioFiles.h"
#include "library/SoundClassifier.h"
#include "library/SoundFeatures.h"
#include "library/SoundIndex.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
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
    // On any error, such as a folder that no longer exists, the path as given stands in as its
    // real path.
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

    // A plain sub-folder of a linked folder thus gets a real path beneath the link's target, and
    // the name is taken from its bytes so a non-UTF-8 name survives.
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
    // A stack of folders still to list, seeded with the root.
    std::vector<PendingFolder> pending { { root, realPathOf (root) } };
    std::unordered_set<std::string> listed;

    while (! pending.empty())
    {
        const auto current = std::move (pending.back());
        pending.pop_back();

        // A real path already listed is skipped, so a link back to an ancestor, or a second link
        // to one folder, is walked only once.
        if (! listed.insert (current.realPath).second)
            continue;

        juce::Array<juce::File> subfolders;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 current.folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // Stopping mid-walk returns an empty list, never a partial one.
            if (shouldStop && shouldStop())
                return {};
            if (entry.isDirectory())
                subfolders.add (entry.getFile());
            else if (audiofiles::hasAudioExtension (entry.getFile().getFullPathName()))
                found.add (entry.getFile());
        }

        // Sorted, then pushed last-first so the stack pops them in name order: sub-folders a, b, c
        // are pushed c, b, a, and a is listed first.
        subfolders.sort();
        for (int i = subfolders.size(); --i >= 0;)
            pending.push_back (pendingSubfolder (current, subfolders.getReference (i)));
    }

    return found;
}

// A null counter is allowed, so callers may skip progress reporting.
void store (std::atomic<int>* counter, int value)
{
    if (counter != nullptr)
        counter->store (value);
}

// The level a name is read at: the sound level reads names as the names level does.
tags::Matching nameLevel (tags::Matching matching)
{
    return matching == tags::Matching::sound ? tags::Matching::names : matching;
}

// The sound picks the type only at the sound level, only when the analysis was sure, and only when
// the name names no type; a name that names any type always outweighs the sound.
bool soundDecides (const juce::String& name, const SampleFacts& facts, tags::Matching matching)
{
    return matching == tags::Matching::sound && facts.sound.has_value() &&
           ! tags::nameSaysAnyType (name, tags::Matching::names);
}

bool isType (const juce::String& name, const SampleFacts& facts, tags::TagChoice tag,
             tags::Matching matching)
{
    // A file is a type when its name says so at the name level, or when its sound decides and gave
    // that type.
    return tags::fileMatchesTag (name, tag, {}, nameLevel (matching)) ||
           (soundDecides (name, facts, matching) && *facts.sound == tag);
}

bool isKickOrSnare (const juce::String& name, const SampleFacts& facts, tags::Matching matching)
{
    return isType (name, facts, tags::TagChoice::kick, matching) ||
           isType (name, facts, tags::TagChoice::snare, matching);
}

// The shortest limit any slot applies: a file within it needs no audible length.
constexpr double kShortestLimitSeconds = kOneShotMaxSeconds;

// Measures what the level needs of one opened file, from the index where it holds it. Nothing when
// stopped on the way.
std::optional<SampleFacts> factsOf (const juce::File& file, const juce::String& name,
                                    audiofiles::OpenedFile& opened, const ScanOptions& options,
                                    const SamplePool::StopCheck& shouldStop)
{
    auto facts = SampleFacts::ofLength (opened.seconds);
    // The words level applies limits to the header length alone, so nothing is decoded.
    if (options.matching == tags::Matching::words)
        return facts;
    // A file within 5 s fits every slot's limit by its header length, so its audible length is not
    // needed.
    const bool needsAudible = opened.seconds > kShortestLimitSeconds;
    const bool needsSound = options.matching == tags::Matching::sound &&
                            ! tags::nameSaysAnyType (name, tags::Matching::names);
    if (! needsAudible && ! needsSound)
        return facts;

    // An index entry serves when it was analysed, or when only the audible length is wanted; its
    // file length is refreshed from the header just read.
    if (options.index != nullptr)
        if (auto kept = options.index->find (file);
            kept.has_value() && (kept->analysed || ! needsSound))
        {
            kept->seconds = opened.seconds;
            return kept;
        }

    bool stopped = false;
    // The stop check also records that it fired, so a stop inside the decoding helpers is told
    // apart from a file that did not decode.
    const sound::StopCheck heard = [&stopped, &shouldStop]
    { return stopped = shouldStop && shouldStop(); };
    const auto audible = sound::audibleSeconds (*opened.reader, kAudibleFloorDb, heard);
    if (stopped)
        return std::nullopt;
    if (! audible.has_value())
        return facts; // the file did not decode: its header's length stands
    facts.audibleSeconds = *audible;
    if (needsSound)
    {
        // Marked analysed even when measuring fails, so the file reads as analysed with an unsure
        // sound, and a later index hit does not analyse it again.
        facts.analysed = true;
        const auto features = sound::measure (*opened.reader, *audible, heard);
        if (stopped)
            return std::nullopt;
        if (features.has_value())
        {
            const auto verdict = sound::classify (*features);
            facts.sound = verdict.type();
            facts.confidence = verdict.confidence;
        }
    }
    // Stored only after every needed measurement finished; a stopped or undecodable file is never
    // stored.
    if (options.index != nullptr)
        options.index->store (file, facts);
    return facts;
}
} // namespace

SlotFilter SlotFilter::forSlot (tags::TagChoice tag, bool fourthSlot, tags::Matching matching)
{
    // Custom and the fourth slot take any type; only the fourth slot refuses other bands' kinds.
    return { tag, fourthSlot || tag == tags::TagChoice::custom, fourthSlot, matching };
}

double SlotFilter::maxSeconds() const
{
    // Instrument slots take any length.
    if (tag == tags::TagChoice::instrument || tag == tags::TagChoice::instrumentBass)
        return std::numeric_limits<double>::infinity();

    const bool mayRing = tag == tags::TagChoice::cymbalRide || tag == tags::TagChoice::fx;
    // A Hat in an ordinary slot allows 5 s; in the fourth slot, or for Cymbal / Ride or FX, 10 s.
    return mayRing || otherBand ? kLongOneShotMaxSeconds : kOneShotMaxSeconds;
}

// A name that names the slot's own type is that type even when it also looks melodic ("808
// Kick"), and Custom takes any one-shot: only the fourth slot refuses melodic names outright.
Refusal refusalFor (const juce::String& fileName, const SampleFacts& facts,
                    const SlotFilter& filter)
{
    // Checks run in a fixed order and the first that fails is the refusal reported, so a
    // loop-named file that is also too long reports loopOrTempo.
    const auto names = nameLevel (filter.matching);
    if (tags::looksLikeNonSingleHit (fileName, names))
        return Refusal::loopOrTempo;
    if (! filter.anyTag && ! isType (fileName, facts, filter.tag, filter.matching))
        return Refusal::otherType;
    if (filter.otherBand && tags::isMelodicOrTonal (fileName, names))
        return Refusal::melodic;
    // At any level but words, the audible length is compared when it was measured, so a 9 s file
    // that sounds for 3 s fits a 5 s slot.
    if (facts.lengthFor (filter.matching) > filter.maxSeconds())
        return Refusal::tooLong;
    if (filter.otherBand && isKickOrSnare (fileName, facts, filter.matching))
        return Refusal::kickOrSnare;

    return Refusal::none;
}

Refusal refusalFor (const juce::String& fileName, double seconds, const SlotFilter& filter)
{
    // Only the header length is known here, so no audible length or sound takes part.
    return refusalFor (fileName, SampleFacts::ofLength (seconds), filter);
}

MatchKind howMatched (const juce::String& fileName, const SampleFacts& facts, tags::TagChoice tag,
                      tags::Matching matching)
{
    // Whole words are tried first, then the names level (not at the words level), then the sound;
    // the first that matches is reported.
    if (tags::fileMatchesTag (fileName, tag, {}, tags::Matching::words))
        return MatchKind::word;
    if (matching != tags::Matching::words &&
        tags::fileMatchesTag (fileName, tag, {}, tags::Matching::names))
        return MatchKind::name;
    if (soundDecides (fileName, facts, matching) && *facts.sound == tag)
        return MatchKind::sound;
    return MatchKind::none;
}

namespace
{
juce::String secondsText (double seconds)
{
    // Two decimals under 10 s, one above: 3.456 gives "3.46 s", 12.34 gives "12.3 s".
    return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
}
} // namespace

juce::String describeRefusal (Refusal refusal, double seconds, const SlotFilter& filter)
{
    return describeRefusal (refusal, SampleFacts::ofLength (seconds), filter);
}

juce::String describeRefusal (Refusal refusal, const SampleFacts& facts, const SlotFilter& filter)
{
    // The length the limit was applied to, which may be the audible one.
    const auto seconds = facts.lengthFor (filter.matching);
    switch (refusal)
    {
    case Refusal::none:
        return {};
    case Refusal::loopOrTempo:
        return "a loop word or a tempo in the name";
    case Refusal::otherType:
        // At the sound level, an analysed file names its sound's type, or "unsure" when the
        // analysis gave none.
        if (filter.matching == tags::Matching::sound && facts.analysed)
            return juce::String ("the name says no type, and its sound is ") +
                   (facts.sound.has_value()
                        ? tags::kTagChoiceLabels[static_cast<size_t> (*facts.sound)]
                        : "unsure");
        return juce::String ("the name does not say ") +
               tags::kTagChoiceLabels[static_cast<size_t> (filter.tag)];
    case Refusal::melodic:
        return "a melodic name (808, bass, instrument); this slot takes none";
    case Refusal::tooLong:
        // When the audible length is shorter than the file, both are shown, as "sounds for 6.20 s
        // of 9.00 s, at most 5.00 s".
        return "too long for the slot (" +
               (seconds < facts.seconds
                    ? "sounds for " + secondsText (seconds) + " of " + secondsText (facts.seconds)
                    : secondsText (seconds)) +
               ", at most " + secondsText (filter.maxSeconds()) + ")";
    case Refusal::kickOrSnare:
        return "a kick or a snare; this slot takes neither";
    }
    // Reached only for a value outside the listed cases.
    return {};
}

SamplePool::SamplePool()
{
    // The pool's own formats, used by setFolder's scans.
    formatManager.registerBasicFormats();
}

void SamplePool::scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                             juce::Array<juce::File>& files, juce::Array<double>& durations,
                             std::atomic<int>* progress, std::atomic<int>* total,
                             const StopCheck& shouldStop, std::vector<UnusableFile>* unusable)
{
    std::vector<SampleFacts> facts;
    // Scans at the default options and discards the facts, leaving only files and durations.
    scanFolder (folder, formatManager, files, durations, facts, {}, progress, total, shouldStop,
                unusable);
}

void SamplePool::scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                             juce::Array<juce::File>& files, juce::Array<double>& durations,
                             std::vector<SampleFacts>& facts, const ScanOptions& options,
                             std::atomic<int>* progress, std::atomic<int>* total,
                             const StopCheck& shouldStop, std::vector<UnusableFile>* unusable)
{
    // Outputs and counters are reset first, so a missing or empty folder leaves empty lists and
    // zero counts.
    files.clear();
    durations.clear();
    facts.clear();
    store (progress, 0);
    store (total, 0);
    store (options.analysed, 0);

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    auto found = findAudioFiles (folder, shouldStop);
    // Sorted by full path, so the pool's order does not depend on the walk.
    found.sort();
    // The total is set before any file is opened, so progress can be shown against it.
    store (total, found.size());

    files.ensureStorageAllocated (found.size());
    durations.ensureStorageAllocated (found.size());
    facts.reserve (static_cast<size_t> (found.size()));

    for (const auto& file : found)
    {
        // A stop clears all three lists rather than leaving a partial pool.
        if (shouldStop && shouldStop())
        {
            files.clear();
            durations.clear();
            facts.clear();
            return;
        }
        if (progress != nullptr)
            ++*progress;
        // Any name but a loop's may be kept by some slot, and then its header decides: only
        // the header is read.
        const auto name = audiofiles::fileNameOf (file);
        // Loop-named files are kept unopened with a zero length and default facts, keeping files,
        // durations and facts aligned index by index.
        if (tags::looksLikeNonSingleHit (name))
        {
            files.add (file);
            durations.add (0.0);
            facts.push_back ({});
            continue;
        }
        auto opened = audiofiles::openFile (formatManager, file);
        // A file that cannot be a sample is left out of the pool, and reported only when a list
        // for it was given.
        if (! opened.usable())
        {
            if (unusable != nullptr)
                unusable->push_back ({ file, opened.problem });
            continue;
        }
        // Nothing back means the scan was stopped during measuring, so it is abandoned like any
        // other stop.
        const auto measured = factsOf (file, name, opened, options, shouldStop);
        if (! measured.has_value())
        {
            files.clear();
            durations.clear();
            facts.clear();
            return;
        }
        // Counts files that needed decoding, whether for their audible length or their sound.
        if (options.analysed != nullptr && (measured->analysed || measured->audibleSeconds > 0.0))
            ++*options.analysed;
        files.add (file);
        // durations holds the header length; the audible length lives in the facts.
        durations.add (opened.seconds);
        facts.push_back (*measured);
    }
}

void SamplePool::setFolder (const juce::File& newFolder, const ScanOptions& options)
{
    // The filtered list and its position belong to the old folder and are dropped before the scan.
    folder = newFolder;
    filtered.clear();
    index = -1;
    scanFolder (folder, formatManager, files, durations, facts, options);
    // Records the level scanned for, which measuredFor compares against.
    scannedFor = options.matching;
}

// Names need audible lengths only of files beyond the shortest limit, which few pools hold.
bool SamplePool::measuredFor (tags::Matching matching) const noexcept
{
    // Relies on the levels' order; a pool scanned at words also serves names when no file is
    // longer than 5 s, since no limit then needs an audible length.
    if (matching <= scannedFor)
        return true;
    return matching == tags::Matching::names &&
           std::none_of (durations.begin(), durations.end(),
                         [] (double seconds) { return seconds > kShortestLimitSeconds; });
}

int SamplePool::countTaken (const SlotFilter& filter) const
{
    int count = 0;
    // Counts the files the filter would keep, without changing the filtered list.
    for (int i = 0; i < files.size(); ++i)
        count += refusalFor (audiofiles::fileNameOf (files.getReference (i)), factsAt (i),
                             filter) == Refusal::none
                     ? 1
                     : 0;
    return count;
}

int SamplePool::countNameless() const
{
    int count = 0;
    for (const auto& file : files)
    {
        const auto name = audiofiles::fileNameOf (file);
        // A file counts when its name is neither a loop's nor any type's, so only its sound could
        // type it.
        count += tags::looksLikeNonSingleHit (name, tags::Matching::names) ||
                         tags::nameSaysAnyType (name, tags::Matching::names)
                     ? 0
                     : 1;
    }
    return count;
}

SampleFacts SamplePool::factsAt (int i) const
{
    // Falls back to the header length, or to 0 past the durations too, so a facts list shorter
    // than the files still gives each file a length.
    if (juce::isPositiveAndBelow (i, static_cast<int> (facts.size())))
        return facts[static_cast<size_t> (i)];
    return SampleFacts::ofLength (i < durations.size() ? durations.getUnchecked (i) : 0.0);
}

void SamplePool::applyFilter (const SlotFilter& filter)
{
    // The file currently selected, remembered so the selection can follow it into the new filtered
    // list.
    const auto current = juce::isPositiveAndBelow (index, filtered.size())
                             ? filtered.getReference (index)
                             : juce::File();

    filtered.clearQuick();
    for (int i = 0; i < files.size(); ++i)
    {
        if (refusalFor (audiofiles::fileNameOf (files.getReference (i)), factsAt (i), filter) ==
            Refusal::none)
            filtered.add (files.getReference (i));
    }

    // Becomes -1 when the selected file no longer passes the new filter.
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
    // Each parallel list is trimmed only when long enough, since durations and facts may be
    // shorter than files.
    if (position < durations.size())
        durations.remove (position);
    if (position < static_cast<int> (facts.size()))
        facts.erase (facts.begin() + position);
    filtered.removeFirstMatchingValue (file);
    // Re-found after removal: positions shift, and removing the selected file leaves -1.
    index = filtered.indexOf (current);
    return true;
}

} // namespace cv::vokra
