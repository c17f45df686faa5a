/*
 * Looks up a tag's profile; a tag below 0 gets the first, above 12 the last.
 */
#include "library/BandProfiles.h"

#include <juce_core/juce_core.h>

namespace cv::vokra
{

const TagProfile& profileFor (int tag)
{
    return kProfiles[static_cast<size_t> (
        juce::jlimit (0, static_cast<int> (kProfiles.size()) - 1, tag))];
}

} // namespace cv::vokra
