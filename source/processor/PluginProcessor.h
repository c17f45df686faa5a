#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/LayerChain.h"
#include "files/VokraSettings.h"
#include "library/SlotLibrary.h"
#include "processor/Audition.h"
#include "processor/RandomizationEngine.h"
#include "processor/SessionRecord.h"
#include "processor/SoundHistory.h"

#include <array>
#include <atomic>
#include <memory>

namespace cv::vokra
{

// The plug-in instance: owns the parameters, the four slots and everything that lives as long as
// the instance. Built and destroyed on the message thread; processBlock runs on the host's audio
// thread, scans and loads on the slot library's worker.
class VokraProcessor : public juce::AudioProcessor,
                       private juce::AudioProcessorValueTreeState::Listener,
                       private juce::Timer,
                       private SoundSnapshots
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
    // Message thread: how sample types are read, for this instance's slots and in the settings
    // (which the caller saves).
    void setMatching (tags::Matching matching);
    // The live output level the window's meter asks for. Any thread.
    void setOutputGainTarget (float gain);
    // The sample type, "global_tag" truncated and clamped to 0..12. Any thread.
    int currentTag() const;
    // Whether the host's transport played during the last block. Any thread.
    bool isHostPlaying() const noexcept;
    // Between prepareToPlay and releaseResources: an output plays the instrument. Any thread.
    bool isPrepared() const noexcept { return prepared.load(); }
    // Counts the blocks played: a stand-alone whose device failed stops counting.
    juce::uint32 blocksPlayed() const noexcept
    {
        return playedBlocks.load (std::memory_order_relaxed);
    }

    // The parameters, for attachments, the dice and the host's view.
    juce::AudioProcessorValueTreeState& parameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return parameters; }
    // Where the four slots' samples come from: folders, files, bands, scans and loads.
    SlotLibrary& library() noexcept { return slotLibrary; }
    // The live sound: the four layers and everything after them. Tests and benchmarks drive it.
    LayerChain& layers() noexcept { return chain; }
    // The preset shown, the custom type, the crop and the fate of restored states.
    SessionRecord& session() noexcept { return sessionRecord; }
    // The window's audition of its render and the playhead it follows.
    Audition& audition() noexcept { return windowAudition; }
    // The undo history of the sound. Message thread.
    SoundHistory& history() noexcept { return *soundHistory; }
    // Notes played in the window, merged into the host's MIDI on the next block.
    juce::MidiKeyboardState& keyboard() noexcept { return keyboardState; }
    RandomizationEngine& dice() noexcept { return randomizer; }
    // The user's settings, shared by every instance through settings.xml. Message thread.
    VokraSettings& userSettings() noexcept { return settings; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void resetParameterToDefault (const juce::String& id);
    void applyExportSettings (const juce::ValueTree& exportSettings);
    void reactToTagChange (bool tagChanged, bool duringRestore);

    // The history's copies of the sound.
    juce::ValueTree copySound() override;
    void restoreSound (const juce::ValueTree& sound) override;

    // State restore.
    void restoreSlotsAndSamples (const juce::ValueTree& state, int generation);
    void writeSlotsAndCustomTag (juce::XmlElement& root) const;
    void refuseState (const juce::String& why);

    // Block rendering, on the audio thread.
    LayerChain::BlockSettings blockSettings() const noexcept;
    void followTransport() noexcept;

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    VokraSettings settings;
    SessionRecord sessionRecord;
    Audition windowAudition;

    std::atomic<float>* globalTag = nullptr;
    // The live sound: the four slots and everything after them.
    LayerChain chain;
    // Made after the chain and the parameters, whose slots and sample type its worker uses.
    SlotLibrary slotLibrary;
    RandomizationEngine randomizer { parameters, slotLibrary };

    juce::MidiBuffer keyboardMidi;
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> prepared { false };
    std::atomic<juce::uint32> playedBlocks { 0 };

    // A sample-type change made off the message thread, waiting for the timer.
    static constexpr int kNoTagChange = 0, kTagChanged = 1, kTagRestored = 2;
    std::atomic<int> pendingTagReaction { kNoTagChange };

    std::atomic<float> outputGainTarget { 1.0f };

    // Guards the pending restore against a host thread that saves while the message thread
    // applies it; never taken on the audio thread.
    mutable juce::CriticalSection stateLock;
    // A restore that arrived off the message thread and waits to be applied there; a host that
    // saves in between gets what it restored.
    juce::ValueTree pendingRestore;
    int restoreGeneration = 0;
    // Made last and gone first: it listens to the parameters and reads the slots.
    std::unique_ptr<SoundHistory> soundHistory;

    // Made once on the message thread and only copied afterwards: creating a weak reference on
    // another thread would race the destructor's clearing of the master.
    juce::WeakReference<VokraProcessor> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VokraProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraProcessor)
};

} // namespace cv::vokra
