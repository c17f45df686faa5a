#pragma once

#include "library/SlotLibrary.h"
#include "processor/SessionRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>

namespace cv::vokra
{

// How the history copies the sound it follows and puts a copy back. Message thread.
class SoundSnapshots
{
public:
    virtual ~SoundSnapshots() = default;
    // Parameters, slot folders, files and bands and the custom tag; no export settings, no
    // preset name.
    virtual juce::ValueTree copySound() = 0;
    // Only slots whose record differs load again, each through the background loader.
    virtual void restoreSound (const juce::ValueTree& sound) = 0;
};

// The last steps of the sound, for undo and redo: every parameter (the randomizer's locks
// included), the slots' folders, files and bands and the custom tag; never the export settings.
// A step is taken once a change has settled: no knob held, no scan or load running, so a drag or
// a roll that loads four samples is one step. Each step remembers the preset the sound came
// from, so undoing a load names the earlier preset again. Owned by the processor, whose timer
// polls it; message thread, except the parameter callbacks, which may come on any thread.
class SoundHistory : private juce::AudioProcessorListener
{
public:
    static constexpr int kMaxSteps = 64;

    // Follows the processor's parameters and gestures, the session's preset and the library's
    // slots; all four outlive the history.
    SoundHistory (juce::AudioProcessor& processor, SoundSnapshots& sound, SessionRecord& session,
                  const SlotLibrary& library);
    ~SoundHistory() override;

    // Takes a step if the sound differs from the last one. A change the user made marks the
    // named preset modified; one that came with a restored state keeps the restored mark.
    void record();
    // After a load or a save: the current step carries the processor's preset as it now is.
    void presetLoaded();
    // Other steps named like the saved preset no longer hold its sound.
    void presetSaved();
    // Each puts back one step; false when there is none.
    bool undo();
    bool redo();

    int undoSteps() const noexcept { return static_cast<int> (undoStack.size()); }
    int redoSteps() const noexcept { return static_cast<int> (redoStack.size()); }

    // Records once a change has settled; the owner calls it a few times a second.
    void poll();

private:
    struct Step
    {
        juce::MemoryBlock sound;
        PresetIdentity preset;
    };

    // The slot texts and bands as the last step saw them: comparing them costs next to nothing,
    // unlike copying the whole sound on every poll.
    struct SlotRecord
    {
        juce::String folder, file;
        int band = 0;
        bool operator== (const SlotRecord& other) const
        {
            return folder == other.folder && file == other.file && band == other.band;
        }
    };
    using SlotRecords = std::array<SlotRecord, kNumSlots>;

    juce::MemoryBlock captureSound();
    SlotRecords currentRecords() const;
    void noteRecords();
    bool isSettled() const;
    void putBack (std::deque<Step>& to, std::deque<Step>& source);
    void dropStepsLikeCurrent (std::deque<Step>& steps);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    juce::AudioProcessor& processor;
    SoundSnapshots& sound;
    SessionRecord& session;
    const SlotLibrary& library;
    std::deque<Step> undoStack, redoStack;
    Step current;
    SlotRecords recordsOfCurrent;
    juce::String customTagOfCurrent;
    int restoresSeen = 0;
    // Set only by changes made on the message thread: automation a host plays is no edit.
    std::atomic<bool> parametersTouched { false };
    std::atomic<int> gesturesHeld { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundHistory)
};

} // namespace cv::vokra
