#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/LayerChain.h"
#include "files/VokraSettings.h"
#include "library/SlotSource.h"
#include "processor/RandomizationEngine.h"
#include "processor/SampleCache.h"

#include <array>
#include <atomic>
#include <memory>

namespace cv::vokra
{

class SoundHistory;

// The preset the sound was last loaded from or saved as; modified once the sound changed since.
// An empty name means the sound comes from no preset.
struct PresetIdentity
{
    juce::String category;
    juce::String name;
    bool modified = false;
};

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

// Progress of a slot's background folder scan, read by the editor.
struct ScanStatus
{
    std::atomic<bool> scanning { false };
    std::atomic<int> scanProgress { 0 };
    std::atomic<int> scanTotal { 0 };
    std::atomic<int> analysed { 0 }; // files whose sound or audible length is known so far
};

// The plug-in instance: owns the parameters, the four slots and everything that lives as long as
// the instance. Built and destroyed on the message thread; processBlock runs on the host's audio
// thread, scans and loads on the one background worker "Pool".
class VokraProcessor : public juce::AudioProcessor,
                       private juce::AudioProcessorValueTreeState::Listener,
                       private juce::Timer
{
public:
    VokraProcessor();
    ~VokraProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // Message thread: returns every knob of the sound to its default; switches, choices,
    // integers, the crossover and the locks keep their values.
    void resetToDefaults();

    // Slot records are read freely on the message thread, which is the only one that changes
    // them; these setters let a host thread that saves the state read them without a race.
    void setSlotFolder (int slot, const juce::String& folder);
    void setSlotFile (int slot, const juce::String& file);

    // Background loading. Message thread, except that a state restore reaches
    // reloadSlotSample and enqueueLoad on whichever thread the host restores on.
    void enqueueLoad (int slot, const juce::File& file, bool requirePitch);
    void reloadSlotSample (int slot);
    void beginScan (int slot, const juce::File& folder, const juce::File& preferredFile,
                    bool pickRandom);
    // Message thread: gives the slot a pool scanned elsewhere, as if its own scan of the folder had
    // just finished; the slot keeps its sample. The command line scans each folder once for all
    // the slots that share it.
    void installScannedPool (int slot, const juce::File& folder, juce::Array<juce::File> files,
                             juce::Array<double> durations, std::vector<SampleFacts> facts = {},
                             tags::Matching scannedFor = tags::Matching::words);
    // Empties a slot after every load already queued for it, so that a late load cannot undo it.
    void queueDrop (int slot);
    // Message thread: forgets the slot's file and empties it (through queueDrop).
    void emptySlot (int slot);

    // Live output level and audition of the editor's render.
    void setOutputGainTarget (float gain);
    void setPreviewBuffer (const juce::AudioBuffer<float>& rendered);
    void startPreview();
    bool isPreviewPlaying() const noexcept { return previewPlaying.load(); }

    // The sample type, "global_tag" truncated and clamped to 0..12.
    int currentTag() const;
    bool isMelodic() const;
    // Whether the host's transport played during the last block. Any thread.
    bool isHostPlaying() const noexcept;
    // Between prepareToPlay and releaseResources: an output plays the instrument. Any thread.
    bool isPrepared() const noexcept { return prepared.load(); }

    // Message thread: how sample types are read (whole words, any name form, or name and
    // sound); refilters every pool, and scans again the folders whose scan did not measure what
    // the level needs. A slot keeps its file; an empty slot rolls one. The caller saves the
    // settings.
    void setMatching (tags::Matching matching);

    // Message thread: picks another file of the slot's pool and loads it. False when the pool
    // offers none, which leaves the slot as it is. A rolled file that fails to decode leaves the
    // pool with a warning, and another is rolled in its place; the slot is emptied only when no
    // file of the pool decodes.
    bool rollSample (int slot);
    // Message thread: the files that failed so since the last call, one line each.
    juce::StringArray takeLoadWarnings();

    // Where a slot's samples come from. Message thread.
    SlotSource& source (int index) noexcept { return sources[static_cast<size_t> (index)]; }
    const SlotSource& source (int index) const noexcept
    {
        return sources[static_cast<size_t> (index)];
    }

    // One of the four layers of the live chain.
    Slot& slot (int index) noexcept { return chain.slot (index); }
    const Slot& slot (int index) const noexcept { return chain.slot (index); }

    // For tests and benchmarks that compare with the full chain; call before playing.
    void setIdleSkipping (bool shouldSkip) { chain.setIdleSkipping (shouldSkip); }
    bool skippedLastBlock() const { return chain.skippedLastBlock(); }

    // The parameters, for attachments, the dice and the host's view.
    juce::AudioProcessorValueTreeState& parameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return parameters; }

