// How long a slot waits for its sample: from enqueueLoad to the installed buffer, for a decode
// with resampling and for a cache hit. Reported as times faster than the audio's own length.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kFileRate = 44100.0;
constexpr double kEngineRate = 48000.0;

juce::File writeOneSecondStereoWav()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vokra-bench-kick.wav");
    file.deleteFile();
    juce::AudioBuffer<float> audio (2, static_cast<int> (kFileRate));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i,
                             0.5f * std::sin (0.01f * static_cast<float> (i * (channel + 1))));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), kFileRate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

void loadOnce (cv::vokra::VokraProcessor& processor, const juce::File& file)
{
    const int before = processor.library().sampleChanges();
    processor.library().enqueueLoad (0, file, false);
    while (processor.library().sampleChanges() == before)
        std::this_thread::yield();
}

void runLoads (benchmark::State& state, bool fromCache)
{
    const auto file = writeOneSecondStereoWav();
    cv::vokra::VokraProcessor processor;
    processor.prepareToPlay (kEngineRate, 128);
    loadOnce (processor, file);

    for (auto _ : state)
    {
        if (! fromCache)
            processor.library().cache().clear();
        loadOnce (processor, file);
    }

    // One second of audio per iteration: items per second is the speed against real time.
    state.SetItemsProcessed (state.iterations());
    state.counters["x_realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    file.deleteFile();
}

void LoadDecodeAndResample (benchmark::State& state)
{
    runLoads (state, false);
}
void LoadFromCache (benchmark::State& state)
{
    runLoads (state, true);
}
} // namespace

BENCHMARK (LoadDecodeAndResample)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (LoadFromCache)->Unit (benchmark::kMicrosecond)->UseRealTime();
