// The live chain as the processor runs it: four slots -> crossover bus -> sum -> master stage ->
// output gain -> soft clip -> limiter, at 48 kHz in 128-sample blocks, with a note every half
// second. Reports how many times faster than real time one core renders it.

#include "engine/MasterFx.h"
#include "engine/MultibandBus.h"
#include "engine/SafetyLimiter.h"
#include "engine/SlotChain.h"

#include "../../tests/engine/ParameterValues.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
using namespace cv::vokra;
using vokra_test::ParameterValues;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 128;
// runLiveChain renders this many blocks per iteration, so each iteration is exactly one second of
// audio; the x_realtime counter depends on that, and this must change with kBlockSize or
// kSampleRate.
constexpr int kBlocksPerSecond = 375; // 48000 / 128
// 188 blocks × 128 / 48000 is about 0.501 s. The block counter runs on across iterations, so notes
// do not line up with iteration boundaries and fall at a different offset within each second.
constexpr int kBlocksPerNote = 188;   // about half a second
constexpr double kSampleSeconds = 2.0;
constexpr int kNumSlots = 4;
constexpr int kRootNote = 60;
constexpr float kOutputGain = 0.8f;
// Per-sample one-pole step toward kOutputGain. Starting from 1.0, the gain after the first
// 128-sample block is about 0.8 + 0.2 × 0.995^128 ≈ 0.905.
constexpr float kGainSmoothing = 0.005f;

// One cost profile. slope is stored as a float and becomes an XoverSlope by truncation in
// renderBlock; transAttack and transSustain go to the master stage.
struct Setting
{
    float sat, bits, bitsEnable, slope, transAttack, transSustain;
};

// Saturation and bit reduction both switched on, crossover slope index 2, and both transient
// shaper amounts nonzero.
constexpr Setting kMostExpensive{ 0.5f, 0.5f, 1.0f, 2.0f, 70.0f, 30.0f };
constexpr Setting kTypical{ 0.0f, 0.0f, 0.0f, 1.0f, 70.0f, 0.0f };

SampleBuffer::Ptr makeStereoSample ()
{
    // 2 s at 48 kHz gives 96000 frames per channel.
    const int frames = static_cast<int> (kSampleSeconds * kSampleRate);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / kSampleRate;
            // Left is 110 Hz and right 150 Hz, so the channels differ. The fixed seed makes the
            // noise identical on every run, and the peak stays under 0.9.
            const double tone =
                std::sin (juce::MathConstants<double>::twoPi * (110.0 + 40.0 * c) * t);
            audio.setSample (
                c, i, static_cast<float> (0.6 * tone + 0.3 * (random.nextFloat () * 2.0f - 1.0f)));
        }
    return new SampleBuffer (std::move (audio), kSampleRate, "bench.wav");
}

class LiveChain
{
public:
    // The order matters: every parameter is set before the atomic pointers are looked up and
    // before the slots bind to the lookup, so every read below finds a value.
    explicit LiveChain (const Setting& setting)
    {
        for (int s = 0; s < kNumSlots; ++s)
        {
            params.set (paramId (s, "vol"), 0.85f);
            params.set (paramId (s, "tune"), 0.0f);
            params.set (paramId (s, "dly"), 0.0f);
            params.set (paramId (s, "atk"), 0.0f);
            params.set (paramId (s, "decay"), 1.0f);
            params.set (paramId (s, "sat"), setting.sat);
            params.set (paramId (s, "bits"), setting.bits);
            params.set (paramId (s, "bend_up"), 12.0f);
            params.set (paramId (s, "bend_down"), 0.0f);
            params.set (paramId (s, "btime"), 0.0f);
            params.set (paramId (s, "mute"), 0.0f);
        }
        // The band-pass is only set for slot 3, the slot that kBands sends to Band::OTHER.
        params.set (paramId (3, "bp_freq"), 1000.0f);
        params.set (paramId (3, "bp_width"), 1.0f);
        params.set ("bits_enable", setting.bitsEnable);
        params.set ("xover_low", 500.0f);
        params.set ("xover_high", 4000.0f);
        params.set ("xover_slope", setting.slope);
        params.set ("master_decay", 300.0f);
        params.set ("trans_attack", setting.transAttack);
        params.set ("trans_sustain", setting.transSustain);

        // The processor reads its own parameters through cached pointers, once per block.
        xoverLow = params.find ("xover_low");
        xoverHigh = params.find ("xover_high");
        xoverSlope = params.find ("xover_slope");
        masterDecay = params.find ("master_decay");
        transAttack = params.find ("trans_attack");
        transSustain = params.find ("trans_sustain");

        // One buffer is shared by all four slots, so every slot plays the same audio.
        const auto sample = makeStereoSample ();
        const auto lookup = params.lookup ();
        for (int s = 0; s < kNumSlots; ++s)
        {
            slots[static_cast<size_t> (s)].prepare (kSampleRate, kBlockSize, s);
            slots[static_cast<size_t> (s)].bindParameters (lookup, s);
            slots[static_cast<size_t> (s)].installSample (sample);
            slotBuffers[static_cast<size_t> (s)].setSize (2, kBlockSize);
        }
        bus.prepare (kSampleRate, kBlockSize);
        bus.reset ();
        master.prepare (kSampleRate);
        limiter.prepare (kSampleRate, kBlockSize, 2);
        limiter.reset ();
        output.setSize (2, kBlockSize);
    }

