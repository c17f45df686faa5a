// One slot of the crossover bus on its own: 128-sample stereo blocks of noise through each band at
// each slope, as nanoseconds per stereo sample.
#include "engine/MultibandBus.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace cv::vokra;

constexpr int kBlock = 128;

void runCrossover (benchmark::State& state)
{
    const auto band = static_cast<Band> (state.range (0));
    const auto slope = static_cast<XoverSlope> (state.range (1));
    MultibandBus bus;
    bus.prepare (48000.0, kBlock);
    bus.reset();

    juce::AudioBuffer<float> noise (2, kBlock), block (2, kBlock);
    juce::Random random (1);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kBlock; ++i)
            noise.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    for (auto _ : state)
    {
        block.makeCopyOf (noise, true);
        bus.processSlot (0, band, block, kBlock, 500.0f, 4000.0f, slope);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlock,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (runCrossover)
    ->Name ("Crossover")
    ->ArgNames ({ "band", "slope" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 } });
