#pragma once

#include "library/TagClassifier.h"

#include <optional>

namespace cv::vokra
{

// What a scan learnt of one file beyond its name: its length, how long it sounds, and the type its
// sound gives. Plain data, any thread.
struct SampleFacts
{
    double seconds = 0.0;        // the file's length; 0 when not measured
    double audibleSeconds = 0.0; // until it stays below kAudibleFloorDb for good; 0: not measured
    std::optional<tags::TagChoice> sound; // the type its sound gives, when the analysis is sure
    float confidence = 0.0f;              // in sound, 0 to 1
    bool analysed = false;                // sound and confidence were measured

    static SampleFacts ofLength (double fileSeconds)
    {
        SampleFacts facts;
        facts.seconds = fileSeconds;
        return facts;
    }

    // The length the slots' limits apply to at a matching level: the audible length where it
    // was measured and the level reads it, else the file's.
    double lengthFor (tags::Matching matching) const
    {
        return matching != tags::Matching::words && audibleSeconds > 0.0 ? audibleSeconds : seconds;
    }
};

// Quieter than this, a tail is no longer heard.
inline constexpr double kAudibleFloorDb = -60.0;

} // namespace cv::vokra
