#pragma once

#include <cmath>

namespace cv::vokra
{

// Hosts may send NaN or infinity for any parameter; every stage reads its values through this
// so that a bad value falls back to a sane one instead of turning into a read position or a
// filter coefficient. Any thread; allocates nothing.
template <typename Value> inline Value finiteOr (Value value, Value fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

} // namespace cv::vokra
