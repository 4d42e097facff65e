#pragma once
// Classifies a window's recent motion from its origin samples: still, sliding (a glide), dragging
// (fast) or shaking (several reversals within a short window). A pure value type; the tracker feeds
// it one second of samples per window after every snapshot.

#include <ostream>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

struct MotionSample {
    double time = 0;  // uptime seconds
    Point origin;     // window frame origin, global points
    friend bool operator==(const MotionSample&, const MotionSample&) = default;
};

enum class MotionKind { still, sliding, dragging, shaking };

const char* toString(MotionKind kind);
inline std::ostream& operator<<(std::ostream& os, MotionKind k) { return os << toString(k); }

struct MotionClassifier {
    double stillSpeed = 5;         // points per second
    double slideSpeed = 350;       // points per second
    int shakeReversals = 3;
    double reversalDistance = 20;  // points
    double shakeWindow = 0.8;      // seconds

    MotionKind classify(const std::vector<MotionSample>& samples) const;
    // Points per second between the last two samples; zero with fewer than two.
    Point velocity(const std::vector<MotionSample>& samples) const;
    int reversals(const std::vector<MotionSample>& samples) const;
    int countReversals(const std::vector<double>& values) const;
};

}  // namespace tevra
