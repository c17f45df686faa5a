/*
 * Builds per-slot parameter ids: slot 2, leaf "atk" gives "slot2_atk".
 */
#include "engine/ParameterIds.h"

namespace cv::vokra
{

juce::String paramId (int slotIndex, juce::StringRef leaf)
{
    return "slot" + juce::String (slotIndex) + "_" + juce::String (leaf);
}

} // namespace cv::vokra
