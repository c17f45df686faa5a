#include "files/Text.h"
#include "vokra/Commands.h"
#include "vokra/Options.h"
#include "vokra/Session.h"

#include <iostream>

// "vokra presets": the saved presets, as --preset takes them.
namespace cv::vokra::cli
{

int runPresets (const juce::StringArray& args)
{
    if (! args.isEmpty())
        throw UsageError { "presets takes no arguments" };
    for (const auto& name : presetNames())
        std::cout << text::plain (name) << "\n";
    return 0;
}

} // namespace cv::vokra::cli
