/*
 * Keeps a tree of layers with their model values, masks and animations, and computes what a layer
 * presents at a media time. A setter that affects drawing stores the value only if it differs and
 * then calls changed(), which raises version counters up to the root and notifies the Transaction.
 * A layer owns its sublayers and mask through shared pointers, while the links back up are raw and
 * must be cleared whenever a tie is broken. Animations leave the model alone: presentation()
 * applies them to a copy, in the order of the list.
 */
#include "platform/render/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {
// Ids start at 1, and the atomic increment keeps them distinct even for layers constructed on
// different threads.
std::atomic<uint64_t> g_nextLayerId{1};

// The result tells the setters whether to call changed(), so setting an equal value raises no
// version and notes no change.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Rect& r) { return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height); }
bool finite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.tx) &&
           std::isfinite(t.ty);
}
// NaN or infinity would reach int(ceil(...)) when rasterising: refuse them where they come in.
template <class T>
bool acceptable(const T& value, const char* what) {
    if (finite(value)) return true;
    // The key contains the property, so a bad position does not silence the message about a bad
    // transform.
    logOnce(std::string("layer.nonfinite.") + what, LogLevel::Error, "render",
            std::string("a layer's ") + what + " that is not finite was ignored");
    return false;
}

std::string fmt(double v) {
    std::ostringstream s;
    // Rounds to three decimals, then the stream's default of six significant digits applies:
    // 0.12345 prints as 0.123, 1234.5678 as 1234.57.
    s << std::round(v * 1000) / 1000;
    return s.str();
}
std::string fmt(Point p) { return "(" + fmt(p.x) + ", " + fmt(p.y) + ")"; }
std::string fmt(const Rect& r) {
    if (r.isNull()) return "null";
    return "(" + fmt(r.origin.x) + ", " + fmt(r.origin.y) + ", " + fmt(r.size.width) + ", " + fmt(r.size.height) + ")";
}
std::string fmt(Color c) { return "rgba(" + fmt(c.r) + ", " + fmt(c.g) + ", " + fmt(c.b) + ", " + fmt(c.a) + ")"; }
}  // namespace

Layer::Layer() : m_id(g_nextLayerId++) {}

Layer::~Layer() {
    // Sublayers and the mask can outlive this layer through other shared pointers; their raw links
    // up would then dangle.
    for (auto& child : m_sublayers) child->m_superlayer = nullptr;
    if (m_mask) m_mask->m_maskOwner = nullptr;
}

void Layer::changed(Change change) {
    requireMainThread("a layer");
    // Content raises the content version and the own version, Placement only the own version, and
    // Sublayers neither of them. The tree version below grows whatever the change.
    if (change == Change::Content) ++m_contentVersion;
    if (change == Change::Placement || change == Change::Content) ++m_ownVersion;
    // Climbs through superlayers and, at the top of a mask's tree, on to the layer it masks, so a
    // change inside a mask also reaches the root of the masked tree.
    for (Layer* l = this; l;) {
        ++l->m_treeVersion;
        l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner;
    }
    Transaction::noteChange();
}

