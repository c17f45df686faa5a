// What the sound costs on the real instance: VokraProcessor::processBlock at 48 kHz in 128-sample
// blocks with four two-second stereo noise samples and a note every two seconds, for the most
// expensive setting and a typical one, and the editor's three-second offline render of the
// same samples at default settings. Reported as times faster than real time.
//
// With VOKRA_BENCH_OUTPUT_DIR set, WriteOutputsForComparison writes what every case renders from
// a fresh instance (six seconds live, the three seconds offline) into that folder as raw 32-bit
// floats, left then right, so that two builds can be compared sample by sample.
#include "processor/ExportRenderer.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using cv::vokra::VokraProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr double kSampleSeconds = 2.0;
constexpr int kBlocksPerNote = 750; // two seconds at 48 kHz in 128-sample blocks
constexpr double kSecondsPerNote = kBlocksPerNote * kBlock / kRate;
constexpr int kNotesInOutputDump = 3;
constexpr int kNumSlots = 4;

struct Setting
{
    const char* name;
    float sat, bits, bitsEnable, slope, transAttack, transSustain, masterDecay;
    // Per-slot voice knobs; the defaults are the parameters' own.
    float attackMs = 0.0f, delayMs = 0.0f, bendDown = 0.0f, decay = 1.0f, tune = 0.0f;
    float bandpassHz = 1000.0f, bandpassOctaves = 1.0f;
};

// Band-pass always runs on the fourth slot; the bands are the default LOW, MID, HIGH, OTHER.
constexpr Setting kMostExpensive { "MostExpensive", 0.5f, 0.5f, 1.0f, 2.0f, 70.0f, 50.0f, 300.0f };
constexpr Setting kTypical { "Typical", 0.0f, 0.0f, 0.0f, 1.0f, 70.0f, 0.0f, 300.0f };
// Only compared, not timed: the shallowest slope with every voice stage on, and saturation
// without bit reduction under the transient shaper's largest gains.
constexpr Setting kShallow { "Shallow", 0.8f, 0.3f, 1.0f, 0.0f, 100.0f, -60.0f, 120.0f };
constexpr Setting kSaturationOnly {
    "SaturationOnly", 0.5f, 0.0f, 0.0f, 2.0f, 100.0f, 100.0f, 300.0f
};
// Only compared: every voice stage away from its default (attack, delay, bend down, short
// decay, tuning, another band-pass).
constexpr Setting kVoiceShaped { "VoiceShaped", 0.3f, 0.0f, 0.0f, 2.0f,  40.0f,   20.0f, 250.0f,
                                 20.0f,         5.0f, 7.0f, 0.3f, -2.5f, 3000.0f, 2.5f };

cv::vokra::SampleBuffer::Ptr noiseSample (int seed)
{
    juce::AudioBuffer<float> audio (2, static_cast<int> (kSampleSeconds * kRate));
    juce::Random random (seed);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.8f * (random.nextFloat() * 2.0f - 1.0f));
    return new cv::vokra::SampleBuffer (std::move (audio), kRate, "noise");
}

