#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cv::vokra
{

// The summed sound's final shape: an envelope restarted by every note (instant attack, linear
// decay to silence) times a transient shaper that lifts the attack and lifts or cuts the
// sustaining part. A state that a bad input made non-finite is reset at the end of the block, so
// one bad sample can never leave the stage stuck. Runs on the audio thread (or the offline render's
// thread for its own instance); prepare while no audio runs through it.
class MasterFx
{
public:
    struct Params
    {
        float decayMs = 300.0f;
        float transientAttack = 70.0f;
        float transientSustain = 0.0f;
    };

    MasterFx() = default;

    void prepare (double newSampleRate);
    void trigger() noexcept;
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const Params& params);

    // True while no note has restarted the envelope since it ended: process would then multiply
    // every sample by zero, and only the followers would still move.
    bool envelopeHasEnded() const noexcept { return ! envActive; }
    // What process does to the stage's state while the envelope has ended, without touching the
    // buffer, whose samples must be finite.
    void followEndedEnvelope (const juce::AudioBuffer<float>& buffer, int numSamples,
                              const Params& params) noexcept;

    // True when process would write only zeros and change nothing: the envelope has ended and
    // the followers it would update have settled at exactly zero.
    bool isIdle (const Params& params) const noexcept;

private:
    struct Coefficients;

    float nextEnvelopeGain (double decaySamples) noexcept;
    void follow (float level, const Coefficients& coefficients) noexcept;
    float shaperGain (float level, const Coefficients& coefficients) noexcept;
    Coefficients coefficientsFor (const Params& safe) const noexcept;
    static Params sanitised (const Params& params) noexcept;
    static bool shaperIsOn (const Params& params) noexcept;
    void resetNonFiniteState() noexcept;

    double sampleRate = 44100.0;
    double envSampleRate = 44100.0;
    juce::int64 envCounter = 0;
    bool envActive = false;
    float fastEnv = 0.0f;
    float slowEnv = 0.0f;
    // Follows the level as quickly down as up, so it falls below slowEnv while a sound decays;
    // the gap is what trans_sustain lifts or cuts.
    float sustainEnv = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterFx)
};

// The fixed soft clipper after the master stage: y = tanh (1.5 x) / tanh (1.5) on samples
// [0, numSamples) of every channel. Audio thread.
void softClip (juce::AudioBuffer<float>& buffer, int numSamples);

} // namespace cv::vokra
