#pragma once

#include <juce_core/juce_core.h>

// Reading and writing files that may come from anywhere, on any thread. A name in a shared folder
// can be a FIFO that blocks every reader, a device that never ends, a file the user may not read or
// a link to any of them; a disk can fill half-way through a write.
namespace cv::vokra::safefiles
{

// Whether the path is a regular file, following links (a link counts by its target).
bool isRegularFile (const juce::File& file);

// Why a file cannot be opened for reading, in a few words ("permission denied", "not a regular
// file"...), or empty when it can. Opens without blocking and never reads a byte.
juce::String whyNotReadable (const juce::File& file);

// Reads a whole regular file of at most maxBytes. Anything else (a FIFO, a device, a link to
// one, a larger file) fails with the reason, without blocking and without reading past maxBytes.
juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes,
                              juce::MemoryBlock& bytes);

// Writes the bytes as the file, or leaves everything as it was. The bytes go to a hidden temporary
// file beside it, which is flushed and checked and only then renamed to the final name, so a full
// disk never leaves a short file behind or damages the file it was to replace. Without
// replaceExisting an existing file of that name is refused, atomically: of two writers racing for
// one name, exactly one succeeds.
bool writeAtomically (const juce::File& file, const juce::MemoryBlock& bytes, bool replaceExisting);

} // namespace cv::vokra::safefiles