void setParameter (VokraProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A prepared instance with the four samples installed and, unless setting is null, the knobs set.
std::unique_ptr<VokraProcessor> makeProcessor (const Setting* setting)
{
    auto processor = std::make_unique<VokraProcessor>();
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    for (int slot = 0; slot < kNumSlots; ++slot)
        processor->layers().slot (slot).installSample (noiseSample (slot + 1));

    if (setting != nullptr)
    {
        for (int slot = 0; slot < kNumSlots; ++slot)
        {
            setParameter (*processor, cv::vokra::paramId (slot, "sat"), setting->sat);
            setParameter (*processor, cv::vokra::paramId (slot, "bits"), setting->bits);
            setParameter (*processor, cv::vokra::paramId (slot, "atk"), setting->attackMs);
            setParameter (*processor, cv::vokra::paramId (slot, "dly"), setting->delayMs);
            setParameter (*processor, cv::vokra::paramId (slot, "bend_down"), setting->bendDown);
            setParameter (*processor, cv::vokra::paramId (slot, "decay"), setting->decay);
            setParameter (*processor, cv::vokra::paramId (slot, "tune"), setting->tune);
        }
        setParameter (*processor, "slot3_bp_freq", setting->bandpassHz);
        setParameter (*processor, "slot3_bp_width", setting->bandpassOctaves);
        setParameter (*processor, "bits_enable", setting->bitsEnable);
        setParameter (*processor, "xover_slope", setting->slope);
        setParameter (*processor, "trans_attack", setting->transAttack);
        setParameter (*processor, "trans_sustain", setting->transSustain);
        setParameter (*processor, "master_decay", setting->masterDecay);
    }
    return processor;
}

// One note's worth of blocks, the note on the first.
void playNote (VokraProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& noteOn,
               juce::MidiBuffer& none, juce::AudioBuffer<float>* record = nullptr,
               int recordStart = 0)
{
    for (int b = 0; b < kBlocksPerNote; ++b)
    {
        processor.processBlock (block, b == 0 ? noteOn : none);
        if (record != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                record->copyFrom (channel, recordStart + b * kBlock, block, channel, 0, kBlock);
    }
}

juce::String outputFolder()
{
    return juce::SystemStats::getEnvironmentVariable ("VOKRA_BENCH_OUTPUT_DIR", {});
}

void writeRaw (const juce::AudioBuffer<float>& audio, const juce::String& name)
{
    juce::FileOutputStream stream (juce::File (outputFolder()).getChildFile (name + ".f32"));
    stream.setPosition (0);
    stream.truncate();
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        stream.write (audio.getReadPointer (channel),
                      sizeof (float) * static_cast<size_t> (audio.getNumSamples()));
}

juce::MidiBuffer noteOnBuffer()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    return midi;
}

void writeLive (const Setting& setting)
{
    auto processor = makeProcessor (&setting);
    juce::AudioBuffer<float> block (2, kBlock),
        record (2, kNotesInOutputDump * kBlocksPerNote * kBlock);
    auto noteOn = noteOnBuffer();
    juce::MidiBuffer none;
    for (int note = 0; note < kNotesInOutputDump; ++note)
        playNote (*processor, block, noteOn, none, &record, note * kBlocksPerNote * kBlock);
    writeRaw (record, juce::String ("ProcessBlock") + setting.name);
}

void runProcessBlock (benchmark::State& state, const Setting& setting)
{
    auto processor = makeProcessor (&setting);
    juce::AudioBuffer<float> block (2, kBlock);
    auto noteOn = noteOnBuffer();
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        playNote (*processor, block, noteOn, none);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * kSecondsPerNote, benchmark::Counter::kIsRate);
}

void ProcessBlockMostExpensive (benchmark::State& state)
{
    runProcessBlock (state, kMostExpensive);
}
void ProcessBlockTypical (benchmark::State& state)
{
    runProcessBlock (state, kTypical);
}

void OfflineRenderDefault (benchmark::State& state)
{
    auto processor = makeProcessor (nullptr);
    cv::vokra::ExportRenderer renderer (*processor);
    for (auto _ : state)
    {
        renderer.renderOfflineToWaveform();
        benchmark::DoNotOptimize (renderer.lastRender().getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * cv::vokra::ExportRenderer::kRenderSeconds,
        benchmark::Counter::kIsRate);
}
void WriteOutputsForComparison (benchmark::State& state)
{
    for (auto _ : state)
    {
        if (outputFolder().isEmpty())
            continue;
        for (const auto* setting :
             { &kMostExpensive, &kTypical, &kShallow, &kSaturationOnly, &kVoiceShaped })
            writeLive (*setting);
        auto processor = makeProcessor (nullptr);
        cv::vokra::ExportRenderer renderer (*processor);
        renderer.renderOfflineToWaveform();
        writeRaw (renderer.lastRender(), "OfflineRenderDefault");
    }
}
} // namespace

BENCHMARK (ProcessBlockMostExpensive)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessBlockTypical)->Unit (benchmark::kMillisecond);
BENCHMARK (OfflineRenderDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (WriteOutputsForComparison)->Iterations (1);
