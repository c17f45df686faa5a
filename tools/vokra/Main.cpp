// vokra: the instrument's main job without a window. Points the four slots at sample folders,
// rolls samples (and, if asked, settings), renders each result offline and exports it; each
// command lives in a file of its own.
#include "vokra/Commands.h"
#include "vokra/Explain.h"
#include "vokra/Options.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace
{
using namespace cv::vokra::cli;

const std::map<juce::String, const char*>& commandHelp()
{
    static const std::map<juce::String, const char*> help { { "render", kUsage },
                                                            { "pack", kPackUsage },
                                                            { "info", kInfoUsage },
                                                            { "presets", kPresetsUsage },
                                                            { "explain",
                                                              cv::vokra::explain::kUsage } };
    return help;
}

int runCommand (const juce::String& command, const juce::StringArray& rest)
{
    if (command == "render")
        return runRender (rest);
    if (command == "pack")
        return runPack (rest);
    if (command == "info")
        return runInfo (rest);
    if (command == "presets")
        return runPresets (rest);
    if (command == "explain")
        return cv::vokra::explain::run (rest, std::cout, std::cerr);
    throw UsageError { "unknown command " + command };
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::cout << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    if (args[0] == "--version")
    {
        std::cout << "vokra " << VOKRA_VERSION << "\n";
        return 0;
    }

    const bool wantsHelp = args.size() == 2 && (args[1] == "--help" || args[1] == "-h");
    if (const auto help = commandHelp().find (args[0]); wantsHelp && help != commandHelp().end())
    {
        std::cout << help->second;
        return 0;
    }

    // The tool needs the framework's message loop but no desktop: without a display the framework
    // asks the desktop's settings service nothing, and that service writes its own files into the
    // user's home.
    ::unsetenv ("DISPLAY");
    ::unsetenv ("WAYLAND_DISPLAY");
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        return runCommand (args[0], juce::StringArray (args.begin() + 1, args.size() - 1));
    }
    catch (const UsageError& error)
    {
        const auto help = commandHelp().find (args[0]);
        std::cerr << "vokra: " << error.message << "\n\n"
                  << (help != commandHelp().end() ? help->second : kUsage);
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "vokra: " << error.what() << "\n";
        return 1;
    }
}
