#pragma once
// The animatable properties of layers, named by key path as the animations name them
// ("position.y", "transform.scale", ...), and the set of values a layer presents.

#include <string_view>

#include "platform/render/AnimationValue.h"

namespace tevra {

enum class KeyPath {
    Unknown,
    Position,
    PositionX,
    PositionY,
    Bounds,
    Opacity,
    Hidden,  // 1 hidden, 0 shown (discrete)
    BackgroundColor,
    Transform,
    TransformScale,
    TransformScaleX,
    TransformScaleY,
    TransformRotationZ,
    TransformTranslationX,
    TransformTranslationY,
    Contents,
    Path,
    StrokeStart,
    StrokeEnd,
    EmitterPosition,
};

KeyPath keyPathFromName(std::string_view name);
std::string_view keyPathName(KeyPath key);

// The animatable values of one layer, either its model or what it presents at a media time.
// Fields that a layer kind lacks (path on a plain layer) are simply not drawn.
struct LayerValues {
    Point position;
    Rect bounds;
    double opacity = 1;
    bool hidden = false;
    Color backgroundColor = Color::clear();
    AffineTransform transform;
    Image contents;
    tevra::Path path;
    double strokeStart = 0;
    double strokeEnd = 1;
    Point emitterPosition;

    AnimationValue get(KeyPath key) const;
    // Ignores a value of the wrong type.
    void set(KeyPath key, const AnimationValue& value);
};

}  // namespace tevra
