// Saved states, presets and settings files as anyone can be sent them: nested absurdly deep, too
// large, a FIFO or a device in place of the file, or garbage. None may crash, hang or be rewritten.
#include "files/PresetManager.h"
#include "files/VokraSettings.h"
#include "files/XmlFiles.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace cv::vokra
{
namespace
{
// Upper bound in milliseconds on each timed call. The check runs only after the call returns, so
// it catches a slow load but not one that never returns.
constexpr double kPromptlyMs = 1000.0;

// Wraps depth nested <a> elements in one root. For example, nested ("R", 2) gives
// "<R><a><a></a></a></R>". rootAttributes is pasted straight after the tag name, so it must begin
// with a space.
juce::String nested (const juce::String& root, int depth, const juce::String& rootAttributes = {})
{
    juce::String text;
    // Each level adds seven bytes ("<a>" plus "</a>"), so depth * 8 plus 64 for the root tags
    // reserves enough up front. This avoids repeated regrowth at tens of thousands of levels.
    text.preallocateBytes (static_cast<size_t> (depth) * 8 + 64);
    text << "<" << root << rootAttributes << ">";
    for (int level = 0; level < depth; ++level)
        text << "<a>";
    for (int level = 0; level < depth; ++level)
        text << "</a>";
    text << "</" << root << ">";
    return text;
}

// The framework's binary wrapper around state text, as hosts hand it back.
juce::MemoryBlock stateBlob (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length field counts the UTF-8 bytes plus one, and the write copies that many bytes, so
    // the terminating null is included. For example, "<x/>" gives a length of 5 followed by five
    // bytes.
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()) + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

// One self-closing root carrying count distinct attributes a0, a1, …, each set to "1". At two
// million this is over twenty megabytes of text.
juce::String manyAttributes (const juce::String& root, int count)
{
    juce::MemoryOutputStream out;
    out << "<" << root;
    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"1\"";
    out << "/>";
    return out.toString();
}

// Normalised value of every parameter in the processor's order. Two snapshots compare equal only
// if each parameter matches.
std::vector<float> parameterValues (VokraProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// What a hostile file is: written text, or something that is no regular file.
struct HostileFile
{
    const char* what;
    // Creates the hostile object at the given path and reports success. Callers assert on that
    // result before testing anything.
    std::function<bool (const juce::File&)> make;
};

// Each maker expects its path to be free: mkfifo fails on an existing path, and the symbolic links
// are created with overwrite on. depth is used only by the nested case.
std::vector<HostileFile> hostileFiles (const juce::String& root, int depth)
{
    return {
        { "deeply nested",
          [=] (const juce::File& f) { return f.replaceWithText (nested (root, depth)); } },
        { "two million attributes", [=] (const juce::File& f)
          { return f.replaceWithText (manyAttributes (root, 2000000)); } },
        { "garbage", [] (const juce::File& f) { return f.replaceWithText ("\x01\x02<<<&&&"); } },
        { "a FIFO", [] (const juce::File& f)
          { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "a link to /dev/zero", [] (const juce::File& f)
          { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
        { "a link to /dev/urandom", [] (const juce::File& f)
          { return juce::File ("/dev/urandom").createSymbolicLink (f, true); } },
    };
}

// Enough to tell the file was left as it was: its kind, its size and, for a regular file, its
// bytes.
juce::String fingerprint (const juce::File& file)
{
    struct stat info = {};
    // lstat describes a symbolic link itself, so the device it points to is never opened.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "gone";
    juce::String print = juce::String (static_cast<int> (info.st_mode & S_IFMT)) + ":" +
                         juce::String (static_cast<juce::int64> (info.st_size));
    // Only regular files are hashed. Opening the FIFO for reading would block with no writer, and
    // a link's target never ends. The hash catches a rewrite that keeps the same size.
    if (S_ISREG (info.st_mode))
        print << ":" << juce::String (file.hashCode64());
    return print;
}

TEST (HostileState, RefusedStatesLeaveTheDefaultsAndSayWhy)
{
    VokraProcessor fresh;
    // The defaults of a fresh processor are what every refused state must leave in place.
    const auto defaults = parameterValues (fresh);

    juce::MemoryBlock truncated = stateBlob (nested ("VokraState", 5));
    // Halving the blob drops the end of the XML and its terminator, while the length field still
    // promises the full count.
    truncated.setSize (truncated.getSize() / 2);
    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] = {
        { "40 000 levels", stateBlob (nested ("VokraState", 40000)) },
        { "101 levels", stateBlob (nested ("VokraState", 101)) },
        { "another plug-in's state", stateBlob ("<OtherState x=\"1\"/>") },
        { "cut short", truncated },
        { "garbage", juce::MemoryBlock ("\xff\xfe garbage", 10) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor per case, so the single refusal counted belongs to this one call.
        VokraProcessor processor;
        const double ms = millisecondsOf (
            [&] {
                processor.setStateInformation (c.blob.getData(),
                                               static_cast<int> (c.blob.getSize()));
            });
        EXPECT_LT (ms, kPromptlyMs);
        EXPECT_EQ (parameterValues (processor), defaults);
        EXPECT_EQ (processor.session().stateRefusals(), 1);
        EXPECT_TRUE (
            processor.session().stateRefusal().startsWith ("The saved state was not loaded"));
    }

    // Our own files nest a few levels; a state within the limit is read as ever.
    VokraProcessor processor;
    // Nesting one level under kMaxXmlDepth must still load with no refusal, so the limit does not
    // reject our own files.
    const auto fine = stateBlob (nested ("VokraState", kMaxXmlDepth - 1));
    processor.setStateInformation (fine.getData(), static_cast<int> (fine.getSize()));
    EXPECT_EQ (processor.session().stateRefusals(), 0);
}

TEST (HostileState, HostilePresetsLoadNothingAndStayAsTheyAre)
{
    const vokra_test::TempFolder temp;
    PresetManager presets (temp.path());
    // The category folder stays, and each case replaces only Bad.xml inside it.
    ASSERT_TRUE (temp.file ("Drums").createDirectory());

    for (const auto& hostile : hostileFiles ("VokraPreset", 50000))
    {
        SCOPED_TRACE (hostile.what);
        const auto file = temp.file ("Drums").getChildFile ("Bad.xml");
        // The previous case left something at this path, which would make mkfifo fail.
        file.deleteFile();
        ASSERT_TRUE (hostile.make (file));
        const auto before = fingerprint (file);

        PresetManager::Preset preset;
        bool loaded = true;
        const double ms =
            millisecondsOf ([&] { loaded = presets.loadPreset ("Drums", "Bad", preset); });
        EXPECT_LT (ms, kPromptlyMs);
        EXPECT_FALSE (loaded);
        // A matching fingerprint shows loadPreset neither rewrote, replaced nor removed the file.
        EXPECT_EQ (fingerprint (file), before);
    }
}

TEST (HostileState, RefusedSettingsAreIgnoredAndNeverRewritten)
{
    VokraSettings defaults;
    for (const auto& hostile : hostileFiles ("VokraSettings", 30000))
    {
        SCOPED_TRACE (hostile.what);
        // The same settings file every processor reads when it is constructed.
        const auto file = VokraSettings().settingsFile();
        file.deleteFile();
        ASSERT_TRUE (hostile.make (file));
        const auto before = fingerprint (file);

        // Every instance reads the file as it is made.
        std::unique_ptr<VokraProcessor> processor;
        const double ms = millisecondsOf ([&] { processor = std::make_unique<VokraProcessor>(); });
        EXPECT_LT (ms, kPromptlyMs);
        auto& settings = processor->userSettings();
        EXPECT_FALSE (settings.refusal().isEmpty());
        EXPECT_EQ (settings.accent, defaults.accent);
        EXPECT_EQ (settings.zoom, defaults.zoom);

        settings.accent = 0xff112233;
        // Saving after a change must still leave the refused file byte for byte as it was.
        settings.save();
        EXPECT_EQ (fingerprint (file), before);
        // Removed so the next case, and later tests, start without a settings file.
        file.deleteFile();
    }
}

} // namespace
} // namespace cv::vokra
