#pragma once

#include "engine/Float4.h"

namespace cv::vokra
{

// The largest distance of fastTanh from the true tanh, for any finite input; the tests hold it
// to this.
constexpr float kFastTanhMaxError = 1.1e-7f;

namespace fastmath
{
// fastTanh is the classic float tanh and expm1 that the C library on our Linux builds uses
// (fdlibm's, converted to float by Cygnus Support), with every branch turned into a lane
// selection. Its arithmetic is the same operation for operation, so there it gives the
// library's result to the bit and the sound does not move when the library call goes. An
// approximation within 1e-7 was not enough: the transient shaper and the limiter after the
// saturation multiply a difference of one unit in the last place up to 2e-6.
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely granted, provided
//   that this notice is preserved.

constexpr float kLn2High = 0x1.62e3p-1f, kLn2Low = 0x1.2fefa2p-17f, kInvLn2 = 0x1.715476p+0f;
constexpr float kQ1 = -0x1.111112p-5f, kQ2 = 0x1.a01a02p-10f, kQ3 = -0x1.4ce19ap-14f,
                kQ4 = 0x1.0cfca8p-18f, kQ5 = -0x1.afdb76p-23f;
// expm1's argument ranges: returned as it is, not reduced, reduced by one ln 2.
constexpr float kExpm1Tiny = 0x1p-25f, kHalfLn2 = 0x1.62e43p-2f, kThreeHalvesLn2 = 0x1.0a2b24p+0f;
// tanh's ranges: returned as x below the first; from 1 on from expm1 (2|x|) rather than
// expm1 (-2|x|); exactly 1 above the last.
constexpr float kTanhTiny = 0x1p-55f, kTanhBelowOne = 0x1.205966p+3f;

inline Float4 splat (float x) noexcept
{
    return Float4::broadcast (x);
}

// The part of expm1 after the argument a = kf ln 2 + xr + c has been split: e, the correction
// that every result formula uses.
inline Float4 expm1Correction (Float4 xr, Float4 hxs, Float4 hfx) noexcept
{
    const Float4 r1 =
        splat (1.0f) +
        hxs * (splat (kQ1) +
               hxs * (splat (kQ2) + hxs * (splat (kQ3) + hxs * (splat (kQ4) + hxs * splat (kQ5)))));
    const Float4 t = splat (3.0f) - r1 * hfx;
    return hxs * ((r1 - t) / (splat (6.0f) - xr * t));
}

// a = kf ln 2 + xr + c, with the halves and the correction every result formula of expm1 uses.
struct Expm1Split
{
    Float4 xr, c, hfx, hxs, e;
};

inline Expm1Split splitExpm1Argument (Float4 a, Float4 kf) noexcept
{
    const Float4 hi = a - kf * splat (kLn2High);
    const Float4 lo = kf * splat (kLn2Low);
    const Float4 xr = hi - lo;
    const Float4 c = (hi - xr) - lo;
    const Float4 hfx = splat (0.5f) * xr;
    const Float4 hxs = xr * hfx;
    return { xr, c, hfx, hxs, expm1Correction (xr, hxs, hfx) };
}

// expm1 (a) for a in (-2, 0]: a multiple kf of ln 2 of 0, -1, -2 or -3.
inline Float4 expm1OfNegative (Float4 a) noexcept
{
    const Float4 one = splat (1.0f), magnitude = a.magnitude();
    const Float4 notReduced = Float4::bitOr (Float4::lessThan (magnitude, splat (kHalfLn2)),
                                             Float4::equal (magnitude, splat (kHalfLn2)));
    const Float4 byOneLn2 = Float4::lessThan (magnitude, splat (kThreeHalvesLn2));
    const Float4 rounded = (splat (kInvLn2) * a + splat (-0.5f)).truncated();
    const Float4 kf = Float4::select (notReduced, splat (0.0f),
                                      Float4::select (byOneLn2, splat (-1.0f), rounded));
    const auto [xr, c, hfx, hxs, e] = splitExpm1Argument (a, kf);

    const Float4 notReducedResult = xr - (xr * e - hxs);
    const Float4 ec = (xr * (e - c) - c) - hxs;
    const Float4 minusOneResult = splat (0.5f) * (xr - ec) - splat (0.5f);
    const Float4 farResult = (one - (ec - xr)).timesPowerOfTwo (kf) - one;

    Float4 result = Float4::select (byOneLn2, minusOneResult, farResult);
    result = Float4::select (notReduced, notReducedResult, result);
    return Float4::select (Float4::lessThan (magnitude, splat (kExpm1Tiny)), a, result);
}

// expm1 (a) for a in [2, 2 kTanhBelowOne]: a multiple kf of ln 2 from 3 to 26.
inline Float4 expm1OfPositive (Float4 a) noexcept
{
    const Float4 one = splat (1.0f);
    const Float4 kf = (splat (kInvLn2) * a + splat (0.5f)).truncated();
    const auto [xr, c, hfx, hxs, e] = splitExpm1Argument (a, kf);

    const Float4 ec = (xr * (e - c) - c) - hxs;
    const Float4 pow2MinusK = one.timesPowerOfTwo (splat (-1.0f) * kf);
    const Float4 nearResult = ((one - pow2MinusK) - (ec - xr)).timesPowerOfTwo (kf);
    const Float4 largeResult = ((xr - (ec + pow2MinusK)) + one).timesPowerOfTwo (kf);
    return Float4::select (Float4::lessThan (kf, splat (23.0f)), nearResult, largeResult);
}

// tanh (m) for m in [0, 1) as -t / (t + 2), t = expm1 (-2m).
inline Float4 tanhBelowOne (Float4 m) noexcept
{
    const Float4 t = expm1OfNegative (splat (-2.0f) * m);
    return (splat (-1.0f) * t) / (t + splat (2.0f));
}

// tanh (m) for m in [1, kTanhBelowOne] as 1 - 2 / (t + 2), t = expm1 (2m); NaN stays NaN.
inline Float4 tanhFromOne (Float4 m) noexcept
{
    const Float4 t = expm1OfPositive (splat (2.0f) * Float4::min (splat (kTanhBelowOne), m));
    return splat (1.0f) - splat (2.0f) / (t + splat (2.0f));
}
} // namespace fastmath

// tanh of four values at once: the C library's float tanh (see fastmath above), within
// kFastTanhMaxError of the true value. tanh (+-0) is +-0, tanh (+-inf) is +-1 and NaN gives NaN.
// Any thread; allocates nothing.
inline Float4 fastTanh (Float4 x) noexcept
{
    using namespace fastmath;
    const Float4 one = splat (1.0f);
    const Float4 magnitude = x.magnitude();

    // Sound is silent, quiet or loud for many samples on end: only the ranges that the lanes
    // are in are computed.
    const Float4 belowOne = Float4::lessThan (magnitude, one);
    const Float4 isOne = Float4::lessThan (splat (kTanhBelowOne), magnitude);
    const Float4 isTiny = Float4::lessThan (magnitude, splat (kTanhTiny));
    const int lanesBelowOne = belowOne.laneBits();
    Float4 z = one;
    if (lanesBelowOne == 0xf)
    {
        if (isTiny.laneBits() != 0xf)
            z = tanhBelowOne (magnitude);
    }
    else if (lanesBelowOne == 0)
    {
        if (isOne.laneBits() != 0xf)
            z = tanhFromOne (magnitude);
    }
    else
    {
        z = Float4::select (belowOne, tanhBelowOne (magnitude), tanhFromOne (magnitude));
    }

    z = Float4::select (isTiny, magnitude * (one + magnitude), z);
    z = Float4::select (isOne, one, z);
    return Float4::bitOr (z, x.signBits());
}

inline float fastTanh (float x) noexcept
{
    return fastTanh (Float4::broadcast (x)).lane0();
}

} // namespace cv::vokra
