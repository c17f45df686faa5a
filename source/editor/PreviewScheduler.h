#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace cv::vokra
{

// Decides, tick by tick, when the editor re-renders the layered sound and when it auditions it:
// a render 50 ms after the last change, an audition 80 ms after it or a few ticks after a dice
// action, and never two automatic auditions within four ticks. Only changes the user makes arm
// an audition: host automation re-renders but plays nothing. Times are millisecond-counter
// values passed in by the caller. noteParameterChange may be called from any thread (host
// automation); everything else runs on the message thread.
class PreviewScheduler
{
public:
    static constexpr juce::uint32 kRenderDelayMs = 50;
    static constexpr juce::uint32 kPreviewDelayMs = 80;
    static constexpr int kCooldownTicks = 4;
    static constexpr int kAuditionDelayTicks = 4;

    // A parameter moved: render once things settle, and audition too when armsAudition. Any thread.
    void noteParameterChange (juce::uint32 nowMs, bool armsAudition);
    // A slot got a new sample: render once things settle.
    void noteSampleChange (juce::uint32 nowMs);

    // Counts the tick down; true when a scheduled audition is due now.
    bool advanceCountdowns();
    // Audition a fixed number of ticks from now instead of after the settle time.
    void auditionAfterCountdown();
    // No automatic audition for a few ticks (one just started, or the user played a note).
    void holdOffPreview();

    // True once per settled change, when the render is due.
    bool takeDueRender (juce::uint32 nowMs);
    // True once per settled change, when the automatic audition is due.
    bool takeDuePreview (juce::uint32 nowMs);

private:
    juce::uint32 elapsedSinceChange (juce::uint32 nowMs) const;

    std::atomic<juce::uint32> lastChangeMs { 0 };
    // A render is due at the first tick, so a fresh editor shows the current sound.
    std::atomic<bool> renderPending { true };
    std::atomic<bool> previewPending { false };
    int previewCooldown = 0;
    int previewCountdown = 0;
};

} // namespace cv::vokra