void Layer::setBounds(const Rect& r) {
    if (!acceptable(r, "bounds") || !assign(m_model.bounds, r)) return;
    changed(Change::Content);  // the size changes what background, contents and gradients draw
}
void Layer::setPosition(Point p) {
    if (acceptable(p, "position") && assign(m_model.position, p)) changed(Change::Placement);
}
void Layer::setAnchorPoint(Point p) {
    if (acceptable(p, "anchor point") && assign(m_anchorPoint, p)) changed(Change::Placement);
}
void Layer::setTransform(const AffineTransform& t) {
    if (acceptable(t, "transform") && assign(m_model.transform, t)) changed(Change::Placement);
}
void Layer::setZPosition(double z) {
    if (acceptable(z, "z position") && assign(m_zPosition, z)) changed(Change::Placement);
}
void Layer::setOpacity(double o) {
    // A value that is not finite becomes 1 instead of being refused, since clamp would let NaN
    // through; 1.5 is stored as 1.
    if (assign(m_model.opacity, std::clamp(std::isfinite(o) ? o : 1.0, 0.0, 1.0))) changed(Change::Placement);
}
void Layer::setHidden(bool hidden) {
    if (assign(m_model.hidden, hidden)) changed(Change::Placement);
}
void Layer::setBackgroundColor(Color c) {
    if (assign(m_model.backgroundColor, c)) changed(Change::Content);
}
void Layer::setCornerRadius(double r) {
    if (acceptable(r, "corner radius") && assign(m_cornerRadius, std::max(0.0, r))) changed(Change::Content);
}
void Layer::setMasksToBounds(bool on) {
    if (assign(m_masksToBounds, on)) changed(Change::Placement);
}
void Layer::setContents(Image image) {
    if (assign(m_model.contents, image)) changed(Change::Content);
}
void Layer::setContentsGravity(ContentsGravity g) {
    if (assign(m_contentsGravity, g)) changed(Change::Content);
}
void Layer::setContentsScale(double s) {
    // Zero, negative and non-finite scales are dropped without a message, and the old scale stays.
    if (!std::isfinite(s) || s <= 0) return;
    if (assign(m_contentsScale, s)) changed(Change::Content);
}
void Layer::setMask(std::shared_ptr<Layer> mask) {
    if (mask == m_mask) return;
    // A layer has one link up, either to a superlayer or to a mask owner. With both set, the walks
    // to the root would follow the superlayer and miss the owner.
    if (mask && (mask.get() == this || mask->m_superlayer || mask->m_maskOwner)) {
        logOnce("layer.mask.owned", LogLevel::Error, "render", "a mask layer cannot be in a tree or mask another layer");
        return;
    }
    if (m_mask) m_mask->m_maskOwner = nullptr;
    m_mask = std::move(mask);
    if (m_mask) m_mask->m_maskOwner = this;
    changed(Change::Placement);
}
void Layer::setShadowColor(Color c) {
    if (assign(m_shadowColor, c)) changed(Change::Content);
}
void Layer::setShadowOpacity(double o) {
    if (acceptable(o, "shadow opacity") && assign(m_shadowOpacity, std::clamp(o, 0.0, 1.0)))
        changed(Change::Content);
}
void Layer::setShadowRadius(double r) {
    if (acceptable(r, "shadow radius") && assign(m_shadowRadius, std::max(0.0, r))) changed(Change::Content);
}
void Layer::setShadowOffset(Point p) {
    if (acceptable(p, "shadow offset") && assign(m_shadowOffset, p)) changed(Change::Content);
}
void Layer::setShadowPath(std::optional<Path> path) {
    if (!assign(m_shadowPath, path)) return;
    // The box is kept up to date here with the path. No path and an empty path both give the null
    // rect, though an empty path still counts as set.
    m_shadowPathBox = m_shadowPath && !m_shadowPath->isEmpty() ? m_shadowPath->boundingBox() : Rect::null();
    changed(Change::Content);
}
// The name is not drawn, so no change is reported.
void Layer::setName(std::string name) { m_name = std::move(name); }

Rect Layer::frame() const { return transformToSuperlayer(m_model).applyToRect(m_model.bounds); }

void Layer::setFrame(const Rect& r) {
    if (!acceptable(r, "frame")) return;
    // A rect with negative sizes is normalised first, so the bounds get a positive size. The
    // bounds origin stays as it was.
    const Rect f = r.standardized();
    setBounds({m_model.bounds.origin, f.size});
    // The position is where the anchor point falls in the frame: (10, 20, 100, 50) with the anchor
    // (0.5, 0.5) gives (60, 45). The layer's transform takes no part in this. A frame that only
    // moves leaves the bounds equal, so just a placement change is reported.
    setPosition({f.minX() + m_anchorPoint.x * f.width(), f.minY() + m_anchorPoint.y * f.height()});
}

