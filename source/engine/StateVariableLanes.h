#pragma once

#include "engine/Float4.h"

namespace cv::vokra
{

// The topology-preserving state-variable section of juce::dsp::StateVariableTPTFilter on vector
// lanes: the same coefficients and the same operations in the same order, so every lane gives the
// framework filter's output to the bit. The crossover and the fourth slot's band-pass run their
// filters on these; each section waits on its own previous sample, so the speed comes from
// running channels and sections side by side. Audio thread; allocates nothing.
namespace statevariable
{

enum class Output
{
    lowpass,
    bandpass,
    highpass
};

// One section's coefficients in every lane, as the framework computes them from g = tan (pi fc /
// fs), R2 = 1 / resonance and h = 1 / (1 + R2 g + g^2).
struct Coefficients
{
    Float4 g, h, gPlusR2;

    static Coefficients of (float g, float h, float r2) noexcept
    {
        return { Float4::broadcast (g), Float4::broadcast (h), Float4::broadcast (g + r2) };
    }
};

// One sample through one section in every lane.
template <Output output>
inline Float4 runSection (Float4 x, Float4& s1, Float4& s2, const Coefficients& k) noexcept
{
    const Float4 yHP = k.h * (x - s1 * k.gPlusR2 - s2);
    const Float4 yBP = yHP * k.g + s1;
    s1 = yHP * k.g + yBP;
    const Float4 yLP = yBP * k.g + s2;
    s2 = yBP * k.g + yLP;
    if constexpr (output == Output::lowpass)
        return yLP;
    else if constexpr (output == Output::bandpass)
        return yBP;
    else
        return yHP;
}

// The framework's rule for flushing a state that has decayed to nothing, after every block.
inline void snapToZero (float& x) noexcept
{
    if (! (x < -1.0e-8f || x > 1.0e-8f))
        x = 0.0f;
}

// Four frames of a stereo block through a step that takes one frame as a left/right pair (left
// in lane 0, right in lane 1) and answers in the lower or the upper half of its result: the
// frames are turned into pairs, stepped in order and turned back. Lanes the step does not read
// carry whatever the shuffles leave there. outLeft and outRight may lag behind left and right
// in the same buffers: all four frames are read before any is written.
template <bool answerInUpperHalf, typename Step>
inline void stepFourStereoFrames (const float* left, const float* right, float* outLeft,
                                  float* outRight, Step&& step) noexcept
{
    const auto l = Float4::load (left), r = Float4::load (right);
    const auto pairs01 = Float4::interleaveLow (l, r), pairs23 = Float4::interleaveHigh (l, r);
    const auto y0 = step (pairs01);
    const auto y1 = step (pairs01.upperHalfTwice());
    const auto y2 = step (pairs23);
    const auto y3 = step (pairs23.upperHalfTwice());
    const auto halves = [] (Float4 a, Float4 b)
    { return answerInUpperHalf ? Float4::highHalves (a, b) : Float4::lowHalves (a, b); };
    const auto out01 = halves (y0, y1), out23 = halves (y2, y3);
    Float4::evenLanes (out01, out23).store (outLeft);
    Float4::oddLanes (out01, out23).store (outRight);
}

// Runs a stereo block through chain.run (Float4), which takes the left sample in lane 0 and the
// right one in lane 1 and returns them there. Four samples of each channel per step.
template <typename Chain>
void runStereoPairs (Chain& chain, float* left, float* right, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        stepFourStereoFrames<false> (left + i, right + i, left + i, right + i,
                                     [&chain] (Float4 pair) { return chain.run (pair); });
    for (; i < numSamples; ++i)
    {
        const auto y = chain.run (Float4::lanes (left[i], right[i], 0.0f, 0.0f));
        left[i] = y.lane0();
        right[i] = y.lane1();
    }
}

} // namespace statevariable
} // namespace cv::vokra
