/*
 * Keeps each audio file's analysis facts between runs, keyed by full path, in one binary file
 * under the user's cache directory. The file holds the magic with its terminating null, then the
 * format version, the model version and the entry count. Each entry follows: path length and
 * bytes, size, modification time, audible seconds, a flag byte, a type byte and the confidence. A
 * 64-bit checksum of everything before it ends the file. load parses once under the mutex, and
 * find trusts an entry only while the file's size and modification time still match. store marks
 * the index changed so that save rewrites it whole.
 */
#include "library/SoundIndex.h"

#include "library/AudioFiles.h"
#include "library/SoundClassifier.h"

#include <cmath>
#include <cstring>

namespace cv::vokra
{
namespace
{
constexpr char kMagic[] = "VOKRA-SOUNDS";
constexpr int kFormatVersion = 1;
// An index this size holds millions of entries; anything larger is no index of ours.
constexpr juce::int64 kMaxIndexBytes = 512 * 1024 * 1024;
constexpr int kMaxPathBytes = 64 * 1024;
constexpr juce::uint8 kAnalysed = 1, kSure = 2;
constexpr int kNoType = -1;

std::string keyOf (const juce::File& file)
{
    // The key is the path's UTF-8 bytes, the same form that save writes and parse reads.
    const auto path = file.getFullPathName();
    return { path.toRawUTF8(), path.getNumBytesAsUTF8() };
}

// FNV-1a over the whole body: a torn write or a flipped byte changes it.
juce::uint64 checksumOf (const void* data, size_t size)
{
    juce::uint64 hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

bool isPlausible (const SampleFacts& facts)
{
    return std::isfinite (facts.audibleSeconds) && facts.audibleSeconds >= 0.0 &&
           facts.audibleSeconds <= audiofiles::kMaxSeconds && std::isfinite (facts.confidence) &&
           facts.confidence >= 0.0f && facts.confidence <= 1.0f;
}
} // namespace

juce::File SoundIndex::defaultFile()
{
    const auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    // XDG_CACHE_HOME counts only when absolute; otherwise the index goes under .cache in the home
    // directory.
    const auto root = juce::File::isAbsolutePath (cache)
                          ? juce::File (cache)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getChildFile (".cache");
    return root.getChildFile ("vokra").getChildFile ("sounds.index");
}

SoundIndex::SoundIndex (juce::File file) : indexFile (std::move (file)) {}

SoundIndex& SoundIndex::shared()
{
    // Constructed once; load runs on every call but returns at once after the first.
    static SoundIndex index;
    index.load();
    return index;
}

bool SoundIndex::load()
{
    std::lock_guard<std::mutex> guard (lock);
    if (loaded)
        return true;
    // Set before reading, so a failed or refused read is not tried again. A missing file loads as
    // an empty index.
    loaded = true;
    if (! indexFile.existsAsFile())
        return true;
    juce::MemoryBlock data;
    if (indexFile.getSize() > kMaxIndexBytes || ! indexFile.loadFileAsData (data) || ! parse (data))
    {
        entries.clear();
        changed = true; // the next save replaces what was refused
        return false;
    }
    return true;
}

bool SoundIndex::parse (const juce::MemoryBlock& data)
{
    constexpr size_t kChecksumBytes = sizeof (juce::uint64);
    // The smallest acceptable file is the magic with its null (13 bytes) plus the 8-byte checksum.
    if (data.getSize() < sizeof (kMagic) + kChecksumBytes)
        return false;
    const auto bodySize = data.getSize() - kChecksumBytes;
    juce::MemoryInputStream tail (static_cast<const char*> (data.getData()) + bodySize,
                                  kChecksumBytes, false);
    // The checksum is checked before any field is trusted.
    if (static_cast<juce::uint64> (tail.readInt64()) != checksumOf (data.getData(), bodySize))
        return false;

    juce::MemoryInputStream in (data.getData(), bodySize, false);
    char magic[sizeof (kMagic)] {};
    if (in.read (magic, sizeof (magic)) != static_cast<int> (sizeof (magic)) ||
        std::memcmp (magic, kMagic, sizeof (kMagic)) != 0 || in.readInt() != kFormatVersion ||
        static_cast<juce::uint32> (in.readInt()) != sound::modelVersion())
        return false;

    const auto count = in.readInt();
    // Every entry takes more than one byte, so a count larger than the bytes left cannot be
    // honest; this also bounds the loop.
    if (count < 0 || static_cast<juce::int64> (count) > in.getNumBytesRemaining())
        return false;
    for (int i = 0; i < count; ++i)
    {
        const auto pathBytes = in.readInt();
        if (pathBytes <= 0 || pathBytes > kMaxPathBytes || pathBytes > in.getNumBytesRemaining())
            return false;
        std::string path (static_cast<size_t> (pathBytes), '\0');
        in.read (path.data(), pathBytes);
        Entry entry;
        entry.bytes = in.readInt64();
        entry.modified = in.readInt64();
        entry.facts.audibleSeconds = in.readDouble();
        const auto flags = static_cast<juce::uint8> (in.readByte());
        const auto type = static_cast<int> (in.readByte());
        entry.facts.confidence = in.readFloat();
        // Reading past the end yields zeros, so running out before the last entry rejects the
        // file.
        if (in.isExhausted() && i + 1 < count)
            return false;
        entry.facts.analysed = (flags & kAnalysed) != 0;
        if (type != kNoType && ! sound::isSoundType (static_cast<tags::TagChoice> (type)))
            return false;
        // The type byte only names a sound when the sure flag is set; an unsure type leaves sound
        // empty.
        if ((flags & kSure) != 0 && type != kNoType)
            entry.facts.sound = static_cast<tags::TagChoice> (type);
        if (! isPlausible (entry.facts) || entry.bytes < 0)
            return false;
        // A path that appears twice keeps its later entry.
        entries[path] = entry;
    }
    // Trailing bytes after the last entry reject the file too.
    return in.getNumBytesRemaining() == 0;
}

bool SoundIndex::save()
{
    juce::MemoryOutputStream out;
    {
        std::lock_guard<std::mutex> guard (lock);
        // An unchanged index writes nothing and reports success.
        if (! changed)
            return true;
        out.write (kMagic, sizeof (kMagic));
        out.writeInt (kFormatVersion);
        out.writeInt (static_cast<int> (sound::modelVersion()));
        out.writeInt (static_cast<int> (entries.size()));
        for (const auto& [path, entry] : entries)
        {
            out.writeInt (static_cast<int> (path.size()));
            out.write (path.data(), path.size());
            out.writeInt64 (entry.bytes);
            out.writeInt64 (entry.modified);
            out.writeDouble (entry.facts.audibleSeconds);
            out.writeByte (static_cast<char> ((entry.facts.analysed ? kAnalysed : 0) |
                                              (entry.facts.sound.has_value() ? kSure : 0)));
            out.writeByte (static_cast<char> (
                entry.facts.sound.has_value() ? static_cast<int> (*entry.facts.sound) : kNoType));
            out.writeFloat (entry.facts.confidence);
        }
        changed = false;
    }
    // The checksum covers everything written so far and goes last, where parse looks for it.
    out.writeInt64 (static_cast<juce::int64> (checksumOf (out.getData(), out.getDataSize())));

    // createDirectory also succeeds when the directory already exists.
    if (! indexFile.getParentDirectory().createDirectory())
        return false;
    // Written beside and moved over, so that a reader never sees half a file.
    juce::TemporaryFile temporary (indexFile);
    return temporary.getFile().replaceWithData (out.getData(), out.getDataSize()) &&
           temporary.overwriteTargetFileWithTemporary();
}

std::optional<SampleFacts> SoundIndex::find (const juce::File& file) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = entries.find (keyOf (file));
    // A file whose size or modification time has changed since it was stored counts as unknown.
    if (found == entries.end() || found->second.bytes != file.getSize() ||
        found->second.modified != file.getLastModificationTime().toMilliseconds())
        return std::nullopt;
    return found->second.facts;
}

void SoundIndex::store (const juce::File& file, const SampleFacts& facts)
{
    Entry entry { file.getSize(), file.getLastModificationTime().toMilliseconds(), facts };
    entry.facts.seconds = 0.0; // the header tells it on every scan
    std::lock_guard<std::mutex> guard (lock);
    // Replaces any earlier entry for the same path.
    entries[keyOf (file)] = entry;
    changed = true;
}

int SoundIndex::size() const
{
    std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (entries.size());
}

} // namespace cv::vokra
