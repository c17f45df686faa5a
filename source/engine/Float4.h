#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Defining VOKRA_FLOAT4_SSE2 as 0 builds the lane-by-lane code on x86 too, to test it there.
#ifndef VOKRA_FLOAT4_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VOKRA_FLOAT4_SSE2 1
#else
#define VOKRA_FLOAT4_SSE2 0
#endif
#endif
#if VOKRA_FLOAT4_SSE2
#include <emmintrin.h>
#endif

namespace cv::vokra
{

// Four floats that the engine's kernels treat as one value: filter lanes, four samples of a
// channel. Each operation is the IEEE operation in every lane, so a kernel on Float4 gives the
// same bits as the scalar code it replaces, as long as the build fuses no multiply with an add
// (the x86-64 baseline has no FMA). SSE2 is that baseline; elsewhere the same operations run
// lane by lane. Any thread; allocates nothing.
struct Float4
{
#if VOKRA_FLOAT4_SSE2
    __m128 v;

    static Float4 load (const float* p) noexcept
    {
        return { _mm_loadu_ps (p) };
    }
    void store (float* p) const noexcept
    {
        _mm_storeu_ps (p, v);
    }
    static Float4 broadcast (float x) noexcept
    {
        return { _mm_set1_ps (x) };
    }
    static Float4 lanes (float a, float b, float c, float d) noexcept
    {
        return { _mm_setr_ps (a, b, c, d) };
    }
    float lane0() const noexcept
    {
        return _mm_cvtss_f32 (v);
    }
    float lane1() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    float lane2() const noexcept
    {
        return _mm_cvtss_f32 (_mm_movehl_ps (v, v));
    }
    float lane3() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return { _mm_add_ps (a.v, b.v) };
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return { _mm_sub_ps (a.v, b.v) };
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return { _mm_mul_ps (a.v, b.v) };
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return { _mm_div_ps (a.v, b.v) };
    }

    // b where either is NaN, as the instruction does.
    static Float4 min (Float4 a, Float4 b) noexcept
    {
        return { _mm_min_ps (a.v, b.v) };
    }
    // All bits set in the lanes where a < b.
    static Float4 lessThan (Float4 a, Float4 b) noexcept
    {
        return { _mm_cmplt_ps (a.v, b.v) };
    }
    static Float4 equal (Float4 a, Float4 b) noexcept
    {
        return { _mm_cmpeq_ps (a.v, b.v) };
    }
    static Float4 select (Float4 mask, Float4 ifSet, Float4 ifClear) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, ifSet.v), _mm_andnot_ps (mask.v, ifClear.v)) };
    }
    Float4 magnitude() const noexcept
    {
        return { _mm_andnot_ps (_mm_set1_ps (-0.0f), v) };
    }
    Float4 signBits() const noexcept
    {
        return { _mm_and_ps (_mm_set1_ps (-0.0f), v) };
    }
    static Float4 bitOr (Float4 a, Float4 b) noexcept
    {
        return { _mm_or_ps (a.v, b.v) };
    }
    // One bit per lane of a mask, lane 0 lowest.
    int laneBits() const noexcept
    {
        return _mm_movemask_ps (v);
    }
    static Float4 bitAnd (Float4 a, Float4 b) noexcept
    {
        return { _mm_and_ps (a.v, b.v) };
    }

    // Rounded toward zero to an integer, as a float; -2^31 where that is out of range or NaN.
    Float4 truncated() const noexcept
    {
        return { _mm_cvtepi32_ps (_mm_cvttps_epi32 (v)) };
    }
    // This times 2^n, for integral n that keeps the result a normal number.
    Float4 timesPowerOfTwo (Float4 n) const noexcept
    {
        const __m128i exponent =
            _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127)), 23);
        return { _mm_mul_ps (v, _mm_castsi128_ps (exponent)) };
    }

    // {a0, b0, a1, b1}, {a2, b2, a3, b3}, {a0, a1, b0, b1}, {a2, a3, b2, b3}, {a2, a3, a2, a3}
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept
    {
        return { _mm_unpacklo_ps (a.v, b.v) };
    }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept
    {
        return { _mm_unpackhi_ps (a.v, b.v) };
    }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { _mm_movelh_ps (a.v, b.v) };
    }
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { _mm_movehl_ps (b.v, a.v) };
    }
    // {a2, a3, b0, b1}
    static Float4 highThenLow (Float4 a, Float4 b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (1, 0, 3, 2)) };
    }
    Float4 upperHalfTwice() const noexcept
    {
        return { _mm_movehl_ps (v, v) };
    }
    // {a0, a2, b0, b2} and {a1, a3, b1, b3}
    static Float4 evenLanes (Float4 a, Float4 b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)) };
    }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)) };
    }
