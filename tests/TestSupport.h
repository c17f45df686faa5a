#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace vokra_test
{

// A folder that exists for the lifetime of one test and is deleted afterwards.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& path() const { return folder; }
    juce::File file (const juce::String& relativePath) const
    {
        return folder.getChildFile (relativePath);
    }

private:
    juce::File folder;
};

// Writes an audio file whose format follows the extension (".wav", ".aif"/".aiff", ".flac",
// ".ogg"; Ogg Vorbis ignores the bit depth).
// generator (channel, sampleIndex) gives each sample; the default writes silence.
bool writeAudioFile (const juce::File& file, double sampleRate, int numSamples, int numChannels = 1,
                     const std::function<float (int, int)>& generator = {}, int bitsPerSample = 24);

// A sine of the given frequency and amplitude, for use as a generator.
std::function<float (int, int)> sine (double frequency, double sampleRate, float amplitude = 0.5f);

// Runs the message loop until done() holds or the timeout passes; true when done() held.
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 20000);

} // namespace vokra_test
