/*
 * Translates between key path names and enum values, and reads or writes one property of a
 * LayerValues by its key. get() and set() share the AnimationValue variant: get() wraps the field,
 * set() unwraps it and does nothing when the type does not fit. The scale and rotation keys have
 * no field of their own; they are taken out of the transform and put back into it through
 * TransformParts.
 */
#include "platform/render/KeyPath.h"

#include <array>
#include <cmath>
#include <utility>

namespace tevra {

namespace {
// Both lookups search this table from the front, so its order does not matter for correctness.
// Unknown has no entry: its name comes out as "?".
constexpr std::array<std::pair<KeyPath, std::string_view>, 19> kNames{{
    {KeyPath::Position, "position"},
    {KeyPath::PositionX, "position.x"},
    {KeyPath::PositionY, "position.y"},
    {KeyPath::Bounds, "bounds"},
    {KeyPath::Opacity, "opacity"},
    {KeyPath::Hidden, "hidden"},
    {KeyPath::BackgroundColor, "backgroundColor"},
    {KeyPath::Transform, "transform"},
    {KeyPath::TransformScale, "transform.scale"},
    {KeyPath::TransformScaleX, "transform.scale.x"},
    {KeyPath::TransformScaleY, "transform.scale.y"},
    {KeyPath::TransformRotationZ, "transform.rotation.z"},
    {KeyPath::TransformTranslationX, "transform.translation.x"},
    {KeyPath::TransformTranslationY, "transform.translation.y"},
    {KeyPath::Contents, "contents"},
    {KeyPath::Path, "path"},
    {KeyPath::StrokeStart, "strokeStart"},
    {KeyPath::StrokeEnd, "strokeEnd"},
    {KeyPath::EmitterPosition, "emitterPosition"},
}};

template <class T>
const T* as(const AnimationValue& v) {
    return std::get_if<T>(&v);
}
}  // namespace

KeyPath keyPathFromName(std::string_view name) {
    // A second spelling of the same key; keyPathName() gives back the longer one.
    if (name == "transform.rotation") return KeyPath::TransformRotationZ;
    for (const auto& [key, n] : kNames)
        if (n == name) return key;
    return KeyPath::Unknown;
}

std::string_view keyPathName(KeyPath key) {
    for (const auto& [k, n] : kNames)
        if (k == key) return n;
    return "?";
}

AnimationValue LayerValues::get(KeyPath key) const {
    switch (key) {
    case KeyPath::Unknown: return {};
    case KeyPath::Position: return position;
    case KeyPath::PositionX: return position.x;
    case KeyPath::PositionY: return position.y;
    case KeyPath::Bounds: return bounds;
    case KeyPath::Opacity: return opacity;
    case KeyPath::Hidden: return hidden ? 1.0 : 0.0;
    case KeyPath::BackgroundColor: return backgroundColor;
    case KeyPath::Transform: return transform;
    // Reads the horizontal factor only and drops its sign, so a layer mirrored with sx = -2
    // reports 2.
    case KeyPath::TransformScale: return std::abs(TransformParts::of(transform).sx);
    case KeyPath::TransformScaleX: return TransformParts::of(transform).sx;
    case KeyPath::TransformScaleY: return TransformParts::of(transform).sy;
    case KeyPath::TransformRotationZ: return TransformParts::of(transform).rotation;
    case KeyPath::TransformTranslationX: return transform.tx;
    case KeyPath::TransformTranslationY: return transform.ty;
    case KeyPath::Contents: return contents;
    case KeyPath::Path: return path;
    case KeyPath::StrokeStart: return strokeStart;
    case KeyPath::StrokeEnd: return strokeEnd;
    case KeyPath::EmitterPosition: return emitterPosition;
    }
    return {};
}

void LayerValues::set(KeyPath key, const AnimationValue& v) {
    const double* d = as<double>(v);
    // Takes the transform apart, changes one part and composes it again, so that setting the
    // rotation, say, starts from the scale already there.
    auto part = [&](auto change) {
        if (!d) return;
        TransformParts p = TransformParts::of(transform);
        change(p, *d);
        transform = p.compose();
    };
    switch (key) {
    case KeyPath::Unknown: break;
    case KeyPath::Position: if (auto* p = as<Point>(v)) position = *p; break;
    case KeyPath::PositionX: if (d) position.x = *d; break;
    case KeyPath::PositionY: if (d) position.y = *d; break;
    case KeyPath::Bounds: if (auto* r = as<Rect>(v)) bounds = *r; break;
    case KeyPath::Opacity: if (d) opacity = *d; break;
    // Halfway values are cut at 0.5: 0.49 shows the layer, 0.5 hides it.
    case KeyPath::Hidden: if (d) hidden = *d >= 0.5; break;
    case KeyPath::BackgroundColor: if (auto* c = as<Color>(v)) backgroundColor = *c; break;
    case KeyPath::Transform: if (auto* t = as<AffineTransform>(v)) transform = *t; break;
    // The sign of each axis is kept, so a mirrored layer stays mirrored, but the sizes become
    // equal: 1.5 set on sx = -2, sy = 3 gives -1.5 and 1.5.
    case KeyPath::TransformScale: part([](TransformParts& p, double s) { p.sx = p.sx < 0 ? -s : s; p.sy = p.sy < 0 ? -s : s; }); break;
    case KeyPath::TransformScaleX: part([](TransformParts& p, double s) { p.sx = s; }); break;
    case KeyPath::TransformScaleY: part([](TransformParts& p, double s) { p.sy = s; }); break;
    case KeyPath::TransformRotationZ: part([](TransformParts& p, double r) { p.rotation = r; }); break;
    case KeyPath::TransformTranslationX: if (d) transform.tx = *d; break;
    case KeyPath::TransformTranslationY: if (d) transform.ty = *d; break;
    // An empty value clears the image, whereas the other keys ignore it; a value of another type
    // leaves the image as it is.
    case KeyPath::Contents: if (auto* i = as<Image>(v)) contents = *i; else if (!hasValue(v)) contents = {}; break;
    case KeyPath::Path: if (auto* p = as<tevra::Path>(v)) path = *p; break;
    case KeyPath::StrokeStart: if (d) strokeStart = *d; break;
    case KeyPath::StrokeEnd: if (d) strokeEnd = *d; break;
    case KeyPath::EmitterPosition: if (auto* p = as<Point>(v)) emitterPosition = *p; break;
    }
}

}  // namespace tevra
