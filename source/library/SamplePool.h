#pragma once

#include "TagClassifier.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

namespace cv::vokra
{

// One slot's candidate samples: every audio file below the slot's folder with its length, and
// the subset that suits the current sample type and the slot's role. The loader and the dice
// pick the slot's file from `filtered` and keep its position in `index`.
//
// scanFolder is static and touches only what it is given, so it runs on the background worker;
// setFolder and applyFilter change the pool and belong to the message thread.
class SamplePool
{
public:
    // Asked between files; true ends a scan early with nothing found.
    using StopCheck = std::function<bool()>;

    SamplePool();

    // Fills files (sorted) and durations with every ".wav", ".aif", ".aiff" and ".flac" below
    // folder. progress and total, when given, let the editor follow a long scan; shouldStop lets
    // the owner abandon a scan of a huge tree.
    static void scanFolder (const juce::File& folder, juce::AudioFormatManager& formatManager,
                            juce::Array<juce::File>& files, juce::Array<double>& durations,
                            std::atomic<int>* progress = nullptr, std::atomic<int>* total = nullptr,
                            const StopCheck& shouldStop = {});

    // Scans newFolder synchronously into this pool; used when a saved session is restored.
    void setFolder (const juce::File& newFolder);

    // Rebuilds filtered for the tag and keeps index on the current file if it still passes.
    // customText takes no part. The fourth slot passes anyTag and otherBand both true.
    void applyFilter (tags::TagChoice tag, const juce::String& customText, bool anyTag,
                      bool otherBand);

    juce::File folder;
    juce::Array<juce::File> files;
    juce::Array<double> durations; // seconds, 0 where not measured
    juce::Array<juce::File> filtered;
    int index = -1;
    juce::AudioFormatManager formatManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePool)
};

} // namespace cv::vokra
