#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <string_view>

// What counts as an audio file and how one is opened. Pure functions of what they are given, safe
// on any thread.
namespace cv::vokra::audiofiles
{

// Lower case; a name must end in one of these (in any case) to be offered as a sample.
inline constexpr std::array<std::string_view, 5> kAudioExtensions { ".wav", ".aif", ".aiff",
                                                                    ".flac", ".ogg" };

// The last part of a path, cut from its bytes. A Linux file name is any bytes, and the
// framework's character-counted cuts go astray on a path that is not valid UTF-8.
juce::String fileNameOf (const juce::String& path);
juce::String fileNameOf (const juce::File& file);

// True when the name's last extension is one of kAudioExtensions, whatever the case.
bool hasAudioExtension (const juce::String& path);

// What a header may claim before the file is refused undecoded. The framework's readers can spin
// forever on a frame wider than their buffer (a header claiming thousands of channels), and a
// corrupt header can claim hours of audio at absurd rates; no one-shot needs more than these.
inline constexpr unsigned int kMaxChannels = 64;
inline constexpr double kMinSampleRate = 1000.0;
inline constexpr double kMaxSampleRate = 768000.0;
inline constexpr double kMaxSeconds = 600.0;

// A file opened as audio, or why it cannot be a sample (seconds and reader then unset).
struct OpenedFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem; // "permission denied", "2881 channels (at most 64)"...
    double seconds = 0.0;

    bool usable() const { return problem.isEmpty(); }
};

// Opens regular files only (a link counts by its target), so a FIFO, socket or device among the
// samples never blocks; tries the format the extension suggests first, then any format that
// recognises the content, since a file named ".wav" may hold another format; and checks the
// header against the limits above before anything is decoded.
OpenedFile openFile (juce::AudioFormatManager& formatManager, const juce::File& file);

// openFile's reader alone. Null when the file cannot be a sample.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager,
                                                     const juce::File& file);

} // namespace cv::vokra::audiofiles