// Moves the anchor point to the origin, applies the layer's transform around it and then moves it
// to the position. With bounds (0, 0, 100, 50), anchor (0.5, 0.5), position (200, 100) and no
// transform, the corner (0, 0) lands at (150, 75).
AffineTransform Layer::transformToSuperlayer(const LayerValues& v) const {
    const Rect& b = v.bounds;
    const double ax = b.origin.x + m_anchorPoint.x * b.size.width;
    const double ay = b.origin.y + m_anchorPoint.y * b.size.height;
    return AffineTransform::translation(-ax, -ay).concat(v.transform).concat(
        AffineTransform::translation(v.position.x, v.position.y));
}

// --- tree ---

bool Layer::isAncestorOrSelf(const Layer* layer) const {
    // Answers whether `layer` is this layer or lies above it. Mask owners count as above, so a
    // layer inside a mask cannot take in the layer being masked.
    for (const Layer* l = this; l; l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner)
        if (l == layer) return true;
    return false;
}

void Layer::detachChild(Layer* child) {
    auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == child; });
    if (it == m_sublayers.end()) return;
    (*it)->m_superlayer = nullptr;
    // The erase may drop the last reference to the child, so its link had to be cleared before and
    // `child` must not be used after it.
    m_sublayers.erase(it);
    changed(Change::Sublayers);
}

