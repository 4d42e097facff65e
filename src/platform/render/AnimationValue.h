#pragma once
// The values an animation carries and how they blend. Numbers, points, sizes, rectangles and
// colours interpolate component-wise; transforms through their translation, rotation and scale;
// paths element by element when both have the same shape (otherwise, like images, they switch
// at the midpoint).

#include <variant>

#include "platform/AffineTransform.h"
#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Path.h"

namespace tevra {

using AnimationValue =
    std::variant<std::monostate, double, Point, Size, Rect, Color, AffineTransform, Image, Path>;

inline bool hasValue(const AnimationValue& v) { return !std::holds_alternative<std::monostate>(v); }

// a + (b - a) * t; t outside 0...1 extrapolates where the type allows (springs overshoot).
AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t);

// Catmull-Rom through p1 (t = 0) and p2 (t = 1) with neighbours p0 and p3, for cubic keyframes.
// Types that have no arithmetic fall back to interpolate(p1, p2, t).
AnimationValue interpolateCubic(const AnimationValue& p0, const AnimationValue& p1,
                                const AnimationValue& p2, const AnimationValue& p3, double t);

// A 2-D transform as translation, rotation (radians) and scale; scale is applied first,
// then rotation, then translation. Skew is dropped.
struct TransformParts {
    double tx = 0, ty = 0, rotation = 0, sx = 1, sy = 1;
    static TransformParts of(const AffineTransform& t);
    AffineTransform compose() const;
};

}  // namespace tevra