    // Where each slot's sound comes from. Message thread; a host thread saving the state reads
    // the texts under the processor's own lock.
    const SlotState& slotState (int slot) const noexcept
    {
        return slotStates[static_cast<size_t> (slot)];
    }
    // The slot's crossover band, clamped to 0..3; read by the audio thread once per block.
    void setSlotBand (int slot, int band) noexcept;

    // The sample type typed for Custom, saved with the session.
    juce::String customTag() const;
    void setCustomTag (const juce::String& text);

    // The part of the hit exports keep, as the window's crop shows it: saved with the session and
    // held within 0.05 ... 1. Any thread.
    float exportCrop() const noexcept { return crop.load(); }
    void setExportCrop (float newCrop) noexcept;

    // Saved with the session, so a reopened window names the preset it shows. Any thread.
    PresetIdentity presetIdentity() const;
    void setPresetIdentity (const PresetIdentity& identity);
    // Counts saved states restored, once when their parameters and again when their slots
    // arrive, so the history can tell a restore from the user's own change. Any thread.
    int stateRestores() const noexcept { return stateRestoreCount.load(); }
    // Why the last refused saved state (damaged, foreign, nested absurdly deep) was refused, and
    // how many were, so the window can tell a new refusal from one it has shown. Any thread.
    juce::String stateRefusal() const;
    int stateRefusals() const noexcept { return stateRefusalCount.load(); }
    // Message thread: the reason of a refusal nobody was told of yet, once; else empty. The window
    // tells it, whether the refusal came before it opened or while it is open.
    juce::String takeUntoldStateRefusal();

    // The sound alone, for the undo history: parameters, slot folders, files and bands and the
    // custom tag; no export settings, no preset name. Message thread.
    juce::ValueTree copySound();
    // Puts a copied sound back. Only slots whose record differs load again, each through the
    // background loader. Message thread.
    void restoreSound (const juce::ValueTree& sound);
    // The undo history of the sound; lives as long as the processor. Message thread.
    SoundHistory& history() noexcept { return *soundHistory; }

    // Notes played in the window, merged into the host's MIDI on the next block.
    juce::MidiKeyboardState& keyboard() noexcept { return keyboardState; }
    RandomizationEngine& dice() noexcept { return randomizer; }
    // The user's settings, shared by every instance through settings.xml. Message thread.
    VokraSettings& userSettings() noexcept { return settings; }
    const VokraSettings& userSettings() const noexcept { return settings; }

    // A background folder scan's progress, for the slot card.
    const ScanStatus& scanProgress (int slot) const noexcept
    {
        return scanStatus[static_cast<size_t> (slot)];
    }
    // Counts installed samples, so the window knows when to render its preview again.
    int sampleChanges() const noexcept { return sampleChangeCount.load(); }
    // A slot card asks for an audition; the window takes the request on its next tick.
    void requestPreview() noexcept { ++previewRequestCount; }
    bool takePreviewRequest() noexcept { return previewRequestCount.exchange (0) > 0; }
    int previewRequests() const noexcept { return previewRequestCount.load(); }

    // Where the audition of the preview has got to, in samples of its buffer.
    struct Playhead
    {
        int position = 0, length = 0;
    };
    Playhead previewPlayhead() const noexcept
    {
        return { playheadPosition.load(), playheadLength.load() };
    }

    // Whether a scan or load is queued or running on the background worker, or a finished scan
    // has yet to reach its slot.
    bool hasBackgroundWork() const;
    bool isRestoringState() const noexcept { return restoringState.load(); }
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

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void resetParameterToDefault (const juce::String& id);
    void applyExportSettings (const juce::ValueTree& exportSettings);

    void queueScan (int slot, const ScanRequest& request);
    // Reloads every slot's sample at the current rate, after the loads already queued.
    void queueRateRefresh();

