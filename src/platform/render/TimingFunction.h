#pragma once
// Maps the linear progress of an animation (0...1) to eased progress: a cubic Bézier from (0, 0)
// to (1, 1) with two control points, like the media timing functions the animations are written for.

#include <string>

namespace tevra {

class TimingFunction {
public:
    // Linear by default.
    constexpr TimingFunction() = default;
    constexpr TimingFunction(double x1, double y1, double x2, double y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

    static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
    static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The system default ease (used by animations whose timing was not set explicitly).
    static constexpr TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }

    // Eased progress for x in 0...1 (clamped outside).
    double evaluate(double x) const;
    bool isLinear() const { return m_x1 == m_y1 && m_x2 == m_y2; }

    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 1, m_y2 = 1;
};

}  // namespace tevra
