#pragma once

#include "engine/SampleBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace cv::vokra
{

// How a slot's sample passes from the loader and the message thread to the audio thread. Writers
// serialise on a lock of their own; the audio thread takes no lock, only flags itself busy around
// its read of the ready pointer, so a writer can wait out a reader that may still hold an old
// pointer without a reference of its own. Samples that leave while a voice may still play them
// are let go on a writer thread once nobody else holds them: the audio thread never frees one.
class SampleHandOver
{
public:
    // Writer threads: makes next (or nothing) the sample the next note takes.
    void install (SampleBuffer::Ptr next);
    // Writer threads: a reference of the caller's own to the installed sample.
    SampleBuffer::Ptr current() const;
    // How many samples are kept alive: the installed one and those a voice may still play.
    int numHeld() const;

    // Audio thread: the installed sample, with a reference of its own. Allocates nothing, takes
    // no lock.
    SampleBuffer::Ptr takeReady() noexcept;

private:
    SampleBuffer::Ptr sample;
    SampleBuffer::Ptr retired;
    std::atomic<SampleBuffer*> ready { nullptr };
    std::atomic<bool> readerBusy { false };
    juce::CriticalSection writerLock;
    juce::ReferenceCountedArray<SampleBuffer> outgoing;
};

} // namespace cv::vokra
