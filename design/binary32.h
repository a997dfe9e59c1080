// Storing a result evaluated in double as a binary32 value.
#pragma once

#include <cmath>
#include <limits>

namespace lpda {

struct Binary32 {
    float value = 0;
    /// A finite result beyond the binary32 range: the overflow of a single-precision store.
    bool overflow = false;
};

/// The binary32 value nearest to `value`, ties to even, as IEEE rounding gives it. C++ leaves
/// the conversion of a value beyond the float range undefined, so that case is decided here.
inline Binary32 toBinary32(double value) {
    constexpr float largest = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128: from here on rounding gives infinity.
    constexpr double overflowThreshold = 0x1.ffffffp127;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    if (std::isnan(value)) {
        return {std::signbit(value) ? -nan : nan, false};
    }
    const double magnitude = std::fabs(value);
    if (std::isinf(value) || magnitude <= largest) {
        return {static_cast<float>(value), false};
    }
    const float sign = std::signbit(value) ? -1.0f : 1.0f;
    if (magnitude < overflowThreshold) {
        return {sign * largest, false};
    }
    return {sign * std::numeric_limits<float>::infinity(), true};
}

}  // namespace lpda
