#include "library/SamplePool.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using cv::vokra::SamplePool;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kTotalFiles = kFolders * kFilesPerFolder;
constexpr double kSampleRate = 44100.0;
constexpr int kSamplesPerFile = 4410; // 100 ms

const juce::StringArray kKinds { "Kick", "Snare", "Hat", "Clap", "Tom" };

// Letters instead of digits: a number from 60 to 200 in a name would mark it as a loop, and
// loops are never opened, which would flatter the scan.
juce::String letterCode (int number)
{
    juce::String code;
    for (int i = 0; i < 3; ++i, number /= 26)
        code =
            juce::String::charToString (static_cast<juce::juce_wchar> ('a' + number % 26)) + code;
    return code;
}

bool writeShortWav (const juce::File& file)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), kSampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> silence (1, kSamplesPerFile);
    silence.clear();
    return writer->writeFromAudioSampleBuffer (silence, 0, kSamplesPerFile);
}

// The generated tree, written once per process and deleted at exit.
class ScanTree
{
public:
    static const juce::File& root()
    {
        static const ScanTree tree;
        return tree.folder;
    }

private:
    ScanTree() : folder (juce::File::createTempFile ("vokra-bench"))
    {
        for (int f = 0; f < kFolders; ++f)
        {
            const auto pack = folder.getChildFile ("Pack " + letterCode (f));
            pack.createDirectory();
            for (int i = 0; i < kFilesPerFolder; ++i)
                writeShortWav (
                    pack.getChildFile (kKinds[i % kKinds.size()] + " " + letterCode (i) + ".wav"));
        }
    }

    ~ScanTree() { folder.deleteRecursively(); }

    juce::File folder;
};

int listRecursively (const juce::File& root)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
    {
        benchmark::DoNotOptimize (entry);
        ++count;
    }
    return count;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void checkFileCount (benchmark::State& state, int found)
{
    if (found != kTotalFiles)
        state.SkipWithError ("the generated tree is incomplete");
}

// The bare walk that any scan must do: the floor the full scan is measured against.
void BM_BareRecursiveListing (benchmark::State& state)
{
    const auto& root = ScanTree::root();
    int found = 0;
    for (auto _ : state)
        found = listRecursively (root);

    checkFileCount (state, found);
    state.counters["files_per_second"] =
        benchmark::Counter (static_cast<double> (found) * static_cast<double> (state.iterations()),
                            benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BareRecursiveListing)->Unit (benchmark::kMillisecond)->UseRealTime();

// The full scan, timed by hand against a bare listing of the same tree in the same iteration, so
// that the ratio comes from one run under the same conditions.
void BM_PoolScan (benchmark::State& state)
{
    const auto& root = ScanTree::root();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    double scanSeconds = 0.0, listingSeconds = 0.0;
    juce::Array<juce::File> files;
    juce::Array<double> durations;

    for (auto _ : state)
    {
        const auto listingStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (listRecursively (root));
        listingSeconds += secondsSince (listingStart);

        const auto scanStart = std::chrono::steady_clock::now();
        SamplePool::scanFolder (root, formats, files, durations);
        const auto seconds = secondsSince (scanStart);
        scanSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    checkFileCount (state, files.size());
    state.counters["files_per_second"] =
        static_cast<double> (files.size()) * static_cast<double> (state.iterations()) / scanSeconds;
    state.counters["scan_to_listing_ratio"] = scanSeconds / listingSeconds;
}
BENCHMARK (BM_PoolScan)->Unit (benchmark::kMillisecond)->UseManualTime();

// Filtering opens no files: the cost is the name tests alone.
void BM_PoolFilter (benchmark::State& state)
{
    SamplePool pool;
    pool.setFolder (ScanTree::root());
    checkFileCount (state, pool.files.size());

    for (auto _ : state)
    {
        pool.applyFilter ({ cv::vokra::tags::TagChoice::kick });
        benchmark::DoNotOptimize (pool.filtered.size());
    }

    state.counters["names_per_second"] = benchmark::Counter (
        static_cast<double> (pool.files.size()) * static_cast<double> (state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PoolFilter)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
