#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Settings, presets, exports and dragged-out files must never reach the real user's folders:
    // every test process runs with a private HOME unless the caller already chose one for it.
    if (std::getenv ("VOKRA_TEST_KEEP_HOME") == nullptr)
    {
        const auto home = juce::File::createTempFile ("vokra-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        // Dragged-out files go to the runtime or cache folder.
        setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_RUNTIME_DIR");
    }

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    if (std::getenv ("VOKRA_TEST_KEEP_HOME") == nullptr)
        juce::File (std::getenv ("HOME")).deleteRecursively();
    return result;
}
