#pragma once

#include "engine/MasterFx.h"
#include "engine/MultibandBus.h"
#include "engine/SafetyLimiter.h"
#include "engine/Slot.h"

#include <array>
#include <memory>

namespace cv::vokra
{

// The whole layered sound, wired once: four slot voices with their buffers, the crossover bus,
// the sum, the master stage, the output gain, the soft clipper and the limiter, plus the skipping
// of blocks in which nothing can sound. The processor plays it live and the offline render plays
// its own instance, so both hear the same chain.
//
// A block is played as beginBlock, then noteOn for each of its note-ons in time order, then
// endBlock. These run on the audio thread (or the offline render's thread for its own instance)
// and allocate nothing; bindParameters, prepare and stop run while no audio runs through it.
class LayerChain
{
public:
    // What a block needs beyond the parameters: the slots' bands and the output level.
    struct BlockSettings
    {
        std::array<Band, kNumSlots> bands { Band::LOW, Band::MID, Band::HIGH, Band::OTHER };
        float outputGainTarget = 1.0f;
    };

    LayerChain();
    ~LayerChain();

    void bindParameters (const ParameterLookup& lookup);
    void prepare (double sampleRate, int maxBlockSize);
    // Ends every voice and lets go of what they play (releaseResources).
    void stop();

    Slot& slot (int index) noexcept { return slots[static_cast<size_t> (index)]; }
    const Slot& slot (int index) const noexcept { return slots[static_cast<size_t> (index)]; }

    // noteArrives: whether noteOn will be called in this block; a block without one may be
    // skipped when the whole chain has settled into silence.
    void beginBlock (int numSamples, const BlockSettings& settings, bool noteArrives) noexcept;
    void noteOn (int samplePosition, int noteNumber, float velocity) noexcept;
    // Writes the block into out's first two channels (the first alone when out is mono).
    void endBlock (juce::AudioBuffer<float>& out) noexcept;

    // Plays one note at the root from the first sample, in chunks of chunkSize (which must not
    // exceed the prepared block size), into numSamples of out. Returns the largest magnitude of
    // out's samples.
    float renderNote (juce::AudioBuffer<float>& out, int numSamples, int chunkSize, float velocity,
                      const BlockSettings& settings);

    // The root note, as the parameters hold it now.
    int rootNote() const noexcept;

    // For tests and benchmarks that compare with the full chain; call before playing.
    void setIdleSkipping (bool shouldSkip) noexcept { idleSkipping = shouldSkip; }
    bool skippedLastBlock() const noexcept { return blockSkipped; }

private:
    struct Settings;

    Settings readSettings() const noexcept;
    std::array<bool, kNumSlots> audibleSlots() const noexcept;
    XoverSlope currentSlope() const noexcept;
    void renderSlotsUntil (int position) noexcept;
    void mixSlots (juce::AudioBuffer<float>& out) noexcept;
    void applyOutputGain (juce::AudioBuffer<float>& out) noexcept;
    void advanceOutputGain (int numSamples) noexcept;
    void finishSilencedBlock (juce::AudioBuffer<float>& out, int numSamples) noexcept;
    bool chainIsSilent() const noexcept;

    std::array<Slot, kNumSlots> slots;
    std::array<juce::AudioBuffer<float>, kNumSlots> slotBuffers;
    // On the heap: its filter states are large and the chain often lives inside another object.
    std::unique_ptr<MultibandBus> bus;
    MasterFx masterFx;
    SafetyLimiter limiter;
    int maxBlock = 512;

    std::atomic<float>* rootNoteParam = nullptr;
    std::atomic<float>* masterPitchParam = nullptr;
    std::atomic<float>* xoverLowParam = nullptr;
    std::atomic<float>* xoverHighParam = nullptr;
    std::atomic<float>* xoverSlopeParam = nullptr;
    std::atomic<float>* masterDecayParam = nullptr;
    std::atomic<float>* transAttackParam = nullptr;
    std::atomic<float>* transSustainParam = nullptr;
    std::atomic<float>* tagParam = nullptr;
    std::array<std::atomic<float>*, kNumSlots> soloParams {};
    std::array<std::atomic<float>*, kNumSlots> muteParams {};

    // The block being played.
    int blockLength = 0;
    int renderedUntil = 0;
    BlockSettings block;
    MasterFx::Params masterParams;
    std::array<bool, kNumSlots> audible {};
    double masterPitch = 0.0;
    bool melodic = false;
    int root = 60;

    float outputGain = 1.0f;

    // Blocks of silence skip the chain once nothing in it can sound (see chainIsSilent).
    juce::int64 limiterSilentSamples = 0;
    juce::int64 limiterSettleSamples = 0;
    bool idleSkipping = true;
    bool blockSkipped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerChain)
};

} // namespace cv::vokra
