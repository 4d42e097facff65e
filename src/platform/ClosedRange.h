#pragma once
// A closed interval lower...upper, both ends included: the ranges of the season content (speeds,
// sizes, periods), the x ranges of an IntervalSet and the visible x ranges of a landing surface.

namespace tevra {

template <typename T>
struct ClosedRange {
    T lower{};
    T upper{};

    constexpr bool contains(T v) const { return v >= lower && v <= upper; }
    constexpr T length() const { return upper - lower; }
    constexpr T midpoint() const { return (lower + upper) / 2; }
    constexpr T halfWidth() const { return (upper - lower) / 2; }

    friend constexpr bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

}  // namespace tevra