#else
    float v[4];

    template <typename Op> static Float4 map (Op op) noexcept
    {
        return { { op (0), op (1), op (2), op (3) } };
    }
    static std::uint32_t bits (float x) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }
    static float fromBits (std::uint32_t b) noexcept
    {
        float x;
        std::memcpy (&x, &b, sizeof (x));
        return x;
    }

    static Float4 load (const float* p) noexcept
    {
        return { { p[0], p[1], p[2], p[3] } };
    }
    void store (float* p) const noexcept
    {
        std::memcpy (p, v, sizeof (v));
    }
    static Float4 broadcast (float x) noexcept
    {
        return { { x, x, x, x } };
    }
    static Float4 lanes (float a, float b, float c, float d) noexcept
    {
        return { { a, b, c, d } };
    }
    float lane0() const noexcept
    {
        return v[0];
    }
    float lane1() const noexcept
    {
        return v[1];
    }
    float lane2() const noexcept
    {
        return v[2];
    }
    float lane3() const noexcept
    {
        return v[3];
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return a.v[i] + b.v[i]; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return a.v[i] - b.v[i]; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return a.v[i] * b.v[i]; });
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return a.v[i] / b.v[i]; });
    }

    static Float4 min (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
    }
    static Float4 lessThan (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return fromBits (a.v[i] < b.v[i] ? 0xffffffffu : 0u); });
    }
    static Float4 equal (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return fromBits (a.v[i] == b.v[i] ? 0xffffffffu : 0u); });
    }
    static Float4 select (Float4 mask, Float4 ifSet, Float4 ifClear) noexcept
    {
        return map ([&] (int i) { return bits (mask.v[i]) != 0 ? ifSet.v[i] : ifClear.v[i]; });
    }
    Float4 magnitude() const noexcept
    {
        return map ([&] (int i) { return fromBits (bits (v[i]) & 0x7fffffffu); });
    }
    Float4 signBits() const noexcept
    {
        return map ([&] (int i) { return fromBits (bits (v[i]) & 0x80000000u); });
    }
    static Float4 bitOr (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return fromBits (bits (a.v[i]) | bits (b.v[i])); });
    }
    int laneBits() const noexcept
    {
        return static_cast<int> ((bits (v[0]) >> 31) | ((bits (v[1]) >> 31) << 1) |
                                 ((bits (v[2]) >> 31) << 2) | ((bits (v[3]) >> 31) << 3));
    }
    static Float4 bitAnd (Float4 a, Float4 b) noexcept
    {
        return map ([&] (int i) { return fromBits (bits (a.v[i]) & bits (b.v[i])); });
    }

    Float4 truncated() const noexcept
    {
        // Adding zero turns -0 into +0, as the conversion through an integer does.
        return map (
            [&] (int i) {
                return std::abs (v[i]) < 2147483648.0f ? std::trunc (v[i]) + 0.0f : -2147483648.0f;
            });
    }
    Float4 timesPowerOfTwo (Float4 n) const noexcept
    {
        // Out of range only in lanes that end up unused.
        return map (
            [&] (int i)
            {
                return std::abs (n.v[i]) < 256.0f ? std::ldexp (v[i], static_cast<int> (n.v[i]))
                                                  : v[i] * n.v[i];
            });
    }

    static Float4 interleaveLow (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0], b.v[0], a.v[1], b.v[1] } };
    }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept
    {
        return { { a.v[2], b.v[2], a.v[3], b.v[3] } };
    }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0], a.v[1], b.v[0], b.v[1] } };
    }
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { { a.v[2], a.v[3], b.v[2], b.v[3] } };
    }
    static Float4 highThenLow (Float4 a, Float4 b) noexcept
    {
        return { { a.v[2], a.v[3], b.v[0], b.v[1] } };
    }
    Float4 upperHalfTwice() const noexcept
    {
        return { { v[2], v[3], v[2], v[3] } };
    }
    static Float4 evenLanes (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0], a.v[2], b.v[0], b.v[2] } };
    }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept
    {
        return { { a.v[1], a.v[3], b.v[1], b.v[3] } };
    }
