#pragma once

#include "engine/ParameterIds.h"
#include "engine/SampleBuffer.h"
#include "engine/SampleHandOver.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>

namespace cv::vokra
{

// Finds the live raw value of a parameter by its id; null when there is no such parameter.
using ParameterLookup = std::function<std::atomic<float>*(const juce::String& parameterId)>;

// Which of the four slots sound, from their "solo" and "mute" switch values: with any slot
// soloed only soloed slots sound, otherwise every unmuted one. Any thread; allocates nothing.
std::array<bool, kNumSlots> audibleSlots (const std::array<float, kNumSlots>& solo,
                                          const std::array<float, kNumSlots>& mute) noexcept;

// One of the four layers. Holds the sample the loader installed and, at each note, renders it
// through the voice: pitch and bend, start delay, attack/decay envelope, band-pass (fourth slot
// only), saturation, bit reduction and level. trigger and process run on the audio thread (or
// on the offline render's thread for that render's own slots); installSample, dropSample and
// getSample on the loader or message thread; bindParameters, prepare and stop while no audio
// runs through the slot.
class Slot
{
public:
    Slot();
    ~Slot();

    void bindParameters (const ParameterLookup& lookup, int slotIndex);
    void prepare (double newSampleRate, int blockSize, int slotIndex);

    void trigger (int noteNumber, int rootNote, float velocity);
    void process (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                  double masterPitch, bool audible, bool melodic);

    void installSample (SampleBuffer::Ptr newSample);
    void dropSample();
    // A reference of the caller's own to the installed sample, safe against a concurrent exchange.
    SampleBuffer::Ptr getSample() const;
    // How many samples the slot keeps alive: the installed one and those a voice may still play.
    int numHeldSamples() const;

    // Ends the voice and lets go of its sample (releaseResources).
    void stop();
    bool isActive() const noexcept { return active; }

private:
    struct Settings;

    void processPiece (juce::AudioBuffer<float>& out, int startSample, int numSamples,
                       double masterPitch, bool audible, bool melodic);
    Settings readSettings (double masterPitch, bool melodic) const;
    template <bool silenced> bool renderVoice (int numSamples, const Settings& settings);
    void endVoice();
    void applyEnvelope (int numSamples, const Settings& settings);
    void applyBandpass (int numSamples, const Settings& settings);
    void saturateAndReduce (int numSamples, const Settings& settings);
    void writeOutput (juce::AudioBuffer<float>& out, int startSample, int numSamples, float gain);

    SampleBuffer::Ptr playing;
    double sampleRate = 44100.0;
    double readPos = 0.0;
    juce::int64 elapsed = 0;
    juce::int32 delayRemaining = 0;
    double noteOffset = 0.0;
    float velocityGain = 1.0f;
    bool active = false;
    bool bandpassEnabled = false;
    double envSampleRate = 44100.0;
    juce::int64 envCounter = 0;
    bool envActive = false;

    // The fourth slot's band-pass: the framework's state-variable filter (its coefficients, its
    // arithmetic, its snapping of tiny states after each block), both channels at once.
    struct Bandpass
    {
        void prepare (double newSampleRate);
        void set (float newCutoff, float newResonance);
        void process (float* left, float* right, int numSamples) noexcept;
        bool isAtRest() const noexcept;

        double sampleRate = 44100.0;
        float cutoff = 1000.0f, resonance = 0.70710678f;
        float g = 0.0f, h = 0.0f, r2 = 0.0f;
        std::array<float, 2> s1 {}, s2 {};
    };
    Bandpass bandpass;

    float heldLeft = 0.0f, heldRight = 0.0f;
    float holdCounter = 0.0f;
    juce::AudioBuffer<float> scratch;

    std::atomic<float>* volParam = nullptr;
    std::atomic<float>* muteParam = nullptr;
    std::atomic<float>* tuneParam = nullptr;
    std::atomic<float>* dlyParam = nullptr;
    std::atomic<float>* atkParam = nullptr;
    std::atomic<float>* decayParam = nullptr;
    std::atomic<float>* satParam = nullptr;
    std::atomic<float>* bitsParam = nullptr;
    std::atomic<float>* bendUpParam = nullptr;
    std::atomic<float>* bendDownParam = nullptr;
    std::atomic<float>* btimeParam = nullptr;
    std::atomic<float>* bpFreqParam = nullptr;
    std::atomic<float>* bpWidthParam = nullptr;
    std::atomic<float>* bitsEnableParam = nullptr;

    SampleHandOver handOver;

    double melodicPitch = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slot)
};

} // namespace cv::vokra
