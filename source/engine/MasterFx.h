#pragma once

#include "engine/Float4.h"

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

    // followEndedEnvelope, then the first numChannels channels of the buffer times zero, as
    // process would leave them, with others falling by factors once per sample: all in one pass,
    // where the followers' chain of operations per sample leaves time for the others' multiplies.
    void finishEndedBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                           const Params& params, Float4& others, Float4 factors) noexcept;

    // True when process would write only zeros and change nothing: the envelope has ended and
    // the followers it would update have settled at exactly zero.
    bool isIdle (const Params& params) const noexcept;

private:
    struct Coefficients;

    // The transient shaper's level followers. fast rises quickly and falls slowly; sustain
    // follows the level as quickly down as up, so it falls below slow while a sound decays; the
    // gap is what trans_sustain lifts or cuts.
    struct Followers
    {
        float fast = 0.0f, slow = 0.0f, sustain = 0.0f;

        bool atRest() const noexcept { return fast == 0.0f && slow == 0.0f && sustain == 0.0f; }
    };

    float nextEnvelopeGain (double decaySamples) noexcept;
    static void follow (Followers& followers, float level, const Coefficients& k) noexcept;
    static float shaperGain (Followers& followers, float level, const Coefficients& k) noexcept;
    static void followSilence (Followers& followers, const Coefficients& k,
                               int numSamples) noexcept;
    Coefficients coefficientsFor (const Params& safe) const noexcept;
    static Params sanitised (const Params& params) noexcept;
    static bool shaperIsOn (const Params& params) noexcept;
    void resetNonFiniteState() noexcept;

    double sampleRate = 44100.0;
    double envSampleRate = 44100.0;
    juce::int64 envCounter = 0;
    bool envActive = false;
    // Kept in locals while a block runs: as members, every sample stored and reloaded them.
    Followers followers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterFx)
};

// The fixed soft clipper after the master stage: y = tanh (1.5 x) / tanh (1.5) on samples
// [0, numSamples) of every channel. Audio thread.
void softClip (juce::AudioBuffer<float>& buffer, int numSamples);

} // namespace cv::vokra
