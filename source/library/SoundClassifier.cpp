#include "library/SoundClassifier.h"

#include "library/SoundModelData.h"

#include <cmath>
#include <limits>

namespace cv::vokra::sound
{

namespace
{
// Sounds that are no drum hit have their centres too, in the last place.
constexpr size_t kOtherPlace = tags::kNumTagChoices;

size_t placeOf (int type)
{
    return type == model::kOther ? kOtherPlace : static_cast<size_t> (type);
}
} // namespace

bool isSoundType (tags::TagChoice tag) noexcept
{
    for (const auto& centre : model::kCentres)
        if (centre.type != model::kOther && static_cast<tags::TagChoice> (centre.type) == tag)
            return true;
    return false;
}

Verdict classify (const Features& features)
{
    Features scaled {};
    for (size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = (features[i] - model::kMean[i]) / model::kScale[i];

    // The nearest centre of each type.
    std::array<double, kOtherPlace + 1> nearest {};
    nearest.fill (std::numeric_limits<double>::infinity());
    for (const auto& centre : model::kCentres)
    {
        double squared = 0.0;
        for (size_t i = 0; i < scaled.size(); ++i)
        {
            const double offset = scaled[i] - centre.at[i];
            squared += offset * offset * model::kWeights[i];
        }
        auto& best = nearest[placeOf (centre.type)];
        best = std::min (best, squared);
    }

    Verdict verdict;
    double winner = std::numeric_limits<double>::infinity();
    size_t winnerPlace = kOtherPlace;
    for (size_t place = 0; place < nearest.size(); ++place)
        if (nearest[place] < winner)
        {
            winner = nearest[place];
            winnerPlace = place;
        }
    if (! std::isfinite (winner))
        return verdict;
    if (winnerPlace != kOtherPlace)
        verdict.nearest = static_cast<tags::TagChoice> (winnerPlace);

    // How much nearer the nearest type is than the next one: 0 halfway between two types.
    double runnerUp = std::numeric_limits<double>::infinity();
    for (size_t place = 0; place < nearest.size(); ++place)
        if (place != winnerPlace)
            runnerUp = std::min (runnerUp, nearest[place]);
    verdict.confidence = std::isfinite (runnerUp) && runnerUp > 0.0
                             ? static_cast<float> (1.0 - std::sqrt (winner) / std::sqrt (runnerUp))
                             : 1.0f;
    verdict.sure = winnerPlace != kOtherPlace && verdict.confidence >= model::kMinConfidence &&
                   std::sqrt (winner) <= model::kMaxDistance;
    return verdict;
}

juce::uint32 modelVersion() noexcept
{
    return model::kVersion;
}

} // namespace cv::vokra::sound
