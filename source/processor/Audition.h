#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace cv::vokra
{

// What the window hears and follows of the instrument's output: the audition of its rendered
// hit, mixed into the live output, and the playhead it draws, which follows either that audition
// or the hit a note just started. prepare, mixInto and captureFrom run on the audio thread
// (prepare while no audio runs); the rest on the message thread, the counters from any.
class Audition
{
public:
    // How far back a live hit is followed.
    static constexpr double kCaptureSeconds = 3.0;

    // Where the audition or the live hit has got to, in samples.
    struct Playhead
    {
        int position = 0, length = 0;
    };

    void prepare (double sampleRate);

    // Audio thread: allocate nothing; the buffer's lock is only tried.
    void noteStarted() noexcept;
    void captureFrom (const juce::AudioBuffer<float>& output, int numSamples) noexcept;
    void mixInto (juce::AudioBuffer<float>& output, int numSamples) noexcept;

    // The render to audition; copied under the lock the audio thread only tries.
    void setBuffer (const juce::AudioBuffer<float>& rendered);
    void start() noexcept;
    bool isPlaying() const noexcept { return playing.load(); }
    Playhead playhead() const noexcept
    {
        return { playheadPosition.load(), playheadLength.load() };
    }

    // A slot card asks for an audition; the window takes the request on its next tick.
    void request() noexcept { ++requestCount; }
    bool takeRequest() noexcept { return requestCount.exchange (0) > 0; }
    int requests() const noexcept { return requestCount.load(); }

private:
    juce::CriticalSection bufferLock;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> playing { false };
    std::atomic<int> position { 0 };

    juce::AudioBuffer<float> captureBuffer;
    int captureWritePosition = 0;
    std::atomic<bool> capturing { false };

    std::atomic<int> playheadPosition { 0 };
    std::atomic<int> playheadLength { 0 };
    std::atomic<int> requestCount { 0 };
};

} // namespace cv::vokra
