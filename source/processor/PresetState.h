#pragma once

#include "files/PresetManager.h"

namespace cv::vokra
{

class VokraProcessor;

// A preset's sound into and out of the processor: the one way the window and the command-line
// tool read and write the state a preset holds. Message thread.
namespace presetstate
{
// The processor's sound as the preset category/name. The state names the preset, so that a
// session loaded from it shows the name; the processor is named so too.
PresetManager::Preset capture (VokraProcessor& processor, const juce::String& category,
                               const juce::String& name);
// Loads the preset's sound; why it could not, or nothing.
juce::String apply (VokraProcessor& processor, const PresetManager::Preset& preset);
} // namespace presetstate

} // namespace cv::vokra
