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

// A reader for the file: the format its extension suggests first, then any format that
// recognises the content, since a file named ".wav" may hold another format. Null when none can.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager,
                                                     const juce::File& file);

} // namespace cv::vokra::audiofiles
