#pragma once

#include <juce_core/juce_core.h>

// The tool's commands; each takes what follows its name and returns the exit status. Main
// thread only.
namespace cv::vokra::cli
{

extern const char* const kUsage;
extern const char* const kPresetsUsage;
extern const char* const kPackUsage;
extern const char* const kInfoUsage;

int runRender (const juce::StringArray& args);
int runPack (const juce::StringArray& args);
int runInfo (const juce::StringArray& args);
int runPresets (const juce::StringArray& args);

} // namespace cv::vokra::cli
