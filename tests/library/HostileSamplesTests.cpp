// Sample folders as downloads leave them: FIFOs and sockets under audio names, headers that claim
// thousands of channels, hours of audio or a rate of 1 Hz, empty, cut and damaged files.
#include "library/AudioFiles.h"
#include "library/SamplePool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using cv::vokra::SamplePool;
namespace audiofiles = cv::vokra::audiofiles;
using vokra_test::TempFolder;

constexpr double kRate = 44100.0;
constexpr double kPromptlyMs = 1000.0;

// A RIFF WAVE header of 16-bit PCM as the claims say, followed by dataBytes bytes of silence.
juce::MemoryBlock wavBytes (int channels, int rate, juce::uint32 claimedDataBytes, int dataBytes)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = static_cast<short> (channels * 2);
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + claimedDataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort (blockAlign);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedDataBytes));
    out.writeRepeatedByte (0, static_cast<size_t> (dataBytes));
    return out.getMemoryBlock();
}

// "fLaC" and a stream description that announces no samples at all.
juce::MemoryBlock headerOnlyFlac()
{
    const unsigned char bytes[] = {
        'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22,             // last block: STREAMINFO, 34
        0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // block and frame sizes
        0x0a, 0xc4, 0x40, 0xf0, 0x00, 0x00, 0x00, 0x00, // 44100 Hz, 1 channel, 16 bits, 0
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, // MD5
    };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

bool makeSocket (const juce::File& file)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    if (fd < 0 || path.size() >= sizeof (address.sun_path))
        return false;
    std::copy (path.begin(), path.end(), address.sun_path);
    const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd); // the socket file stays
    return bound;
}

struct HostileSample
{
    const char* name;
    std::function<bool (const juce::File&)> make;
    const char* problem; // the start of the reason; empty when the file is a sample
};

std::vector<HostileSample> hostileSamples()
{
    const auto write = [] (juce::MemoryBlock bytes)
    {
        return [bytes] (const juce::File& f)
        { return f.replaceWithData (bytes.getData(), bytes.getSize()); };
    };
    return {
        { "kick fifo.wav",
          [] (const juce::File& f)
          { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; },
          "not a regular file" },
        { "kick socket.wav", makeSocket, "not a regular file" },
        { "kick device.wav",
          [] (const juce::File& f)
          { return juce::File ("/dev/zero").createSymbolicLink (f, true); },
          "not a regular file" },
        { "kick 2881 channels.wav", write (wavBytes (2881, 44100, 2881 * 2 * 8, 2881 * 2 * 8)),
          "the header claims 2881 channels" },
        { "kick 2 GB.wav", write (wavBytes (2, 44100, 0x80000000u, 4096)),
          "the header claims 12174 s" },
        { "kick 1 Hz.wav", write (wavBytes (1, 1, 88200, 88200)),
          "the header claims a rate of 1 Hz" },
        { "kick header only.flac", write (headerOnlyFlac()), "it holds no audio" },
        { "kick empty.wav", [] (const juce::File& f) { return f.create(); }, "an empty file" },
        { "kick garbage.wav", [] (const juce::File& f) { return f.replaceWithText ("RIFF? no."); },
          "not audio" },
        { "kick cut short.wav", write (wavBytes (1, 44100, 88200, 44100)), "cut short" },
        { "kick fine.wav",
          [] (const juce::File& f) { return vokra_test::writeAudioFile (f, kRate, 4410); }, "" },
    };
}

TEST (HostileSamples, EachIsRefusedPromptlyWithItsReason)
{
    const TempFolder temp;
    for (const auto& sample : hostileSamples())
        ASSERT_TRUE (sample.make (temp.file (sample.name))) << sample.name;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& sample : hostileSamples())
    {
        SCOPED_TRACE (sample.name);
        audiofiles::OpenedFile opened;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        opened = audiofiles::openFile (formats, temp.file (sample.name));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, kPromptlyMs);
        EXPECT_TRUE (opened.problem.startsWith (sample.problem)) << opened.problem;
        EXPECT_EQ (opened.reader == nullptr, opened.problem.isNotEmpty());
    }

    // The scan lists the same reasons and keeps only the sample; a socket is not even listed.
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<cv::vokra::UnusableFile> unusable;
    SamplePool::scanFolder (temp.path(), formats, files, durations, nullptr, nullptr, {},
                            &unusable);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "kick fine.wav");
    juce::StringArray names;
    for (const auto& entry : unusable)
        names.add (entry.file.getFileName());
    EXPECT_EQ (unusable.size(), hostileSamples().size() - 2) << names.joinIntoString (", ");
    EXPECT_FALSE (names.contains ("kick socket.wav"));
}

} // namespace
