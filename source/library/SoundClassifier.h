#pragma once

#include "library/SoundFeatures.h"
#include "library/TagClassifier.h"

#include <optional>

// The sample type a hit's sound gives: the type most of its nearest training hits have, in
// features scaled to the spread of the training hits, each vote weighed by nearness and by how
// rare its type is among the hits. The hits and each type's confidence threshold are data
// (SoundModelData.h), made by scripts/train-sound-model.py. A pure function, any thread.
namespace cv::vokra::sound
{

struct Verdict
{
    tags::TagChoice nearest = tags::TagChoice::perc; // the type with the most votes
    float confidence = 0.0f;                         // its share of the votes, 0 to 1
    bool sure = false; // confident enough for its type, and near enough to a hit, to be used

    std::optional<tags::TagChoice> type() const
    {
        return sure ? std::optional<tags::TagChoice> (nearest) : std::nullopt;
    }
};

// The types a sound can be given; the others come from names alone.
bool isSoundType (tags::TagChoice tag) noexcept;

Verdict classify (const Features& features);

// Changes whenever the model does, so that analyses kept from another model are not trusted.
juce::uint32 modelVersion() noexcept;

} // namespace cv::vokra::sound
