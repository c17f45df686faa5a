/*
 * Records what the plug-in plays after a note starts and plays back a separately rendered buffer.
 * On the audio thread, noteStarted arms a capture that captureFrom fills block by block into a
 * stereo buffer. When that buffer is full, captureFrom trims it to its last audible sample.
 * mixInto adds the buffer that setBuffer copied in, from the position that start resets. Capture
 * and playback both publish playheadPosition and playheadLength.
 */
#include "processor/Audition.h"

namespace cv::vokra
{
namespace
{
constexpr float kCaptureSilence = 0.0001f;
}

void Audition::prepare (double sampleRate)
{
    // Two channels of kCaptureSeconds at the given rate; the capture stops once this is full.
    captureBuffer.setSize (2, static_cast<int> (kCaptureSeconds * sampleRate));
    captureBuffer.clear();
    capturing = false;
    captureWritePosition = 0;
    playheadLength = 0;
}

void Audition::noteStarted() noexcept
{
    // Audio thread.
    captureWritePosition = 0;
    capturing = true;
}

void Audition::captureFrom (const juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    // Audio thread.
    if (! capturing.load (std::memory_order_relaxed))
        return;

    const int capacity = captureBuffer.getNumSamples();
    // Clamped so a block never writes past the end: with capacity 1000, 900 written and a
    // 256-sample block, only 100 are taken.
    const int count = std::min (capacity - captureWritePosition, numSamples);
    const int channels = std::min (2, output.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        // A cleared output is stored as silence rather than copied.
        if (output.hasBeenCleared())
            captureBuffer.clear (channel, captureWritePosition, count);
        else
            captureBuffer.copyFrom (channel, captureWritePosition, output, channel, 0, count);
    }
    captureWritePosition += count;
    playheadPosition = captureWritePosition;

    if (captureWritePosition < capacity)
        return;

    // Each channel is scanned backwards to its last sample above kCaptureSilence. If every channel
    // is silent, lastAudible stays 0 and the length becomes 1.
    int lastAudible = 0;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* samples = captureBuffer.getReadPointer (channel);
        for (int i = capacity; --i >= 0;)
            if (std::abs (samples[i]) > kCaptureSilence)
            {
                lastAudible = std::max (lastAudible, i);
                break;
            }
    }
    playheadLength = lastAudible + 1;
    capturing = false;
}

void Audition::mixInto (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    // Audio thread: the window may be copying a new render in; then this block plays none.
    if (! playing.load())
        return;

    // Only tries the lock, so the audio thread never waits for setBuffer to finish copying.
    const juce::ScopedTryLock tryLock (bufferLock);
    if (! tryLock.isLocked())
        return;

    const int length = buffer.getNumSamples();
    const int from = position.load();
    if (length <= 0 || from >= length)
    {
        playing = false;
        return;
    }

    const int count = std::min (length - from, numSamples);
    const int outputs = output.getNumChannels();
    if (! buffer.hasBeenCleared())
    {
        const int channels = std::min (buffer.getNumChannels(), outputs);
        for (int channel = 0; channel < channels; ++channel)
            output.addFrom (channel, 0, buffer, channel, from, count);
        // A mono render is also added to the second output channel.
        if (buffer.getNumChannels() == 1 && outputs >= 2)
            output.addFrom (1, 0, buffer, 0, from, count);
    }

    const int next = from + count;
    position = next;
    playheadPosition = next;
    playheadLength = length;
    if (next >= length)
        playing = false;
}

void Audition::setBuffer (const juce::AudioBuffer<float>& rendered)
{
    const juce::ScopedLock lock (bufferLock);
    buffer.makeCopyOf (rendered);
}

void Audition::start() noexcept
{
    // The position is reset before playing is raised, so a block that sees playing starts from 0.
    position = 0;
    playing = true;
}

} // namespace cv::vokra
