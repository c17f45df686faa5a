/*
 * Classifies a hit by weighted nearest neighbours among the model's training hits. classify first
 * scales each feature by the model's mean and scale, then nearestHits keeps the kNeighbours
 * closest hits by squared distance. Each neighbour adds its weight divided by the vote floor plus
 * its distance to its type's tally, and hits that are no drum hit vote in one extra last place.
 * The winner's share of all votes is the confidence. The verdict is sure only for a drum type
 * whose share reaches that type's threshold while the nearest hit lies within the model's maximum
 * distance.
 */
#include "library/SoundClassifier.h"

#include "library/SoundModelData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cv::vokra::sound
{

namespace
{
// Sounds that are no drum hit have their votes too, in the last place.
constexpr size_t kOtherPlace = tags::kNumTagChoices;
constexpr size_t kNeighbours = static_cast<size_t> (model::kNeighbours);

// Drum types vote at the index of their tag; kOther votes in the extra last place.
size_t placeOf (int type)
{
    return type == model::kOther ? kOtherPlace : static_cast<size_t> (type);
}

struct Neighbour
{
    // Infinity marks a place no hit has filled yet; classify skips such places.
    double squared = std::numeric_limits<double>::infinity();
    size_t hit = 0;
};

// The training hits nearest to the scaled features, nearest first; ties keep the earlier hit, as
// the training script does.
std::array<Neighbour, kNeighbours> nearestHits (const Features& scaled)
{
    std::array<Neighbour, kNeighbours> nearest {};
    for (size_t hit = 0; hit < std::size (model::kHits); ++hit)
    {
        double squared = 0.0;
        for (size_t i = 0; i < scaled.size(); ++i)
        {
            const double offset = scaled[i] - model::kHits[hit].at[i];
            squared += offset * offset;
        }
        // Only a strictly nearer hit displaces the last place, so an equally distant later hit
        // never pushes out an earlier one.
        if (squared >= nearest.back().squared)
            continue;
        auto place = nearest.size() - 1;
        // Insertion by shifting: the strict comparison puts a new hit after equal ones. With
        // places {1, 4, 9}, a new 4 stops at place 2: 9 drops out and the new hit follows the old
        // 4.
        for (; place > 0 && nearest[place - 1].squared > squared; --place)
            nearest[place] = nearest[place - 1];
        nearest[place] = { squared, hit };
    }
    return nearest;
}

float minConfidenceOf (size_t place)
{
    // A type past the end of the threshold table can only be sure with every vote.
    return place < std::size (model::kMinConfidence) ? model::kMinConfidence[place] : 1.0f;
}
} // namespace

bool isSoundType (tags::TagChoice tag) noexcept
{
    for (const auto& hit : model::kHits)
        if (hit.type != model::kOther && static_cast<tags::TagChoice> (hit.type) == tag)
            return true;
    return false;
}

Verdict classify (const Features& features)
{
    Features scaled {};
    for (size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = (features[i] - model::kMean[i]) / model::kScale[i];

    const auto nearest = nearestHits (scaled);
    std::array<double, kOtherPlace + 1> votes {};
    double total = 0.0;
    for (const auto& neighbour : nearest)
    {
        if (! std::isfinite (neighbour.squared))
            continue;
        const auto& hit = model::kHits[neighbour.hit];
        // For instance, a weight of 2 with a floor of 0.1 at distance 0.9 casts 2 / 1.0 = 2 votes;
        // the floor keeps an exact match from dividing by zero.
        const double vote =
            hit.weight / (model::kVoteDistanceFloor + std::sqrt (neighbour.squared));
        votes[placeOf (hit.type)] += vote;
        total += vote;
    }

    Verdict verdict;
    // The negated test also catches a NaN total; the default verdict is not sure, with confidence
    // 0.
    if (! (total > 0.0))
        return verdict;
    // The first of equal votes wins, in the order of the types, as in the training script.
    const auto winnerPlace =
        static_cast<size_t> (std::max_element (votes.begin(), votes.end()) - votes.begin());
    // When the other place wins, nearest keeps its default, but sure stays false below.
    if (winnerPlace != kOtherPlace)
        verdict.nearest = static_cast<tags::TagChoice> (winnerPlace);
    verdict.confidence = static_cast<float> (votes[winnerPlace] / total);
    verdict.sure = winnerPlace != kOtherPlace &&
                   verdict.confidence >= minConfidenceOf (winnerPlace) &&
                   std::sqrt (nearest.front().squared) <= model::kMaxDistance;
    return verdict;
}

juce::uint32 modelVersion() noexcept
{
    return model::kVersion;
}

} // namespace cv::vokra::sound
