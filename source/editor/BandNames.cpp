/*
 * Looks up the tag's profile and returns its low, mid or high name for bands 0 to 2, else "-".
 */
#include "editor/BandNames.h"

#include "library/BandProfiles.h"

namespace cv::vokra
{

juce::String bandNameFor (int tag, int band)
{
    const auto& profile = profileFor (tag);
    switch (band)
    {
    case 0:
        return profile.low;
    case 1:
        return profile.mid;
    case 2:
        return profile.high;
    default:
        return "-";
    }
}

} // namespace cv::vokra
