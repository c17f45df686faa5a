#pragma once

#include "library/SampleFacts.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace cv::vokra
{

// What analyses found, kept in the user's cache folder so that a library is analysed once. An
// entry holds while its file keeps its path, size and modification time. The file is checked
// whole before anything in it is used: a damaged, foreign or other model's index is ignored and
// written anew on the next save. Any thread; scans on the worker share one index.
class SoundIndex
{
public:
    // The index file under $XDG_CACHE_HOME (else ~/.cache).
    static juce::File defaultFile();

    explicit SoundIndex (juce::File indexFile = defaultFile());

    // The process's one index of defaultFile(), loaded on first use. Every scan of the plug-in and
    // the tool shares it.
    static SoundIndex& shared();

    // Reads the file once; later calls do nothing. False when there was a file and it was
    // refused.
    bool load();
    // Writes the entries when they changed since loading, replacing the file whole. False on a
    // failure, which leaves the old file.
    bool save();

    // The facts kept for the file, or nothing when it is unknown or changed since.
    std::optional<SampleFacts> find (const juce::File& file) const;
    void store (const juce::File& file, const SampleFacts& facts);

    int size() const;
    const juce::File& file() const noexcept { return indexFile; }

private:
    struct Entry
    {
        juce::int64 bytes = 0, modified = 0;
        SampleFacts facts;
    };

    bool parse (const juce::MemoryBlock& data);

    juce::File indexFile;
    mutable std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
    bool loaded = false, changed = false;

    JUCE_DECLARE_NON_COPYABLE (SoundIndex)
};

} // namespace cv::vokra
