#include "library/AudioFiles.h"

#include "files/SafeFiles.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace cv::vokra::audiofiles
{
namespace
{
std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

std::string_view lastPart (std::string_view path)
{
    const auto separator = path.rfind (static_cast<char> (juce::File::getSeparatorChar()));
    return separator == std::string_view::npos ? path : path.substr (separator + 1);
}
// A header's number as a whole number, however absurd.
juce::String wholeText (double value)
{
    constexpr double kLargest = 1.0e15;
    return juce::String (static_cast<juce::int64> (std::round (std::min (value, kLargest))));
}

// Uncompressed files hold their frames as they are: a file much smaller than its frames was cut
// short (a broken download), and the framework's readers would pad the rest with silence
// unannounced.
bool isCutShort (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const bool uncompressed =
        reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    const auto frameBytes =
        static_cast<juce::int64> (reader.numChannels) * reader.bitsPerSample / 8;
    if (! uncompressed || frameBytes <= 0)
        return false;
    // Some writers round their lengths; only a real loss counts.
    constexpr juce::int64 kToleratedFrames = 64, kToleratedShare = 100;
    const auto claimed = reader.lengthInSamples * frameBytes;
    return claimed - fileBytes >
           std::max (claimed / kToleratedShare, kToleratedFrames * frameBytes);
}
} // namespace

juce::String fileNameOf (const juce::String& path)
{
    const auto name = lastPart (bytesOf (path));
    // From UTF-8 to UTF-8 the framework copies bytes as they are, valid or not.
    return juce::String (juce::CharPointer_UTF8 (name.data()),
                         juce::CharPointer_UTF8 (name.data() + name.size()));
}

juce::String fileNameOf (const juce::File& file)
{
    return fileNameOf (file.getFullPathName());
}

// Folded by hand: the framework's case-insensitive comparison follows the process locale, and
// a Turkish locale does not pair "I" with "i".
bool hasAudioExtension (const juce::String& path)
{
    const auto name = lastPart (bytesOf (path));
    const auto dot = name.rfind ('.');
    if (dot == std::string_view::npos)
        return false;

    std::string extension (name.substr (dot));
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    return std::find (kAudioExtensions.begin(), kAudioExtensions.end(), extension) !=
           kAudioExtensions.end();
}

OpenedFile openFile (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    OpenedFile opened;
    const auto refuse = [&opened] (const juce::String& problem) -> OpenedFile
    {
        opened.reader.reset();
        opened.problem = problem;
        return std::move (opened);
    };

    if (const auto problem = safefiles::whyNotReadable (file); problem.isNotEmpty())
        return refuse (problem);
    if (file.getSize() == 0)
        return refuse ("an empty file, 0 bytes");

    opened.reader.reset (formatManager.createReaderFor (file));
    if (opened.reader == nullptr)
        opened.reader.reset (formatManager.createReaderFor (file.createInputStream()));
    if (opened.reader == nullptr)
        return refuse ("not audio in a format this tool reads");

    const auto& reader = *opened.reader;
    if (reader.numChannels == 0 || reader.numChannels > kMaxChannels)
        return refuse ("the header claims " + juce::String (reader.numChannels) +
                       " channels, at most " + juce::String (kMaxChannels));
    if (! (reader.sampleRate >= kMinSampleRate && reader.sampleRate <= kMaxSampleRate))
        return refuse ("the header claims a rate of " + wholeText (reader.sampleRate) +
                       " Hz, not from " + wholeText (kMinSampleRate) + " to " +
                       wholeText (kMaxSampleRate) + " Hz");
    if (reader.lengthInSamples <= 0)
        return refuse ("it holds no audio");

    opened.seconds = static_cast<double> (reader.lengthInSamples) / reader.sampleRate;
    if (opened.seconds > kMaxSeconds)
        return refuse ("the header claims " + wholeText (opened.seconds) + " s of audio, at most " +
                       wholeText (kMaxSeconds) + " s");
    if (isCutShort (reader, file.getSize()))
        return refuse ("cut short: the header claims " + wholeText (opened.seconds) +
                       " s of audio, the file holds less");
    return opened;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager,
                                                     const juce::File& file)
{
    return openFile (formatManager, file).reader;
}

} // namespace cv::vokra::audiofiles
