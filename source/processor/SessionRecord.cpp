/*
 * Holds session-wide facts (preset identity, custom tag, last refusal reason) behind one lock,
 * with the export crop and a refusal counter kept atomically. Each refusal is counted, and
 * takeUntoldStateRefusal hands out the reason once per new count.
 */
#include "processor/SessionRecord.h"

#include <cmath>

namespace cv::vokra
{

PresetIdentity SessionRecord::presetIdentity() const
{
    const juce::ScopedLock hold (lock);
    return preset;
}

void SessionRecord::setPresetIdentity (const PresetIdentity& identity)
{
    const juce::ScopedLock hold (lock);
    preset = identity;
}

juce::String SessionRecord::customTag() const
{
    const juce::ScopedLock hold (lock);
    return customTagText;
}

void SessionRecord::setCustomTag (const juce::String& text)
{
    const juce::ScopedLock hold (lock);
    customTagText = text;
}

void SessionRecord::setExportCrop (float newCrop) noexcept
{
    // A non-finite crop restores the default. Any other value is clamped to kMinCrop..kMaxCrop.
    crop.store (std::isfinite (newCrop) ? juce::jlimit (kMinCrop, kMaxCrop, newCrop)
                                        : kDefaultCrop);
}

juce::String SessionRecord::stateRefusal() const
{
    const juce::ScopedLock hold (lock);
    return refusedStateReason;
}

void SessionRecord::refuse (const juce::String& why)
{
    {
        const juce::ScopedLock hold (lock);
        refusedStateReason = "The saved state was not loaded: " + why + ".";
    }
    // The reason is written before the count rises, so a reader that sees the new count finds its
    // reason.
    ++stateRefusalCount;
}

juce::String SessionRecord::takeUntoldStateRefusal()
{
    const int refusals = stateRefusalCount.load();
    // Two refusals between takes report only the latest reason.
    if (refusals == stateRefusalsTold)
        return {};
    stateRefusalsTold = refusals;
    return stateRefusal();
}

} // namespace cv::vokra
