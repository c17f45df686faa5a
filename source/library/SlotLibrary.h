#pragma once

#include "engine/ParameterIds.h"
#include "engine/Slot.h"
#include "library/SampleCache.h"
#include "library/SlotSource.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace cv::vokra
{

// Where one slot's sound comes from, and which crossover band it plays in
// (0 low, 1 mid, 2 high, 3 unfiltered). The audio thread reads the band once per block.
struct SlotState
{
    SlotState() = default;
    SlotState (juce::String folderPath, juce::String filePath, int bandIndex);
    SlotState (const SlotState& other);
    SlotState& operator= (const SlotState& other);

    juce::String folder;
    juce::String file;
    std::atomic<int> band { 0 };
};

using SlotStates = std::array<SlotState, kNumSlots>;

// Progress of a slot's background folder scan, read by the window and the tool.
struct ScanStatus
{
    std::atomic<bool> scanning { false };
    std::atomic<int> scanProgress { 0 };
    std::atomic<int> scanTotal { 0 };
    std::atomic<int> analysed { 0 }; // files whose sound or audible length is known so far
};

// The four slots' samples: which folder and file each slot names, the pools scanned from the
// folders and filtered for the sample type, and the one background worker that scans, analyses
// and decodes. Decoded samples are handed to the live slots it was given; everything else a
// finished job changes reaches the message thread first. The plug-in and the command-line tool
// both drive their slots through one of these.
//
// Message thread, except: the slot records are also read by a host thread saving the state
// (records() takes the lock), the bands by the audio thread, the progress counters by anyone, and
// a host restoring off the message thread may queue loads.
class SlotLibrary
{
public:
    using LiveSlots = std::array<Slot*, kNumSlots>;

    // sampleType is the raw "global_tag" value, read whenever a job needs to know whether the
    // type is melodic. Both must outlive the library.
    SlotLibrary (LiveSlots liveSlots, const std::atomic<float>& sampleType);
    // Stops a running scan at its next file and waits for the running job.
    ~SlotLibrary();

    // The sample type, truncated and clamped to the choices.
    tags::TagChoice sampleType() const noexcept;

    // The slot records.
    const SlotState& slotState (int slot) const noexcept
    {
        return states[static_cast<size_t> (slot)];
    }
    SlotStates records() const; // a copy taken under the lock, for any thread
    void setSlotFolder (int slot, const juce::String& folder);
    void setSlotFile (int slot, const juce::String& file);
    // Clamped to the bands the slot may play in.
    void setSlotBand (int slot, int band) noexcept;

    // Where a slot's samples come from: its pool, its dice and its retry count.
    SlotSource& source (int slot) noexcept { return sources[static_cast<size_t> (slot)]; }
    const SlotSource& source (int slot) const noexcept
    {
        return sources[static_cast<size_t> (slot)];
    }

    // Scans the folder on the worker; then loads the preferred file wherever it lies, or rolls a
    // random file of the new pool, or keeps what the slot plays.
    void beginScan (int slot, const juce::File& folder, const juce::File& preferredFile,
                    bool pickRandom);
    // Scans each distinct folder of the list once and gives its pool to every slot that names it;
    // the slots keep their samples. The scans' unusable files are kept for unusableFiles().
    void scanFolders (const std::array<juce::File, kNumSlots>& folders);
    // Gives the slot a pool scanned elsewhere, as if its own scan of the folder had just finished;
    // the slot keeps its sample. The tool scans each folder once for every batch of a run.
    void installScannedPool (int slot, const juce::File& folder, juce::Array<juce::File> files,
                             juce::Array<double> durations, std::vector<SampleFacts> facts = {},
                             tags::Matching scannedFor = tags::Matching::words);
    // What the last scanFolders() found in the slot's folder that no slot can play.
    const std::vector<UnusableFile>& unusableFiles (int slot) const noexcept
    {
        return unusable[static_cast<size_t> (slot)];
    }

    // Picks another file of the slot's pool and loads it. False when the pool offers none, which
    // leaves the slot as it is. A rolled file that fails to decode leaves the pool with a warning
    // and another is rolled in its place; the slot is emptied only when no file of it decodes.
    bool rollSample (int slot);
    // Names the file in the slot's record and loads it, wherever it lies.
    void pinFile (int slot, const juce::File& file);
    // Decodes the file on the worker and hands it to the live slot. A pitchless sample of a
    // melodic type is refused when requirePitch is set, and another file of the pool is tried.
    void enqueueLoad (int slot, const juce::File& file, bool requirePitch);
    // Forgets the slot's file and empties it, after every load already queued for it.
    void emptySlot (int slot);
    // The files that failed to decode since the last call, one line each.
    juce::StringArray takeLoadWarnings();

    // How sample types are read. Refilters every pool, and scans again the folders whose scan
    // did not measure what the level needs. A slot keeps its file; an empty slot rolls one.
    void setMatching (tags::Matching matching);
    // Only remembers the level, for an owner whose pools are not scanned yet.
    void startWith (tags::Matching matching) noexcept { currentMatching = matching; }
    tags::Matching matching() const noexcept { return currentMatching; }
    // After a change of sample type: every pool is filtered again and keeps its current file.
    void refilterAll();

    // Decoded samples are resampled to this rate; a change reloads every slot, after the loads
    // already queued. Any thread but the audio thread.
    void setSampleRate (double rate);

    // A restored session: the records are replaced (under the lock) and every folder is scanned
    // again, each slot keeping its named file only while the new pool offers it.
    void restoreRecords (const SlotStates& restored);
    // A step of the history put back: only slots whose record changed load again.
    void followRecords (const SlotStates& restored);

    // Whether a scan or load is queued or running, or a finished scan has yet to reach its slot.
    bool hasBackgroundWork() const;
    // A background folder scan's progress, for the slot card.
    const ScanStatus& scanProgress (int slot) const noexcept
    {
        return scanStatus[static_cast<size_t> (slot)];
    }
    // Counts installed samples and started scans, so the window knows when to redraw.
    int sampleChanges() const noexcept { return sampleChangeCount.load(); }
    SampleCache& cache() noexcept { return sampleCache; }

private:
    // What a finished scan does with the slot.
    enum class ScanThen
    {
        keepSample,       // only the pool changes
        pickRandom,       // loads a random file of the new pool
        loadPreferred,    // loads the given file, wherever it is
        restorePreferred, // loads the given file if the pool offers it, else empties the slot
        keepOrRoll,       // keeps the given file playing; an empty slot rolls one
    };

    struct ScanRequest
    {
        juce::File folder;
        juce::File preferredFile;
        ScanThen then = ScanThen::keepSample;
        tags::Matching matching = tags::Matching::words; // set when queued
    };

    struct ScanResult
    {
        juce::Array<juce::File> files;
        juce::Array<double> durations;
        std::vector<SampleFacts> facts;
        std::vector<UnusableFile> unusable;
    };

    bool isMelodic() const;
    // Shows the slot as scanning and returns the generation the new scan carries.
    int startScanOf (int slot);
    void queueScan (int slot, const ScanRequest& request);
    void queueDrop (int slot);
    void queueRateRefresh();
    void reloadSlotSample (int slot);
    void reloadChangedSlot (int slot, const SlotState& before);

    // On the worker.
    void runLoadJob (int slot, const juce::File& file, bool requirePitch);
    void runRateRefreshJob (int slot);
    SampleBuffer::Ptr obtainSample (const juce::File& file, double rate, bool melodic,
                                    juce::String& problem);
    SampleBuffer::Ptr decodeSample (const juce::File& file, double rate, juce::String& problem);
    ScanResult scan (const ScanRequest& request, ScanStatus& status,
                     const std::function<bool()>& superseded);
    void runScanJob (int slot, const ScanRequest& request, int generation);
    void runSharedScanJob (juce::Array<int> slots, const ScanRequest& request,
                           juce::Array<int> generations);

    // Their completions, on the message thread.
    void completeScan (int slot, const ScanRequest& request, ScanResult result);
    void retryPitchlessLoad (int slot);
    void rolledFileFailed (int slot, const juce::File& file, const juce::String& problem);
    bool pickAndLoad (int slot);
    void refilterPool (int slot);

    LiveSlots live;
    const std::atomic<float>& sampleTypeValue;
    tags::Matching currentMatching = tags::Matching::words;

    SlotStates states;
    // Guards the records' texts against a host thread that saves while the message thread
    // changes them; never taken on the audio thread.
    mutable juce::CriticalSection recordLock;
    std::array<SlotSource, kNumSlots> sources;
    std::array<ScanStatus, kNumSlots> scanStatus;
    std::array<std::vector<UnusableFile>, kNumSlots> unusable;
    std::array<std::atomic<int>, kNumSlots> scanGeneration {};
    std::atomic<int> sampleChangeCount { 0 };
    juce::StringArray loadWarnings;

    std::atomic<double> currentSampleRate { 44100.0 };
    // Raised first thing in the destructor: a running scan stops at its next file.
    std::atomic<bool> shuttingDown { false };

    juce::AudioFormatManager formatManager;
    SampleCache sampleCache;
    // Made last and gone first: its running job uses everything above.
    juce::ThreadPool worker { 1 };

    // Made once on the message thread and only copied afterwards: creating a weak reference on
    // the worker would race the destructor's clearing of the master.
    juce::WeakReference<SlotLibrary> weakThis;

    // Lets tests stage states that are hard to reach for real, such as a scan caught half-way.
    friend struct ProcessorProbe;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SlotLibrary)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotLibrary)
};

} // namespace cv::vokra
