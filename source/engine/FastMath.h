#pragma once

#include "engine/Float4.h"

namespace cv::vokra
{

// The largest distance of fastTanh from the true tanh, for any finite input; the tests hold it
// to this. The library's tanhf is itself off by up to about one unit in the last place
// (6e-8 near 1), so the two differ by at most about twice this.
constexpr float kFastTanhMaxError = 1.0e-7f;

namespace fastmath
{
// Below this the odd polynomial is accurate; above it tanh is computed from exp (2 |x|), where
// 1 - 2 / (e + 1) no longer loses digits.
constexpr float kTanhPolynomialLimit = 0.625f;
// tanh of anything larger rounds to 1 in float.
constexpr float kTanhSaturation = 9.5f;

// Fitted to (tanh (x) - x) / x^3 as a polynomial in x^2 on [0, 0.625^2], highest power first.
constexpr float kTanhOdd[] { 0.002292744815349579f, -0.008343945257365704f, 0.02176891826093197f,
                             -0.053959257900714874f, 0.13333304226398468f, -0.3333333432674408f };
// Fitted to exp (r) on [-ln 2 / 2, ln 2 / 2], highest power first.
constexpr float kExp[] { 0.0013941108481958508f, 0.00837512593716383f, 0.04166635125875473f,
                         0.16666415333747864f, 0.5f, 1.0f, 1.0f };
constexpr float kLog2e = 1.44269504088896341f;
// ln 2 in two parts; the first has so few bits that n times it is exact.
constexpr float kLn2High = 0.693359375f, kLn2Low = -2.12194440e-4f;

template <size_t n>
inline Float4 horner (const float (&coefficients)[n], Float4 x) noexcept
{
    Float4 sum = Float4::broadcast (coefficients[0]);
    for (size_t i = 1; i < n; ++i)
        sum = sum * x + Float4::broadcast (coefficients[i]);
    return sum;
}
} // namespace fastmath

// tanh of four values at once, within kFastTanhMaxError of the true value. tanh (+-0) is +-0,
// tanh (+-inf) is +-1 and NaN gives NaN, as std::tanh does. Any thread; allocates nothing.
inline Float4 fastTanh (Float4 x) noexcept
{
    using namespace fastmath;
    const Float4 magnitude = x.magnitude();

    const Float4 square = magnitude * magnitude;
    const Float4 small = magnitude + magnitude * square * horner (kTanhOdd, square);

    // With the saturation first a NaN passes the min and stays NaN.
    const Float4 y = Float4::min (Float4::broadcast (kTanhSaturation), magnitude) * Float4::broadcast (2.0f);
    const Float4 n = (y * Float4::broadcast (kLog2e)).roundToIntegral();
    const Float4 r = (y - n * Float4::broadcast (kLn2High)) - n * Float4::broadcast (kLn2Low);
    const Float4 e = horner (kExp, r).timesPowerOfTwo (n);
    const Float4 one = Float4::broadcast (1.0f);
    const Float4 large = one - Float4::broadcast (2.0f) / (e + one);

    const Float4 isSmall = Float4::lessThan (magnitude, Float4::broadcast (kTanhPolynomialLimit));
    return Float4::bitOr (Float4::select (isSmall, small, large), x.signBits());
}

inline float fastTanh (float x) noexcept
{
    return fastTanh (Float4::broadcast (x)).lane0();
}

} // namespace cv::vokra
