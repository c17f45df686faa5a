#pragma once

#include "library/SamplePool.h"

namespace cv::vokra
{

// Where one slot's samples come from: the scanned folder with its pool filtered for the sample
// type, the current pick (the pool's index), the dice that pick the next one, and how many
// picks in a row failed to give a melodic sample a pitch. Message thread only; the audio
// thread's side of a slot is its Slot voice.
struct SlotSource
{
    SamplePool pool;
    juce::Random rng;
    int loadFailures = 0;
};

// Another entry than current out of count, uniformly; 0 for one entry, -1 for none.
inline int pickOther (juce::Random& random, int count, int current)
{
    if (count <= 0)
        return -1;
    if (count == 1)
        return 0;
    int pick = random.nextInt (count);
    if (pick == current)
        pick = (pick + 1 + random.nextInt (count - 1)) % count;
    return pick;
}

} // namespace cv::vokra
