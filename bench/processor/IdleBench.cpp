// What a silent instance costs: processBlock once the last hit has faded and every state in the
// chain has settled, against the full chain doing the same work without skipping.
// Reported as times faster than real time (48 kHz, 128-sample blocks).
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

cv::vokra::SampleBuffer::Ptr toneSample()
{
    juce::AudioBuffer<float> audio (2, 9600);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.5f * std::sin (0.02f * static_cast<float> (i)));
    return new cv::vokra::SampleBuffer (std::move (audio), kRate, "tone");
}

void runIdle (benchmark::State& state, bool skipping)
{
    cv::vokra::VokraProcessor processor;
    processor.layers().setIdleSkipping (skipping);
    processor.prepareToPlay (kRate, kBlock);
    for (int slot = 0; slot < cv::vokra::kNumSlots; ++slot)
        processor.layers().slot (slot).installSample (toneSample());

    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    processor.processBlock (block, midi);
    midi.clear();
    for (int i = 0; i < static_cast<int> (10.0 * kRate / kBlock); ++i) // let every tail settle
        processor.processBlock (block, midi);

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * kBlock / kRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["skipped"] = processor.layers().skippedLastBlock() ? 1.0 : 0.0;
}

void IdleProcessBlock (benchmark::State& state)
{
    runIdle (state, true);
}
void IdleProcessBlockFullChain (benchmark::State& state)
{
    runIdle (state, false);
}
} // namespace

BENCHMARK (IdleProcessBlock);
BENCHMARK (IdleProcessBlockFullChain);
