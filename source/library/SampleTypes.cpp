/*
 * Turns raw parameter values into sample types and says which types are melodic.
 */
#include "library/SampleTypes.h"

#include <cmath>

namespace cv::vokra::tags
{

TagChoice tagFromValue (float rawValue) noexcept
{
    if (! std::isfinite (rawValue))
        return TagChoice::kick;
    // The float is clamped to [-1, 13] first so the int cast stays defined; e.g. 2.7 becomes Tom,
    // and 40 becomes 13 and then Instrument Bass.
    return static_cast<TagChoice> (juce::jlimit (
        0, kNumTagChoices - 1,
        static_cast<int> (juce::jlimit (-1.0f, static_cast<float> (kNumTagChoices), rawValue))));
}

bool isMelodicTag (TagChoice tag) noexcept
{
    return tag == TagChoice::eightOhEight || tag == TagChoice::instrument ||
           tag == TagChoice::instrumentBass;
}

} // namespace cv::vokra::tags
