#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace cv::vokra
{

// The crossover band a slot plays in. OTHER passes unfiltered (always the fourth slot).
enum class Band
{
    LOW = 0,
    MID = 1,
    HIGH = 2,
    OTHER = 3
};

// Steepness of the crossover, the index of the "xover_slope" choice.
enum class XoverSlope
{
    dB12 = 0,
    dB24 = 1,
    dB48 = 2
};

// Two-pole stages per cascade: 1, 2 or 4; an unknown slope runs 2.
int slopeStages (XoverSlope slope);

// Confines each slot's layer to its band of a three-band spectrum, with separate filters per
// slot so that any slots may share a band. Runs on the audio thread (or the offline render's
// thread for its own bus); prepare and reset while no audio runs through it.
class MultibandBus
{
public:
    MultibandBus() = default;

    void prepare (double newSampleRate, int blockSize);
    void reset();
    void processSlot (int slot, Band band, juce::AudioBuffer<float>& buffer, int numSamples,
                      float xoverLow, float xoverHigh, XoverSlope slope);
    // processSlot for every slot, slot i playing bands[i] from buffers[i]; the same output to
    // the bit, but two slots whose bands need one cascade each share a pass in vector lanes.
    void processSlots (const std::array<Band, 4>& bands,
                       std::array<juce::AudioBuffer<float>, 4>& buffers, int numSamples,
                       float xoverLow, float xoverHigh, XoverSlope slope);

    // True when every filter stage that processSlot would run for this band and slope holds
    // exactly zero, so that silence in gives silence out and leaves them as they are.
    bool isSilent (int slot, Band band, XoverSlope slope) const noexcept;

private:
    // Up to four equal second-order Butterworth sections of one type; the slope decides how
    // many run. The arithmetic is that of juce::dsp::StateVariableTPTFilter (same coefficients,
    // same operations in the same order, the same snapping of tiny states after each block), so
    // the output is the same to the bit.
    struct Cascade
    {
        void prepare (double newSampleRate, bool isHighpass);
        void reset();
        void setCutoff (float hz);
        bool isSilent (int numStages) const noexcept;

        bool highpass = false;
        double sampleRate = 44100.0;
        float cutoff = 1000.0f;
        float g = 0.0f, h = 0.0f, r2 = 0.0f;
        std::array<std::array<float, 2>, 4> s1 {}, s2 {};
    };

    // Runs a block through a highpass cascade and then a lowpass one (either may be null),
    // sample by sample in one pass, with both channels side by side in vector lanes. The
    // crossover is the largest part of the engine's work, and each section's feedback makes it
    // wait on its own previous sample: one pass keeps several sections in flight at once.
    static void runCascades (float* const* channels, int numChannels, int numSamples, int numStages,
                             Cascade* highpass, Cascade* lowpass);

    struct SlotFilters
    {
        Cascade lowLowpass, midHighpass, midLowpass, highHighpass;
    };

    float clampCutoff (float hz) const;
    // The one cascade a LOW or HIGH slot runs, its cutoff set; null for the other bands.
    Cascade* singleCascade (int slot, Band band, float xoverLow, float xoverHigh);
    static void runCascadePair (Cascade& first, juce::AudioBuffer<float>& firstBuffer,
                                Cascade& second, juce::AudioBuffer<float>& secondBuffer,
                                int numSamples, int numStages);

    std::array<SlotFilters, 4> slots;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandBus)
};

} // namespace cv::vokra
