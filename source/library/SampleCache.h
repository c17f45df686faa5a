#pragma once

#include "engine/SampleBuffer.h"

#include <cstdint>
#include <list>
#include <unordered_map>

namespace cv::vokra
{

// Decoded samples kept for quick re-use, least recently used first out, bounded in bytes of
// sample data. Keys are "path@rate": a sample is only valid at the rate it was resampled to.
// Used by the loader thread and by prepareToPlay (to empty it); every call takes the lock, and
// nothing slow ever happens while holding it.
class SampleCache
{
public:
    static constexpr uint64_t kDefaultCapacityBytes = 268435456; // 256 MiB

    explicit SampleCache (uint64_t capacityBytes = kDefaultCapacityBytes);

    static juce::String keyFor (const juce::String& path, double sampleRate);

    // A hit moves the entry to the front.
    SampleBuffer::Ptr find (const juce::String& key);
    // Does nothing when the key is present; evicts from the back down to the capacity.
    void insert (const juce::String& key, SampleBuffer::Ptr sample);
    void clear();

    uint64_t getBytesUsed() const;
    int size() const;

private:
    struct Entry
    {
        SampleBuffer::Ptr sample;
        uint64_t bytes = 0;
        std::list<juce::String>::iterator position;
    };

    struct KeyHash
    {
        size_t operator() (const juce::String& key) const noexcept
        {
            return static_cast<size_t> (key.hash());
        }
    };

    mutable juce::CriticalSection lock;
    std::list<juce::String> lru; // most recently used first
    std::unordered_map<juce::String, Entry, KeyHash> entries;
    uint64_t bytesUsed = 0;
    const uint64_t capacityBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleCache)
};

} // namespace cv::vokra
