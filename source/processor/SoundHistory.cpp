#include "processor/SoundHistory.h"

namespace cv::vokra
{

SoundHistory::SoundHistory (juce::AudioProcessor& p, SoundSnapshots& snapshots, SessionRecord& s,
                            const SlotLibrary& l)
    : processor (p), sound (snapshots), session (s), library (l)
{
    current = { captureSound(), session.presetIdentity() };
    noteRecords();
    restoresSeen = session.stateRestores();
    processor.addListener (this);
}

SoundHistory::~SoundHistory()
{
    processor.removeListener (this);
}

juce::MemoryBlock SoundHistory::captureSound()
{
    // The binary form is small and compares exactly, float bits included.
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    sound.copySound().writeToStream (stream);
    stream.flush();
    return block;
}

SoundHistory::SlotRecords SoundHistory::currentRecords() const
{
    SlotRecords records;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const auto& state = library.slotState (slot);
        records[static_cast<size_t> (slot)] = { state.folder, state.file, state.band.load() };
    }
    return records;
}

void SoundHistory::noteRecords()
{
    recordsOfCurrent = currentRecords();
    customTagOfCurrent = session.customTag();
}

// Every drag in the window holds a host gesture while it lasts, so a step ends with it.
bool SoundHistory::isSettled() const
{
    if (gesturesHeld.load() > 0 || library.hasBackgroundWork())
        return false;
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (library.scanProgress (slot).scanning.load())
            return false;
    return true;
}

void SoundHistory::poll()
{
    if (! isSettled())
        return;
    const bool touched = parametersTouched.exchange (false);
    if (touched || session.stateRestores() != restoresSeen ||
        ! (currentRecords() == recordsOfCurrent) || session.customTag() != customTagOfCurrent)
        record();
}

void SoundHistory::record()
{
    const bool restored = session.stateRestores() != restoresSeen;
    restoresSeen = session.stateRestores();
    auto copy = captureSound();
    noteRecords();
    if (copy == current.sound)
    {
        if (restored)
            current.preset = session.presetIdentity();
        return;
    }

    auto preset = session.presetIdentity();
    if (! restored && ! preset.modified)
    {
        preset.modified = true;
        session.setPresetIdentity (preset);
    }

    undoStack.push_back (std::move (current));
    if (undoStack.size() > static_cast<size_t> (kMaxSteps))
        undoStack.pop_front();
    redoStack.clear();
    current = { std::move (copy), preset };
}

void SoundHistory::presetLoaded()
{
    record();
    current.preset = session.presetIdentity();
}

void SoundHistory::presetSaved()
{
    presetLoaded();
    // The preset now holds this step's sound: every other step differs from it.
    for (auto* steps : { &undoStack, &redoStack })
        for (auto& step : *steps)
            if (step.preset.name == current.preset.name &&
                step.preset.category == current.preset.category)
                step.preset.modified = true;
}

bool SoundHistory::undo()
{
    record();
    dropStepsLikeCurrent (undoStack);
    if (undoStack.empty())
        return false;
    putBack (redoStack, undoStack);
    return true;
}

bool SoundHistory::redo()
{
    record();
    dropStepsLikeCurrent (redoStack);
    if (redoStack.empty())
        return false;
    putBack (undoStack, redoStack);
    return true;
}

// A step that holds the sound already playing would make a press that changes nothing.
void SoundHistory::dropStepsLikeCurrent (std::deque<Step>& steps)
{
    while (! steps.empty() && steps.back().sound == current.sound)
        steps.pop_back();
}

// The current step goes onto `to`, the newest of `source` becomes current and is restored.
void SoundHistory::putBack (std::deque<Step>& to, std::deque<Step>& source)
{
    to.push_back (std::move (current));
    current = std::move (source.back());
    source.pop_back();

    sound.restoreSound (
        juce::ValueTree::readFromData (current.sound.getData(), current.sound.getSize()));
    // The step holds what the restore gave: a file that is no longer there leaves its slot
    // empty, and a step that kept the file would bring back this very sound one press later.
    current.sound = captureSound();
    session.setPresetIdentity (current.preset);
    // What the restore itself changed is no edit of the user's.
    parametersTouched = false;
    noteRecords();
    restoresSeen = session.stateRestores();
}

void SoundHistory::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // Any thread, the audio thread included: one atomic store, nothing else.
    if (juce::MessageManager::existsAndIsCurrentThread())
        parametersTouched = true;
}

void SoundHistory::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    ++gesturesHeld;
}

void SoundHistory::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // A gesture that ended without beginning must not hold the history forever.
    if (gesturesHeld.fetch_sub (1) <= 0)
        gesturesHeld = 0;
}

} // namespace cv::vokra
