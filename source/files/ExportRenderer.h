#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace cv::vokra
{

// The part of a render that an export keeps: from the first audible sample, a fraction of the rest.
struct ExportRange
{
    int start = 0;
    int length = 1;
};

ExportRange exportRange (int numSamples, int startSample, float crop);

// The sample-type label reduced to "A-Z0-9" for file names; "HIT" when there is no label.
juce::String tagWord (const juce::String& tagText);
juce::String exportTimeStamp (juce::Time time);
juce::String extensionForFormat (int format);
double targetRateForIndex (int rateIndex);

// Gain that brings the peak to -3 dB, within 0.01 ... 4; 1 for silence.
float normalisationGain (const juce::AudioBuffer<float>& buffer);
// Index of the first sample louder than -60 dB, searched in the first 90 % only.
int findStartSample (const juce::AudioBuffer<float>& buffer);

// A copy of the range; a buffer flagged as clear copies as silence. At least one channel.
juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& source, ExportRange range);
// Each channel through a fresh Lagrange interpolator; unchanged when the rates are within 1 Hz.
juce::AudioBuffer<float> convertSampleRate (const juce::AudioBuffer<float>& source, double sourceRate,
                                            double targetRate);

// The file an export writes: with round-robin numbering, the first free "_RRnnn" of this second.
juce::File exportFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                       int format, bool roundRobin);

// Writes the buffer as a new file, replacing any file of that name (never appending to it).
// format: 0 WAV, 1 AIFF, 2 FLAC; bitDepth: 0 24-bit, 1 32-bit float (WAV only; the others
// fall back to 24-bit).
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int format, int bitDepth);

} // namespace cv::vokra
