#include "editor/PreviewScheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace cv::vokra
{
namespace
{

constexpr juce::uint32 kTickMs = 66;
// Millisecond-counter time of the editor's first tick in these timelines.
constexpr juce::uint32 kOpen = 10000;

// Ticks the scheduler from `from` to `to` the way the editor's timer does and records when it
// renders and auditions. `changeAt` says at which times a parameter moves.
struct Timeline
{
    // The opening render happens at the first tick; each test starts after it.
    Timeline()
    {
        tick (kOpen);
        renders.clear();
    }

    template <typename Changes> void run (juce::uint32 from, juce::uint32 to, Changes changeAt)
    {
        for (juce::uint32 now = from; now <= to; ++now)
        {
            if (changeAt (now))
                scheduler.noteParameterChange (now, true);
            if ((now - from) % kTickMs == 0)
                tick (now);
        }
    }

    void tick (juce::uint32 now)
    {
        if (scheduler.advanceCountdowns())
            startPreview (now);
        if (scheduler.takeDueRender (now))
            renders.push_back (now);
        if (scheduler.takeDuePreview (now))
            startPreview (now);
    }

    void startPreview (juce::uint32 now)
    {
        previews.push_back (now);
        scheduler.holdOffPreview();
    }

    PreviewScheduler scheduler;
    std::vector<juce::uint32> renders, previews;
};

TEST (PreviewScheduler, RendersAtTheFirstTickSoANewEditorShowsTheSound)
{
    PreviewScheduler scheduler;
    EXPECT_TRUE (scheduler.takeDueRender (kOpen));
    EXPECT_FALSE (scheduler.takeDueRender (kOpen + kTickMs));
    EXPECT_FALSE (scheduler.takeDuePreview (kOpen));
}

TEST (PreviewScheduler, TwentyChangesTwentyMsApartRenderOnceAfterTheLast)
{
    Timeline timeline;
    constexpr juce::uint32 kFirst = kOpen + 1000, kStep = 20, kLast = kFirst + 19 * kStep;
    timeline.run (kFirst - 10, kFirst + 2000,
                  [] (juce::uint32 now)
                  { return now >= kFirst && now <= kLast && (now - kFirst) % kStep == 0; });

    // The first ticks at least 50 ms and 80 ms after the last change.
    const auto firstTickFrom = [] (juce::uint32 earliest)
    {
        juce::uint32 tick = kFirst - 10;
        while (tick < earliest)
            tick += kTickMs;
        return tick;
    };
    EXPECT_EQ (timeline.renders, std::vector<juce::uint32> { firstTickFrom (kLast + 50) });
    EXPECT_EQ (timeline.previews, std::vector<juce::uint32> { firstTickFrom (kLast + 80) });
}

TEST (PreviewScheduler, DiceActionAuditionsFourTicksLaterAndNotAgainAfterTheSettleTime)
{
    Timeline timeline;
    timeline.scheduler.noteParameterChange (kOpen + 10, true); // the dice moved parameters...
    timeline.scheduler.auditionAfterCountdown();               // ...and asked for an audition
    for (juce::uint32 tick = 1; tick <= 8; ++tick)
        timeline.tick (kOpen + tick * kTickMs);

    EXPECT_EQ (timeline.previews, std::vector<juce::uint32> { kOpen + 4 * kTickMs });
    EXPECT_EQ (timeline.renders, std::vector<juce::uint32> { kOpen + kTickMs });
}

TEST (PreviewScheduler, APlayedNoteHoldsTheAutomaticAuditionOffForFourTicks)
{
    Timeline timeline;
    timeline.tick (0);
    timeline.scheduler.noteParameterChange (10, true);
    timeline.scheduler.holdOffPreview(); // a key was played
    for (juce::uint32 tick = 1; tick <= 8; ++tick)
        timeline.tick (tick * kTickMs);

    // Due from 90 ms on, but held off until the fourth tick.
    EXPECT_EQ (timeline.previews, std::vector<juce::uint32> { 4 * kTickMs });
}

TEST (PreviewScheduler, ANewSampleRendersButDoesNotAudition)
{
    Timeline timeline;
    timeline.scheduler.noteSampleChange (kOpen + 10);
    for (juce::uint32 tick = 1; tick <= 6; ++tick)
        timeline.tick (kOpen + tick * kTickMs);
    EXPECT_EQ (timeline.renders, std::vector<juce::uint32> { kOpen + kTickMs });
    EXPECT_TRUE (timeline.previews.empty());
}

TEST (PreviewScheduler, SettleTimesHoldAcrossTheMillisecondCounterWrap)
{
    Timeline timeline;
    const juce::uint32 change = 0xffffffffu - 20;
    timeline.scheduler.noteParameterChange (change, true);
    timeline.tick (change + 30); // wrapped, 30 ms later
    EXPECT_TRUE (timeline.renders.empty());
    timeline.tick (change + 60);
    EXPECT_EQ (timeline.renders.size(), 1u);
}

} // namespace
} // namespace cv::vokra
