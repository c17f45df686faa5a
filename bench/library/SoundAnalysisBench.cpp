/*
 * Writes 400 half-second stereo hits once into a temporary folder and times scans that analyse
 * every file's sound. One case scans with an empty index and then again with a fresh index loaded
 * from what the first scan saved, giving cold and warm rates from the same run. The other starts a
 * scan on its own thread, asks it to stop after 200 ms and times how long it takes to return. Both
 * cases time their runs by hand and report those times to the framework.
 */
#include "library/SamplePool.h"
#include "library/SoundIndex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using cv::vokra::SampleFacts;
using cv::vokra::SamplePool;
using cv::vokra::SoundIndex;
using cv::vokra::tags::Matching;

constexpr int kFiles = 400;
constexpr double kSampleRate = 44100.0;
// 400 files × 22050 frames is about 200 s of audio per scan.
constexpr int kSamplesPerFile = 22050; // half a second, as most hits are
constexpr double kTwoPi = 6.283185307179586;

// Decaying tones and noise of many pitches under names that say nothing, so that every file is
// analysed.
bool writeHit (const juce::File& file, int number)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), kSampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    // Seeding with the file number makes every file the same on every run.
    juce::Random random (number);
    // 60 to 2020 Hz in 40 Hz steps. File 7, for example, gets 340 Hz and a noise share of 0.75.
    const double pitch = 60.0 + 40.0 * (number % 50);
    const float noise = static_cast<float> (number % 4) / 4.0f;
    juce::AudioBuffer<float> hit (2, kSamplesPerFile);
    for (int i = 0; i < kSamplesPerFile; ++i)
    {
        const double t = i / kSampleRate;
        // The envelope has a 0.15 s time constant, so by the end of the file (0.5 s) it is down to
        // about exp(−3.3) ≈ 0.036.
        const auto value = static_cast<float> (std::exp (-t / 0.15) *
                                               ((1.0f - noise) * std::sin (kTwoPi * pitch * t) +
                                                noise * (random.nextFloat() * 2.0f - 1.0f)));
        hit.setSample (0, i, value);
        hit.setSample (1, i, value);
    }
    return writer->writeFromAudioSampleBuffer (hit, 0, kSamplesPerFile);
}

class HitFolder
{
public:
    static const juce::File& root()
    {
        // A function-local static is built once on the first call, even if threads race for it,
        // and is destroyed at exit, which deletes the folder.
        static const HitFolder folder;
        return folder.path;
    }

private:
    HitFolder() : path (juce::File::createTempFile ("vokra-sound-bench"))
    {
        path.createDirectory();
        for (int i = 0; i < kFiles; ++i)
            writeHit (path.getChildFile ("take " + juce::String (i) + ".wav"), i);
    }
    ~HitFolder() { path.deleteRecursively(); }

    juce::File path;
};

// Only scanFolder and, when an index is given, its save are inside the timed span. Registering the
// formats is not.
double scanSeconds (SoundIndex* index)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<SampleFacts> facts;
    const auto start = std::chrono::steady_clock::now();
    SamplePool::scanFolder (HitFolder::root(), formats, files, durations, facts,
                            { Matching::sound, index });
    if (index != nullptr)
        index->save();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// A library analysed for the first time, then again from the index a new process would load: the
// cold and warm rates and their ratio come from the same run.
void BM_SoundScanColdAndWarm (benchmark::State& state)
{
    // The index file sits beside the hit folder, not inside it.
    const auto indexFile = HitFolder::root().getSiblingFile ("vokra-sound-bench.index");
    double cold = 0.0, warm = 0.0;
    for (auto _ : state)
    {
        // Deleted first so the cold scan always starts from an empty index.
        indexFile.deleteFile();
        double seconds = 0.0;
        {
            SoundIndex index (indexFile);
            index.load();
            seconds = scanSeconds (&index);
        }
        cold += seconds;
        SoundIndex again (indexFile);
        const auto start = std::chrono::steady_clock::now();
        again.load();
        // The warm time includes loading the index. The cold time leaves out its load of the empty
        // file.
        warm += scanSeconds (&again) +
                std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Only the cold scan's time goes to the framework; the warm time reaches just the
        // counters.
        state.SetIterationTime (seconds);
    }
    indexFile.deleteFile();
    const auto scans = static_cast<double> (state.iterations());
    state.counters["files_per_second_cold"] = kFiles * scans / cold;
    state.counters["files_per_second_warm"] = kFiles * scans / warm;
    // Above 1 means the warm pass was faster. For example, 4 s cold against 0.5 s warm gives 8.
    state.counters["warm_speedup"] = cold / warm;
}
BENCHMARK (BM_SoundScanColdAndWarm)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);

// How long a scan that analyses takes to return once told to stop.
void BM_SoundScanStop (benchmark::State& state)
{
    double worst = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::chrono::steady_clock::time_point stopped;
        std::thread scan (
            [&stop]
            {
                juce::AudioFormatManager formats;
                formats.registerBasicFormats();
                juce::Array<juce::File> files;
                juce::Array<double> durations;
                std::vector<SampleFacts> facts;
                SamplePool::scanFolder (HitFolder::root(), formats, files, durations, facts,
                                        { Matching::sound }, nullptr, nullptr,
                                        [&stop] { return stop.load(); });
            });
        // Gives the scan time to get into its files before the stop flag is set.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        stopped = std::chrono::steady_clock::now();
        stop = true;
        scan.join();
        // Measured from setting the flag to the thread's join. A scan that had already finished
        // would show nearly zero.
        const auto seconds =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - stopped).count();
        worst = std::max (worst, seconds);
        state.SetIterationTime (seconds);
    }
    state.counters["worst_stop_seconds"] = worst;
}
BENCHMARK (BM_SoundScanStop)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);

} // namespace