#endif
};

// x times factors, numSamples times over, rounded at every step as a loop of scalar multiplies
// would be: how a level follower or an envelope falls through silence. Stops early once every
// lane is zero, which stays zero. Any thread; allocates nothing.
inline Float4 decayLanes (Float4 x, Float4 factors, int numSamples) noexcept
{
    constexpr int kStepsPerCheck = 8;
    const auto zero = Float4::broadcast (0.0f);
    int i = 0;
    for (; i + kStepsPerCheck <= numSamples; i += kStepsPerCheck)
    {
        if (Float4::equal (x, zero).laneBits() == 0xf)
            return x;
        for (int step = 0; step < kStepsPerCheck; ++step)
            x = x * factors;
    }
    for (; i < numSamples; ++i)
        x = x * factors;
    return x;
}

// Whether all numSamples floats are finite. x - x is 0 for every finite x and NaN otherwise, and
// NaN stays NaN through any sum; four sums side by side, so that no add waits on the one before
// it, as one running sum did. Any thread; allocates nothing.
inline bool allFinite (const float* samples, int numSamples) noexcept
{
    const auto zero = Float4::broadcast (0.0f);
    auto a = zero, b = zero, c = zero, d = zero;
    int i = 0;
    for (; i + 16 <= numSamples; i += 16)
    {
        const auto w = Float4::load (samples + i), x = Float4::load (samples + i + 4);
        const auto y = Float4::load (samples + i + 8), z = Float4::load (samples + i + 12);
        a = a + (w - w);
        b = b + (x - x);
        c = c + (y - y);
        d = d + (z - z);
    }
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = Float4::load (samples + i);
        a = a + (x - x);
    }
    for (; i < numSamples; ++i)
    {
        const auto x = Float4::broadcast (samples[i]);
        a = a + (x - x);
    }
    return Float4::equal ((a + b) + (c + d), zero).laneBits() == 0xf;
}

// decayLanes on two sets of lanes in one pass: each chain of multiplies waits on its own
// latency, so two of them side by side take the time of one.
inline void decayLanePairs (Float4& x, Float4 xFactors, Float4& y, Float4 yFactors,
                            int numSamples) noexcept
{
    constexpr int kStepsPerCheck = 8;
    const auto zero = Float4::broadcast (0.0f);
    int i = 0;
    for (; i + kStepsPerCheck <= numSamples; i += kStepsPerCheck)
    {
        if ((Float4::equal (x, zero).laneBits() & Float4::equal (y, zero).laneBits()) == 0xf)
            return;
        for (int step = 0; step < kStepsPerCheck; ++step)
        {
            x = x * xFactors;
            y = y * yFactors;
        }
    }
    for (; i < numSamples; ++i)
    {
        x = x * xFactors;
        y = y * yFactors;
    }
}

} // namespace cv::vokra
