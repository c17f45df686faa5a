/*
 * Wraps decoded frames, their rate and their path as a shared sample.
 */
#include "engine/SampleBuffer.h"

namespace cv::vokra
{

// Moves the frames in; hasPitch stays false until set.
SampleBuffer::SampleBuffer (juce::AudioBuffer<float> frames, double rate,
                            const juce::String& sourcePath)
    : buffer (std::move (frames)), sampleRate (rate), path (sourcePath)
{
}

} // namespace cv::vokra
