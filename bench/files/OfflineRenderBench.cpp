// The editor renders three seconds of the sound on the message thread after every change; this
// measures that render at 48 kHz with default settings and four playing slots, as times faster
// than real time.
#include "processor/ExportRenderer.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void OfflineRenderThreeSeconds (benchmark::State& state)
{
    cv::vokra::VokraProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, 512);
    processor.prepareToPlay (kRate, 512);
    for (int slot = 0; slot < 4; ++slot)
    {
        juce::AudioBuffer<float> audio (2, static_cast<int> (kRate));
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i,
                                 0.5f * std::sin (0.01f * static_cast<float> ((slot + 1) * i)));
        processor.slot (static_cast<size_t> (slot))
            .installSample (new cv::vokra::SampleBuffer (std::move (audio), kRate, "layer"));
    }

    cv::vokra::ExportRenderer renderer (processor);
    for (auto _ : state)
    {
        renderer.renderOfflineToWaveform();
        benchmark::DoNotOptimize (renderer.renderBuffer.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * cv::vokra::ExportRenderer::kRenderSeconds,
        benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (OfflineRenderThreeSeconds)->Unit (benchmark::kMillisecond)->UseRealTime();
