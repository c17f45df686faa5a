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

} // namespace cv::vokra
