#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "files/VokraSettings.h"

#include <array>
#include <atomic>

namespace cv::vokra
{

// Where one slot's sound comes from, and which crossover band it plays in
// (0 low, 1 mid, 2 high, 3 unfiltered).
struct SlotState
{
    juce::String folder;
    juce::String file;
    int band = 0;
};

// Progress of a slot's background folder scan, read by the editor.
struct ScanStatus
{
    std::atomic<bool> scanning { false };
    std::atomic<int> scanProgress { 0 };
    std::atomic<int> scanTotal { 0 };
};

// The plug-in instance: owns the parameters and everything that lives as long as the instance.
// Built and destroyed on the message thread; processBlock runs on the host's audio thread.
class VokraProcessor : public juce::AudioProcessor,
                       private juce::AudioProcessorValueTreeState::Listener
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

    juce::AudioProcessorValueTreeState parameters;
    std::array<SlotState, 4> slotStates;
    juce::MidiKeyboardState keyboardState;

    std::atomic<int> previewRequestCount { 0 };
    std::atomic<int> sampleChangeCount { 0 };
    std::array<ScanStatus, 4> scanStatus;
    VokraSettings settings;

    juce::String customTag;
    std::array<int, 4> loadFailures {};
    juce::Random random;
    juce::AudioFormatManager formatManager;
    juce::ThreadPool loadPool { 1 };

    std::atomic<bool> restoringState { false };

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void resetParameterToDefault (const juce::String& id);
    void applyExportSettings (const juce::ValueTree& exportSettings);

    double currentSampleRate = 44100.0;

    std::atomic<float>* rootNote = nullptr;
    std::atomic<float>* xoverLow = nullptr;
    std::atomic<float>* xoverHigh = nullptr;
    std::atomic<float>* xoverSlope = nullptr;
    std::atomic<float>* masterDecay = nullptr;
    std::atomic<float>* transAttack = nullptr;
    std::atomic<float>* transSustain = nullptr;

    std::array<juce::AudioBuffer<float>, 4> slotBuffers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VokraProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraProcessor)
};

} // namespace cv::vokra
