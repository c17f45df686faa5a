/*
 * Shared test helpers: a temporary folder that lives as long as its owner, an audio-file writer
 * that picks the format from the file's extension and fills every sample from a generator, a sine
 * generator to feed it, and a loop that pumps the framework's message queue until a condition
 * holds. Tests that check values posted from other threads, or through the message loop, wait on
 * runMessagesUntil.
 */
#include "TestSupport.h"

#include <cmath>

namespace juce
{
// The framework's own step of its message loop; the loops that call it are not available in a
// plug-in build, so the tests drive it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vokra_test
{

// createTempFile only picks an unused name in the system temp folder; the body turns that name
// into a directory.
TempFolder::TempFolder() : folder (juce::File::createTempFile ("vokra-test"))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Removes the folder together with everything a test wrote into it.
    folder.deleteRecursively();
}

static std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    // The extension is lowercased first, so "KICK.WAV" is written as WAV too; any other extension
    // returns null, and writeAudioFile then reports false.
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    return {};
}

bool writeAudioFile (const juce::File& file, double sampleRate, int numSamples, int numChannels,
                     const std::function<float (int, int)>& generator, int bitsPerSample)
{
    auto format = formatFor (file);
    if (format == nullptr)
        return false;

    // The parent is created so that nested names such as "kit/Kick.wav" can be written; the old
    // file is deleted because a stream opened on an existing file writes after its old contents.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only once the writer exists; if createWriterFor fails, the unique_ptr still owns
    // the stream and deletes it.
    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // Cleared first so that an empty generator writes silence.
    buffer.clear();
    if (generator)
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, generator (channel, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

std::function<float (int, int)> sine (double frequency, double sampleRate, float amplitude)
{
    // Ignores the channel, so every channel gets the same wave; for example, 1000 Hz at 48000 Hz
    // gives one cycle every 48 samples.
    return [=] (int, int i)
    {
        return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi *
                                                         frequency * i / sampleRate));
    };
}

bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    for (;;)
    {
        // With true, the call returns false once nothing is pending, so this drains every queued
        // message before done() is tested.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (done())
            return true;
        // The deadline is checked after done(), so a condition that holds exactly at the timeout
        // still counts as success.
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
}

} // namespace vokra_test
