#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cv::vokra
{

// Shows the folder that holds a file (or the folder itself) in the desktop's file manager. The
// path goes to the opener as one argument, never through a shell, so no name on disk can run a
// command. When no file manager can be started, or the opener soon reports that none answered, a
// message box says so and where the file is. Message thread only.
void showInFileManager (const juce::File& file);

// The opener's command line for the file: what showInFileManager starts.
juce::StringArray fileManagerCommand (const juce::File& file);

} // namespace cv::vokra
