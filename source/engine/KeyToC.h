#pragma once

#include "engine/SampleBuffer.h"

// Works out by how many semitones a melodic sample must move so that its key or pitch lands
// on C, from its file name or, failing that, from its audio. Runs on the loader's thread.
namespace cv::vokra::keytoc
{

// The shift that moves pitch class p (0 <= p < 12, may be fractional) to C: -6 ... +6 (exclusive).
double foldToC (double pitchClass);

// A key written in the file name (bass_f#1.wav, pad_amin.wav, KEY_E.aif); false when none.
bool parseFilenameKey (const juce::String& fileName, double& semitonesToC);

// The pitch of a decoded sample by autocorrelation of its first quarter second from the onset;
// false when no pitch is found with enough confidence.
bool detectPitchHz (const juce::AudioBuffer<float>& buffer, double sampleRate, double& hz,
                    float& confidence);

// Fills semitonesToC and hasPitch of a freshly decoded sample: file name first, then audio.
void analyseSample (SampleBuffer& sample);

} // namespace cv::vokra::keytoc
