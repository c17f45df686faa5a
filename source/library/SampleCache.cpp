/*
 * Keeps decoded samples under a byte budget with two structures: a map from key to entry, and a
 * list of keys ordered from most to least recently used. Each entry holds its own list iterator,
 * so a hit moves to the front in constant time and eviction pops the list's back.
 */
#include "library/SampleCache.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace cv::vokra
{

SampleCache::SampleCache (uint64_t capacity) : capacityBytes (capacity) {}

juce::String SampleCache::keyFor (const juce::String& path, double sampleRate)
{
    // Six significant digits ("44100", "48000"), whatever the locale of the host process.
    std::ostringstream rate;
    // The classic locale keeps a dot as the decimal point, so one path and rate give the same key
    // in every host.
    rate.imbue (std::locale::classic());
    rate << std::setprecision (6) << sampleRate;
    return path + "@" + juce::String (rate.str());
}

SampleBuffer::Ptr SampleCache::find (const juce::String& key)
{
    const juce::ScopedLock scope (lock);
    const auto found = entries.find (key);
    if (found == entries.end())
        return {};
    // splice relinks the node without copying it, so the iterator stored in the entry stays valid.
    lru.splice (lru.begin(), lru, found->second.position);
    return found->second.sample;
}

void SampleCache::insert (const juce::String& key, SampleBuffer::Ptr sample)
{
    if (sample == nullptr)
        return;

    const auto bytes = static_cast<uint64_t> (sample->buffer.getNumChannels()) *
                       static_cast<uint64_t> (sample->buffer.getNumSamples()) * sizeof (float);

    const juce::ScopedLock scope (lock);
    // The existing entry is kept and the new sample dropped, so bytesUsed never counts one key
    // twice.
    if (entries.count (key) != 0)
        return;

    lru.push_front (key);
    entries.emplace (key, Entry { std::move (sample), bytes, lru.begin() });
    bytesUsed += bytes;

    // The new entry sits at the front and goes last; with a 256 MiB capacity and a single 300 MiB
    // sample, every entry, the new one included, is evicted.
    while (bytesUsed > capacityBytes && ! lru.empty())
    {
        const auto oldest = entries.find (lru.back());
        bytesUsed -= oldest->second.bytes;
        entries.erase (oldest);
        lru.pop_back();
    }
}

void SampleCache::clear()
{
    const juce::ScopedLock scope (lock);
    entries.clear();
    lru.clear();
    bytesUsed = 0;
}

uint64_t SampleCache::getBytesUsed() const
{
    const juce::ScopedLock scope (lock);
    return bytesUsed;
}

int SampleCache::size() const
{
    const juce::ScopedLock scope (lock);
    return static_cast<int> (entries.size());
}

} // namespace cv::vokra
