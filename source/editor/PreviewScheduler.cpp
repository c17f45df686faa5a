/*
 * Keeps the editor's settle timers: each change restamps lastChangeMs and raises a pending flag,
 * and each take call clears its flag only once enough milliseconds have passed since the latest
 * stamp, so a burst of changes yields one render.
 */
#include "editor/PreviewScheduler.h"

namespace cv::vokra
{

void PreviewScheduler::noteParameterChange (juce::uint32 nowMs, bool armsAudition)
{
    lastChangeMs.store (nowMs);
    renderPending.store (true);
    if (armsAudition)
        previewPending.store (true);
}

void PreviewScheduler::noteSampleChange (juce::uint32 nowMs)
{
    lastChangeMs.store (nowMs);
    renderPending.store (true);
}

bool PreviewScheduler::advanceCountdowns()
{
    if (previewCooldown > 0)
        --previewCooldown;
    if (previewCountdown > 0)
        return --previewCountdown == 0;
    return false;
}

void PreviewScheduler::auditionAfterCountdown()
{
    // Clearing the flag stops the settle-time audition from playing as well; the countdown takes
    // its place.
    previewPending.store (false);
    previewCountdown = kAuditionDelayTicks;
}

void PreviewScheduler::holdOffPreview()
{
    previewCooldown = kCooldownTicks;
}

juce::uint32 PreviewScheduler::elapsedSinceChange (juce::uint32 nowMs) const
{
    // Unsigned subtraction stays right when the counter wraps.
    return nowMs - lastChangeMs.load();
}

bool PreviewScheduler::takeDueRender (juce::uint32 nowMs)
{
    // Exchanged, so a change arriving from another thread meanwhile is never lost.
    return elapsedSinceChange (nowMs) >= kRenderDelayMs && renderPending.exchange (false);
}

bool PreviewScheduler::takeDuePreview (juce::uint32 nowMs)
{
    // While the cooldown runs, the pending flag is left raised for a later tick.
    return previewCooldown == 0 && elapsedSinceChange (nowMs) >= kPreviewDelayMs &&
           previewPending.exchange (false);
}

} // namespace cv::vokra
