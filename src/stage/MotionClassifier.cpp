/*
 * Turns a window's origin samples, oldest first, into one motion kind. Reversals along x and y are
 * counted over the recent samples and decide shaking first; otherwise the speed between the last
 * two samples picks among the other kinds. Nothing is kept between calls.
 */
#include "stage/MotionClassifier.h"

#include <algorithm>
#include <cmath>

namespace tevra {

const char* toString(MotionKind kind) {
    switch (kind) {
    case MotionKind::still: return "still";
    case MotionKind::sliding: return "sliding";
    case MotionKind::dragging: return "dragging";
    case MotionKind::shaking: return "shaking";
    }
    return "?";
}

Point MotionClassifier::velocity(const std::vector<MotionSample>& samples) const {
    if (samples.size() < 2) return {};
    const auto& a = samples[samples.size() - 2];
    const auto& b = samples.back();
    // The floor keeps samples with equal times from dividing by zero.
    const double dt = std::max(b.time - a.time, 0.001);
    return {(b.origin.x - a.origin.x) / dt, (b.origin.y - a.origin.y) / dt};
}

int MotionClassifier::countReversals(const std::vector<double>& values) const {
    if (values.size() < 2) return 0;
    enum class Dir { none, up, down };
    double anchor = values.front();
    Dir dir = Dir::none;
    int count = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        // The anchor stays until a full reversalDistance is covered, so jitter is ignored but slow
        // travel adds up: 0, 30, 15, 5, 40 at 20 skips the 15 and counts two reversals.
        if (std::abs(v - anchor) < reversalDistance) continue;
        const Dir next = v - anchor > 0 ? Dir::up : Dir::down;
        if (dir != Dir::none && dir != next) ++count;
        dir = next;
        anchor = v;
    }
    return count;
}

int MotionClassifier::reversals(const std::vector<MotionSample>& samples) const {
    std::vector<double> xs, ys;
    xs.reserve(samples.size());
    ys.reserve(samples.size());
    for (const auto& s : samples) {
        xs.push_back(s.origin.x);
        ys.push_back(s.origin.y);
    }
    // The larger count, not the sum: a diagonal shake turns on both axes at once.
    return std::max(countReversals(xs), countReversals(ys));
}

MotionKind MotionClassifier::classify(const std::vector<MotionSample>& samples) const {
    if (samples.size() < 2) return MotionKind::still;
    const double newest = samples.back().time;
    std::vector<MotionSample> recent;
    for (const auto& s : samples)
        if (newest - s.time <= shakeWindow) recent.push_back(s);
    // Tested before speed, since a shaken window can be almost at rest as it turns.
    if (reversals(recent) >= shakeReversals) return MotionKind::shaking;
    const double speed = velocity(samples).length();
    if (speed < stillSpeed) return MotionKind::still;
    if (speed <= slideSpeed) return MotionKind::sliding;
    return MotionKind::dragging;
}

}  // namespace tevra