    // All slots fire the same root note together, and the master stage is retriggered with them.
    void noteOn ()
    {
        for (auto& slot : slots)
            slot.trigger (kRootNote, kRootNote, 0.8f);
        master.trigger ();
    }

    // Each slot renders into its own cleared buffer, so the bus can split that slot's band on its
    // own before anything is summed into output.
    void renderBlock ()
    {
        output.clear ();
        for (size_t s = 0; s < slots.size (); ++s)
        {
            slotBuffers[s].clear ();
            slots[s].process (slotBuffers[s], 0, kBlockSize, 0.0, true, false);
        }

        // The crossover settings are read once per block; a change mid-block takes effect at the
        // next block.
        const float low = xoverLow->load (), high = xoverHigh->load ();
        // Float to int truncates: 2.0 gives index 2, and 1.9 would give 1.
        const auto slope = static_cast<XoverSlope> (static_cast<int> (xoverSlope->load ()));
        for (size_t s = 0; s < slots.size (); ++s)
        {
            bus.processSlot (static_cast<int> (s), kBands[s], slotBuffers[s], kBlockSize, low, high,
                             slope);
            // A slot buffer still flagged as cleared after processing is not summed, so silent
            // slots cost no copy.
            if (! slotBuffers[s].hasBeenCleared ())
                for (int c = 0; c < 2; ++c)
                    output.addFrom (c, 0, slotBuffers[s], c, 0, kBlockSize);
        }

        // The master stage works on the sum. Gain, soft clip and limiter follow in that order, so
        // the limiter sees the final level.
        master.process (output, kBlockSize,
                        { masterDecay->load (), transAttack->load (), transSustain->load () });
        applyOutputGain ();
        softClip (output, kBlockSize);
        limiter.process (output.getArrayOfWritePointers (), 2, kBlockSize);
    }

    const juce::AudioBuffer<float>& getOutput () const { return output; }

private:
    // Slot index s goes to band kBands[s].
    static constexpr std::array<Band, kNumSlots> kBands{ Band::LOW, Band::MID, Band::HIGH,
                                                         Band::OTHER };

    void applyOutputGain ()
    {
        float* left = output.getWritePointer (0);
        float* right = output.getWritePointer (1);
        for (int i = 0; i < kBlockSize; ++i)
        {
            // gain is a member, so smoothing carries across blocks instead of restarting at 1.0
            // each time.
            gain += (kOutputGain - gain) * kGainSmoothing;
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    // Holds the values that the cached atomics and the slots' bound lookup read from.
    ParameterValues params;
    std::atomic<float>* xoverLow = nullptr;
    std::atomic<float>* xoverHigh = nullptr;
    std::atomic<float>* xoverSlope = nullptr;
    std::atomic<float>* masterDecay = nullptr;
    std::atomic<float>* transAttack = nullptr;
    std::atomic<float>* transSustain = nullptr;
    std::array<Slot, kNumSlots> slots;
    std::array<juce::AudioBuffer<float>, kNumSlots> slotBuffers;
    MultibandBus bus;
    MasterFx master;
    SafetyLimiter limiter;
    juce::AudioBuffer<float> output;
    float gain = 1.0f;
};

void runLiveChain (benchmark::State& state, const Setting& setting)
{
    // Flushes denormals on this thread for the whole run, as the decaying tails of each note would
    // otherwise drift into denormal range.
    const juce::ScopedNoDenormals noDenormals;
    LiveChain chain (setting);
    // Declared outside the timing loop so the note schedule continues from one iteration to the
    // next.
    int block = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b, ++block)
        {
            if (block % kBlocksPerNote == 0)
                chain.noteOn ();
            chain.renderBlock ();
        }
        benchmark::DoNotOptimize (chain.getOutput ().getReadPointer (0));
    }
    // One iteration renders one second of audio, so seconds per CPU second is the real-time factor.
    state.counters["x_realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations ()), benchmark::Counter::kIsRate);
}

void BM_LiveChainMostExpensive (benchmark::State& state)
{
    runLiveChain (state, kMostExpensive);
}

void BM_LiveChainTypical (benchmark::State& state)
{
    runLiveChain (state, kTypical);
}
} // namespace

BENCHMARK (BM_LiveChainMostExpensive)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiveChainTypical)->Unit (benchmark::kMillisecond);
