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
    MultibandBus () = default;

    void prepare (double newSampleRate, int blockSize);
    void reset ();
    void processSlot (int slot, Band band, juce::AudioBuffer<float>& buffer, int numSamples,
                      float xoverLow, float xoverHigh, XoverSlope slope);

    // True when every filter stage that processSlot would run for this band and slope holds
    // exactly zero, so that silence in gives silence out and leaves them as they are.
    bool isSilent (int slot, Band band, XoverSlope slope) const noexcept;

private:
    // Up to four equal second-order Butterworth sections of one type; the slope decides how
    // many run. The arithmetic is that of juce::dsp::StateVariableTPTFilter (same coefficients,
    // same operations in the same order, the same snapping of tiny states after each block), so
    // the output is the same to the bit; the sections are inlined and run both channels at once
    // because the crossover is most of the engine's work.
    struct Cascade
    {
        void prepare (double newSampleRate, bool isHighpass);
        void reset ();
        void setCutoff (float hz);
        void process (float* const* channels, int numChannels, int numSamples, int numStages);
        bool isSilent (int numStages) const noexcept;

        bool highpass = false;
        double sampleRate = 44100.0;
        float cutoff = 1000.0f;
        float g = 0.0f, h = 0.0f, r2 = 0.0f;
        std::array<std::array<float, 2>, 4> s1{}, s2{};
    };

    struct SlotFilters
    {
        Cascade lowLowpass, midHighpass, midLowpass, highHighpass;
    };

    float clampCutoff (float hz) const;

    std::array<SlotFilters, 4> slots;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandBus)
};

} // namespace cv::vokra
