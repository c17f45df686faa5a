#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace cv::vokra
{
namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// The sweep's step and end: past 9.5 every result is 1.
constexpr int kStepsPerUnit = 1 << 16;
constexpr int kSweepEnd = 12;

TEST (FastTanh, SpecialValuesGiveWhatTheLibraryGives)
{
    struct Case
    {
        float x, expected;
    };
    const Case cases[] { { 0.0f, 0.0f },
                         { -0.0f, -0.0f },
                         { kInf, 1.0f },
                         { -kInf, -1.0f },
                         { 9.5f, 1.0f },
                         { -9.5f, -1.0f },
                         { 20.0f, 1.0f },
                         { -1.0e30f, -1.0f },
                         { std::numeric_limits<float>::max(), 1.0f },
                         { std::numeric_limits<float>::min(), std::numeric_limits<float>::min() } };
    for (const auto& c : cases)
    {
        const float y = fastTanh (c.x);
        EXPECT_EQ (y, c.expected) << "tanh (" << c.x << ")";
        EXPECT_EQ (std::signbit (y), std::signbit (c.expected)) << "tanh (" << c.x << ")";
    }
}

TEST (FastTanh, NaNStaysNaN)
{
    // A NaN that reaches the clipper stays a NaN, as with std::tanh; it does not turn into a
    // full-scale sample that would hide it.
    for (float nan :
         { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (std::isnan (fastTanh (nan)));

    // The other lanes are unaffected by a NaN beside them.
    float out[4];
    fastTanh (Float4::lanes (0.5f, std::numeric_limits<float>::quiet_NaN(), -kInf, 2.0f))
        .store (out);
    EXPECT_EQ (out[0], fastTanh (0.5f));
    EXPECT_TRUE (std::isnan (out[1]));
    EXPECT_EQ (out[2], -1.0f);
    EXPECT_EQ (out[3], fastTanh (2.0f));
}

TEST (FastTanh, StaysWithinItsErrorOfTheTrueValueAndIsOddAndMonotonic)
{
    double worst = 0.0, worstAgainstLibrary = 0.0;
    const auto check = [&] (float x)
    {
        const float y = fastTanh (x);
        worst = std::max (worst, std::abs (y - std::tanh (static_cast<double> (x))));
        worstAgainstLibrary =
            std::max (worstAgainstLibrary, static_cast<double> (std::abs (y - std::tanh (x))));
        EXPECT_EQ (fastTanh (-x), -y) << "at " << x;
        return y;
    };

    float previous = 0.0f;
    for (int i = 0; i <= kSweepEnd * kStepsPerUnit; ++i)
    {
        const float y = check (static_cast<float> (i) / kStepsPerUnit);
        ASSERT_GE (y, previous) << "at " << i;
        previous = y;
    }
    for (int exponent = -126; exponent <= 127; ++exponent)
        check (std::ldexp (1.0f, exponent));

    EXPECT_LE (worst, kFastTanhMaxError);
    EXPECT_LE (worstAgainstLibrary, 2.0 * kFastTanhMaxError);
}

#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ < 41
TEST (FastTanh, GivesTheCLibrarysTanhToTheBit)
{
    // The library's float tanh here is the one fastTanh takes apart: every input in the ranges
    // where its branches meet, and a spread of the rest, must give the same bits.
    const float edges[] { 0x1p-55f, 0x1p-26f, 0x1.62e43p-3f,  0x1.0a2b24p-1f,
                          1.0f,     7.798f,   0x1.205968p+3f, 22.0f };
    std::vector<float> inputs;
    for (float edge : edges)
    {
        float x = edge;
        for (int i = 0; i < 4096; ++i)
            x = std::nextafter (x, 0.0f);
        for (int i = 0; i < 8192; ++i, x = std::nextafter (x, 100.0f))
            inputs.push_back (x);
    }
    for (int i = 0; i <= kSweepEnd * kStepsPerUnit; ++i)
        inputs.push_back (static_cast<float> (i) / kStepsPerUnit * 1.000123f);

    int differing = 0;
    for (float x : inputs)
        for (float signedX : { x, -x })
        {
            const float ours = fastTanh (signedX), theirs = std::tanh (signedX);
            differing += std::memcmp (&ours, &theirs, sizeof (float)) != 0 ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
}
#endif

TEST (FastTanh, FourLanesGiveWhatOneGives)
{
    // Windows of four inputs from one range of the computation and from several.
    const float inputs[] { -3.0f, -0.7f, -0.624f, 0.0f,     1.0e-20f, 0.625f, 0.9f,
                           4.0f,  9.5f,  20.0f,   -1.0e10f, 30.0f,    0.5f };
    for (size_t start = 0; start + 4 <= std::size (inputs); ++start)
    {
        float out[4];
        fastTanh (Float4::load (inputs + start)).store (out);
        for (size_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ (out[lane], fastTanh (inputs[start + lane])) << "at " << inputs[start + lane];
    }
}

TEST (FiniteCheck, FindsAnyNonFiniteSampleAtAnyPlaceAndLength)
{
    for (int length = 0; length <= 40; ++length)
    {
        std::vector<float> samples (static_cast<size_t> (length));
        // Finite values of every size and sign, up to the largest, whose differences overflow.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float> (static_cast<int> (i % 7) - 3) / 3.0f *
                         std::numeric_limits<float>::max();
        EXPECT_TRUE (allFinite (samples.data(), length)) << length;
        for (int at = 0; at < length; ++at)
            for (const float bad : { kInf, -kInf, std::numeric_limits<float>::quiet_NaN() })
            {
                auto spoiled = samples;
                spoiled[static_cast<size_t> (at)] = bad;
                EXPECT_FALSE (allFinite (spoiled.data(), length)) << length << " " << at;
            }
    }
}

} // namespace
} // namespace cv::vokra
