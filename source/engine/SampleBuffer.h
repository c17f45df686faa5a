#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cv::vokra
{

// One decoded audio file at the engine rate, shared by reference count between the loader's
// cache, the slots and the offline render. Filled once on the loader thread; read-only from
// the moment it is handed to a slot, so any thread may read it without locking.
class SampleBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleBuffer>;

    SampleBuffer() = default;
    SampleBuffer (juce::AudioBuffer<float> frames, double rate, const juce::String& sourcePath);

    int getNumFrames() const noexcept { return buffer.getNumSamples(); }

    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::String path;
    double semitonesToC = 0.0;
    bool hasPitch = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBuffer)
};

} // namespace cv::vokra