void Layer::insertAt(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer) return;
    if (isAncestorOrSelf(layer.get()) || layer->m_maskOwner) {
        logOnce("layer.insert.cycle", LogLevel::Error, "render",
                "a layer cannot become a sublayer of itself, of its own sublayer or of the layer it masks");
        return;
    }
    // Detaching comes before the index is clamped, so for a layer already here the index counts
    // the list without it: A inserted at 1 into [A, B, C] gives [B, A, C].
    if (layer->m_superlayer) layer->m_superlayer->detachChild(layer.get());
    layer->m_superlayer = this;
    index = std::min(index, m_sublayers.size());
    // The shared pointer is empty once moved into the list, but the child's version is still to be
    // raised.
    Layer* child = layer.get();
    m_sublayers.insert(m_sublayers.begin() + std::ptrdiff_t(index), std::move(layer));
    ++child->m_ownVersion;  // its place in the drawing order changed
    changed(Change::Sublayers);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    // A layer that is already a sublayer leaves the list before it is put back, so the end is then
    // one place earlier.
    const bool mine = layer && layer->m_superlayer == this;
    insertAt(std::move(layer), mine ? m_sublayers.size() - 1 : m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) { insertAt(std::move(layer), index); }

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!layer || layer.get() == sibling) return;
    // Detached before the sibling is looked up, or the index found would be off by one. A put
    // below C in [A, B, C] first leaves [B, C], finds C at 1 and gives [B, A, C]. If the sibling
    // is not here, the layer goes to the end.
    if (layer->m_superlayer == this) detachChild(layer.get());
    auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    insertAt(std::move(layer), size_t(it - m_sublayers.begin()));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!layer || layer.get() == sibling) return;
    if (layer->m_superlayer == this) detachChild(layer.get());
    auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    insertAt(std::move(layer), it == m_sublayers.end() ? m_sublayers.size() : size_t(it - m_sublayers.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    if (!m_superlayer) return;
    auto keep = shared_from_this();  // the superlayer may hold the last reference
    m_superlayer->detachChild(this);
}

void Layer::removeAllSublayers() {
    if (m_sublayers.empty()) return;
    // The links are cleared while the list still holds the sublayers, since some may live on
    // elsewhere.
    for (auto& child : m_sublayers) child->m_superlayer = nullptr;
    m_sublayers.clear();
    changed(Change::Sublayers);
}

const Layer* Layer::rootLayer() const {
    const Layer* l = this;
    while (l->m_superlayer || l->m_maskOwner) l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner;
    return l;
}

// Concatenates the model transforms from this layer up, the root's own included, so the result is
// in the space the root is placed in. Animations are not considered.
AffineTransform Layer::transformToRootParent() const {
    AffineTransform t;
    for (const Layer* l = this; l; l = l->m_superlayer ? l->m_superlayer : l->m_maskOwner)
        t = t.concat(l->transformToSuperlayer(l->m_model));
    return t;
}

// Goes up to the space around the root and down again into `other`; with no `other` the point
// stays in that outer space. Both layers must share a root for the result to mean anything.
Point Layer::convertPoint(Point p, const Layer* other) const {
    const Point up = transformToRootParent().apply(p);
    return other ? other->transformToRootParent().inverted().apply(up) : up;
}

Rect Layer::convertRect(const Rect& r, const Layer* other) const {
    AffineTransform t = transformToRootParent();
    // The two ways are joined into one transform, so the rect is mapped once and not through an
    // intermediate rect.
    if (other) t = t.concat(other->transformToRootParent().inverted());
    return t.applyToRect(r);
}

// --- animations ---

void Layer::addAnimation(const Animation& animation, const std::string& key) {
    addAnimation(animation, key, Transaction::mediaTime());
}

// Works on a clone, so the caller's animation keeps its own begin time and start values. A begin
// time of 0 means unset and becomes `now`.
void Layer::addAnimation(const Animation& animation, const std::string& key, double now) {
    requireMainThread("a layer");
    std::unique_ptr<Animation> copy = animation.clone();
    if (copy->beginTime == 0) copy->beginTime = now;
    // Fill in missing start values with what shows now (the replaced animation still counts).
    auto resolve = [&](Animation& a, auto& self) -> void {
        if (auto* basic = dynamic_cast<BasicAnimation*>(&a)) {
            // Sampled before the old animation under this key is erased below: if opacity is
            // passing 0.4 when it is replaced, the new animation starts at 0.4 without a jump.
            if (!hasValue(basic->from)) basic->from = presentation(now).get(basic->key());
        } else if (auto* group = dynamic_cast<AnimationGroup*>(&a)) {
            for (auto& child : group->animations) self(*child, self);
        }
        if (auto* prop = dynamic_cast<PropertyAnimation*>(&a); prop && prop->key() == KeyPath::Unknown)
            logOnce("layer.keypath." + prop->keyPath(), LogLevel::Error, "render",
                    "animation of an unknown key path ignored: " + prop->keyPath());
    };
    resolve(*copy, resolve);
    // Animations without a key do not replace each other. A replaced one loses its place, and the
    // new one is applied last.
    if (!key.empty()) {
        std::erase_if(m_animations, [&](const KeyedAnimation& k) { return k.key == key; });
    }
    Transaction::noteAnimation(copy->beginTime + copy->activeDuration());
    m_animations.push_back({key, std::move(copy)});
    changed(Change::Placement);
}

void Layer::removeAnimation(const std::string& key) {
    // An empty key removes the animations that were added without one.
    if (std::erase_if(m_animations, [&](const KeyedAnimation& k) { return k.key == key; }) > 0)
        changed(Change::Placement);
}

void Layer::removeAllAnimations() {
    if (m_animations.empty()) return;
    m_animations.clear();
    changed(Change::Placement);
}

const Animation* Layer::animation(const std::string& key) const {
    for (const auto& k : m_animations)
        if (k.key == key) return k.animation.get();
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& k : m_animations)
        if (!k.key.empty()) keys.push_back(k.key);
    return keys;
}

bool Layer::animates(KeyPath key) const {
    auto touches = [key](const Animation& a, auto& self) -> bool {
        // Keys are compared exactly, so an animation of "position.x" does not count for Position.
        // Groups are searched to any depth, and finished animations count until they are removed.
        if (auto* prop = dynamic_cast<const PropertyAnimation*>(&a)) return prop->key() == key;
        if (auto* group = dynamic_cast<const AnimationGroup*>(&a))
            return std::any_of(group->animations.begin(), group->animations.end(),
                               [&](const auto& child) { return self(*child, self); });
        return false;
    };
    return std::any_of(m_animations.begin(), m_animations.end(),
                       [&](const KeyedAnimation& k) { return touches(*k.animation, touches); });
}

LayerValues Layer::presentation(double mediaTime) const {
    LayerValues v = m_model;
    for (const auto& k : m_animations) k.animation->apply(v, mediaTime);
    return v;
}