    // Loading, on the worker.
    void runLoadJob (int slot, const juce::File& file, bool requirePitch);
    void runRateRefreshJob (int slot);
    SampleBuffer::Ptr obtainSample (const juce::File& file, double rate, bool melodic,
                                    juce::String& problem);
    SampleBuffer::Ptr decodeSample (const juce::File& file, double rate, juce::String& problem);
    void runScanJob (int slot, const ScanRequest& request, int generation);
    // Their completions, on the message thread.
    void completeScan (int slot, const ScanRequest& request, juce::Array<juce::File> files,
                       juce::Array<double> durations, std::vector<SampleFacts> facts = {});
    void retryPitchlessLoad (int slot);
    void rolledFileFailed (int slot, const juce::File& file, const juce::String& problem);
    bool pickAndLoad (int slot);
    void refilterPool (int slot, int tag);
    void reactToTagChange (bool tagChanged, bool duringRestore);

    // State restore.
    void restoreSlotsAndSamples (const juce::ValueTree& state, int generation);
    void reloadChangedSlot (int slot, const SlotState& before);
    void writeSlotsAndCustomTag (juce::XmlElement& root) const;
    void refuseState (const juce::String& why);

    // Block rendering, on the audio thread.
    LayerChain::BlockSettings blockSettings() const noexcept;
    void capture (const juce::AudioBuffer<float>& buffer, int numSamples);
    void playPreview (juce::AudioBuffer<float>& buffer, int numSamples);
    void followTransport() noexcept;

    juce::AudioProcessorValueTreeState parameters;
    std::array<SlotState, kNumSlots> slotStates;
    juce::MidiKeyboardState keyboardState;
    RandomizationEngine randomizer { *this };

    std::atomic<int> previewRequestCount { 0 };
    std::atomic<int> sampleChangeCount { 0 };
    std::array<ScanStatus, kNumSlots> scanStatus;
    VokraSettings settings;

    juce::String customTagText;
    juce::StringArray loadWarnings; // message thread
    juce::AudioFormatManager formatManager;
    juce::ThreadPool loadPool { 1 };
    SampleCache sampleCache;

    std::atomic<int> playheadPosition { 0 };
    std::atomic<int> playheadLength { 0 };
    std::atomic<bool> restoringState { false };

    std::atomic<double> currentSampleRate { 44100.0 };
    // Raised first thing in the destructor: a running scan stops at its next file.
    std::atomic<bool> shuttingDown { false };
    std::array<std::atomic<int>, kNumSlots> scanGeneration {};

    std::atomic<float>* globalTag = nullptr;
    // The live sound: the four slots and everything after them.
    LayerChain chain;
    std::array<SlotSource, kNumSlots> sources;

    juce::AudioBuffer<float> captureBuffer;
    int captureWritePosition = 0;
    std::atomic<bool> capturing { false };

    juce::CriticalSection previewLock;
    juce::AudioBuffer<float> previewBuffer;
    std::atomic<bool> previewPlaying { false };
    std::atomic<int> previewPosition { 0 };

    juce::MidiBuffer keyboardMidi;
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> prepared { false };

    // A sample-type change made off the message thread, waiting for the timer.
    static constexpr int kNoTagChange = 0, kTagChanged = 1, kTagRestored = 2;
    std::atomic<int> pendingTagReaction { kNoTagChange };

    std::atomic<float> outputGainTarget { 1.0f };

    // Guards the slot records' texts and customTag against a host thread that saves while the
    // message thread changes them; never taken on the audio thread. (The export settings carry
    // their own lock.)
    mutable juce::CriticalSection stateLock;
    // A restore that arrived off the message thread and waits to be applied there; a host that
    // saves in between gets what it restored.
    juce::ValueTree pendingRestore;
    int restoreGeneration = 0;
    // Guarded by stateLock, like the slot texts.
    PresetIdentity presetRecord;
    std::atomic<int> stateRestoreCount { 0 };
    std::atomic<float> crop { 0.13f };
    juce::String refusedStateReason; // guarded by stateLock
    std::atomic<int> stateRefusalCount { 0 };
    int stateRefusalsTold = 0; // message thread
    // Made last and gone first: it listens to the parameters and reads the slots.
    std::unique_ptr<SoundHistory> soundHistory;

    // Made once on the message thread and only copied afterwards: creating a weak reference on
    // the loader would race the destructor's clearing of the master.
    juce::WeakReference<VokraProcessor> weakThis;

    // Lets tests stage states that are hard to reach for real, such as a scan caught half-way.
    friend struct ProcessorProbe;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VokraProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraProcessor)
};

} // namespace cv::vokra
