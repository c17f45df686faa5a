#include "engine/SampleHandOver.h"

#include <thread>

namespace cv::vokra
{

SampleBuffer::Ptr SampleHandOver::takeReady() noexcept
{
    // A writer that sees readerBusy false knows this read has either finished taking its own
    // reference or will see the writer's new pointer.
    readerBusy.store (true);
    SampleBuffer::Ptr taken (ready.load());
    readerBusy.store (false);
    return taken;
}

void SampleHandOver::install (SampleBuffer::Ptr next)
{
    const juce::ScopedLock lock (writerLock);

    // A sample that leaves twice (the same cached file loaded again) is held once, or its
    // second entry would keep the first from ever being let go.
    if (retired != nullptr)
        outgoing.addIfNotAlreadyThere (retired);
    retired = sample;
    sample = std::move (next);
    ready.store (sample.get());

    // A trigger that read the previous pointer must hold its own reference before anything
    // that left the slot may be freed.
    while (readerBusy.load())
        std::this_thread::yield();

    for (int i = outgoing.size(); --i >= 0;)
        if (outgoing.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            outgoing.remove (i);
}

int SampleHandOver::numHeld() const
{
    const juce::ScopedLock lock (writerLock);
    return outgoing.size() + (retired != nullptr ? 1 : 0) + (sample != nullptr ? 1 : 0);
}

SampleBuffer::Ptr SampleHandOver::current() const
{
    const juce::ScopedLock lock (writerLock);
    return sample;
}

} // namespace cv::vokra