// Avoids the copy when nothing is animated by returning the model itself. The reference therefore
// follows later changes of the model, or otherwise lasts until `scratch` is changed or goes away.
const LayerValues& Layer::presentation(double mediaTime, LayerValues& scratch) const {
    if (m_animations.empty()) return m_model;
    scratch = m_model;
    for (const auto& k : m_animations) k.animation->apply(scratch, mediaTime);
    return scratch;
}

AnimationValue Layer::presentedValue(std::string_view keyPath, double mediaTime) const {
    return presentation(mediaTime).get(keyPathFromName(keyPath));
}

// The latest end among the animations not yet over, including those still to begin, or what
// liveUntil() gives if that is later. An animation ending exactly at `mediaTime` no longer counts.
double Layer::animatingUntil(double mediaTime) const {
    double until = -std::numeric_limits<double>::infinity();
    for (const auto& k : m_animations) {
        const double end = k.animation->beginTime + k.animation->activeDuration();
        if (end > mediaTime) until = std::max(until, end);
    }
    until = std::max(until, liveUntil(mediaTime));
    return until;
}

void Layer::removeFinishedAnimations(double mediaTime) {
    // Removal counts as a change, since presentation() is computed without these animations from
    // now on.
    if (std::erase_if(m_animations, [&](const KeyedAnimation& k) { return k.animation->isFinished(mediaTime); }) > 0)
        changed(Change::Placement);
}

// --- description ---

void Layer::describe(std::string&) const {}

// Prints one line for the layer from its model values, mostly leaving out those at their defaults,
// then its mask and its sublayers, two spaces deeper per level.
void Layer::describeTree(std::string& out, int depth) const {
    out.append(size_t(depth) * 2, ' ');
    out += typeName();
    if (!m_name.empty()) out += " \"" + m_name + "\"";
    const LayerValues& v = m_model;
    out += " position=" + fmt(v.position) + " bounds=" + fmt(v.bounds);
    if (m_anchorPoint != Point{0.5, 0.5}) out += " anchor=" + fmt(m_anchorPoint);
    if (!v.transform.isIdentity()) {
        const auto& t = v.transform;
        out += " transform=[" + fmt(t.a) + " " + fmt(t.b) + " " + fmt(t.c) + " " + fmt(t.d) + " " + fmt(t.tx) + " " +
               fmt(t.ty) + "]";
    }
    if (m_zPosition != 0) out += " z=" + fmt(m_zPosition);
    if (v.opacity != 1) out += " opacity=" + fmt(v.opacity);
    if (v.hidden) out += " hidden";
    if (v.backgroundColor.a > 0) out += " background=" + fmt(v.backgroundColor);
    if (m_cornerRadius > 0) out += " cornerRadius=" + fmt(m_cornerRadius);
    if (m_masksToBounds) out += " masksToBounds";
    if (!v.contents.isNull())
        out += " contents=" + std::to_string(v.contents.pixelWidth()) + "x" + std::to_string(v.contents.pixelHeight()) +
               "@" + fmt(v.contents.scale());
    if (m_shadowOpacity > 0) out += " shadow=" + fmt(m_shadowOpacity) + (m_shadowPath ? "+path" : "");
    describe(out);
    for (const auto& k : m_animations) {
        out += " anim[" + (k.key.empty() ? std::string("-") : k.key);
        // Only property animations have a key path to print; a group shows just its key, or "-"
        // without one.
        if (auto* p = dynamic_cast<const PropertyAnimation*>(k.animation.get())) out += ":" + p->keyPath();
        out += "]";
    }
    out += "\n";
    if (m_mask) {
        out.append(size_t(depth) * 2 + 2, ' ');
        out += "mask:\n";
        // Two levels deeper, because the "mask:" label takes the level between.
        m_mask->describeTree(out, depth + 2);
    }
    for (const auto& child : m_sublayers) child->describeTree(out, depth + 1);
}

std::string Layer::debugDescription() const {
    std::string out;
    describeTree(out, 0);
    return out;
}

}  // namespace tevra
