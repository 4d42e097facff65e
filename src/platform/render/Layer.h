#pragma once
// A retained layer tree, y up, in points. Each layer has bounds (its own coordinate space),
// a position in its superlayer's space where its anchor point sits (anchorPoint is a fraction of
// the bounds: (0, 0) bottom left, (0.5, 0.5) centre, (1, 1) top right), and a 2-D transform
// applied about the anchor. Its frame is derived from those.
//
// Every setter returns when nothing changes; otherwise it takes effect at once (there are no
// implicit animations) and marks the tree as changed for the next commit and frame. Values that
// are not finite are refused (logged once), as they would reach the pixel maths. Visible motion
// comes only from explicit animations added under a key (Animation.h).
//
// Layers are shared objects: a superlayer owns its sublayers; a sublayer knows its superlayer
// without owning it. Main thread only: a change from another thread aborts.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AffineTransform.h"
#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Path.h"
#include "platform/render/Animation.h"
#include "platform/render/KeyPath.h"

namespace tevra {

class BitmapContext;

// Where the contents image sits in the bounds. Top means the maximum y (y up).
enum class ContentsGravity {
    Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
    Resize, ResizeAspect, ResizeAspectFill,
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

    // --- geometry (points) ---
    const Rect& bounds() const { return m_model.bounds; }
    void setBounds(const Rect& r);
    const Point& position() const { return m_model.position; }
    void setPosition(Point p);
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point p);
    // The bounds as they lie in the superlayer (bounding box when transformed).
    Rect frame() const;
    // Sets bounds size and position so that the untransformed layer covers `r`.
    void setFrame(const Rect& r);
    const AffineTransform& transform() const { return m_model.transform; }
    void setTransform(const AffineTransform& t);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);

    // --- appearance ---
    double opacity() const { return m_model.opacity; }
    void setOpacity(double o);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool hidden);
    Color backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(Color c);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool on);
    const Image& contents() const { return m_model.contents; }
    void setContents(Image image);
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity g);
    // Pixels per point of the contents image and of rasterised drawing (at least the target's).
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double s);
    // Only the mask's alpha shows this layer (and its sublayers); the mask lies in this layer's
    // coordinate space and belongs to no superlayer.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask);

    Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(Color c);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double r);
    Point shadowOffset() const { return m_shadowOffset; }  // y up: (0, -3) falls below
    void setShadowOffset(Point p);
    // Without a shadow path, the shadow is cast by the layer's own drawing (not its sublayers).
    const std::optional<Path>& shadowPath() const { return m_shadowPath; }
    Rect shadowPathBounds() const { return m_shadowPathBox; }  // null without a shadow path
    void setShadowPath(std::optional<Path> path);

    const std::string& name() const { return m_name; }
    void setName(std::string name);

    // --- tree ---
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }
    // Each of these first takes the layer out of its current superlayer (a move).
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    // Below/above a sibling; added on top when the sibling is not a sublayer of this layer.
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    void removeAllSublayers();
    // The top of the tree (this layer when it has no superlayer).
    const Layer* rootLayer() const;

    // Maps a point or rectangle of this layer's space into `other`'s space (both in one tree).
    // nullptr means the space the root layer sits in (the panel).
    Point convertPoint(Point p, const Layer* other) const;
    Rect convertRect(const Rect& r, const Layer* other) const;
    // This layer's space to its superlayer's, for given values (model or presented).
    AffineTransform transformToSuperlayer(const LayerValues& v) const;

    // --- animations ---
    // Adds a copy under `key`, replacing any animation with that key (an empty key never
    // replaces). A beginTime of 0 becomes `mediaTime`, by default the current transaction's
    // (Transaction::mediaTime); a basic animation without `from` starts at the value presented then.
    void addAnimation(const Animation& animation, const std::string& key);
    void addAnimation(const Animation& animation, const std::string& key, double mediaTime);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const Animation* animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty(); }
    // Whether an animation (or a group's member) changes the property at `key`.
    bool animates(KeyPath key) const;

    // --- presentation ---
    const LayerValues& model() const { return m_model; }
    // The values shown at a media time: the model with the animations applied in the order added.
    LayerValues presentation(double mediaTime) const;
    // Same, without a copy when no animation runs: returns the model or fills `scratch`.
    const LayerValues& presentation(double mediaTime, LayerValues& scratch) const;
    AnimationValue presentedValue(std::string_view keyPath, double mediaTime) const;
    // Media time until which this layer's animations (and live content) keep changing it:
    // -infinity when nothing runs, +infinity for endless ones.
    double animatingUntil(double mediaTime) const;
    // Drops animations that ended (and are removed on completion) at `mediaTime`.
    void removeFinishedAnimations(double mediaTime);

    // --- change tracking ---
    // Grows whenever anything in this layer's subtree (or its mask) changes.
    uint64_t treeVersion() const { return m_treeVersion; }
    // Grows when what the layer itself draws changes (not its placement): for caches.
    uint64_t contentVersion() const { return m_contentVersion; }
    // Grows when anything about the layer itself changes, its place among its siblings included,
    // but not its sublayers: a compositor redraws where it was and where it is.
    uint64_t ownVersion() const { return m_ownVersion; }
    // Parts of the layer's own drawing (layer points) redrawn since the compositor last took them,
    // when only parts were (a surface's repainted flakes); the compositor redraws just there.
    virtual std::span<const Rect> repaintedRects() const { return {}; }
    virtual void clearRepaintedRects() {}
    uint64_t identifier() const { return m_id; }

    // A readable dump of the subtree, one layer a line, indented; for tests and debugging.
    std::string debugDescription() const;

    // --- drawing hooks for layer kinds (shape, gradient, surface, emitter) ---
    virtual std::string_view typeName() const { return "Layer"; }
    // Draws the layer's own content (besides background and contents image) in layer points.
    virtual void drawContent(BitmapContext&, const LayerValues&, double /*mediaTime*/) const {}
    virtual bool drawsContent() const { return false; }
    // Where drawContent paints, in layer points (a shape's stroke may pass its bounds).
    virtual Rect contentBounds(const LayerValues& v) const { return v.bounds; }
    // Whether two presented value sets draw the same content (for the raster cache).
    virtual bool sameContent(const LayerValues&, const LayerValues&) const { return true; }
    // Live content changes at every frame (particles): drawn each frame, never cached.
    virtual bool isLive() const { return false; }
    // Media time until which live content keeps changing by itself (particles still alive).
    virtual double liveUntil(double /*mediaTime*/) const {
        return isLive() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    // Called by the compositor once per frame, before the frame's damage is worked out, on live
    // layers that show: work out the content at `mediaTime` (particles), so that contentBounds()
    // and drawContent() of that frame agree.
    virtual void prepareFrame(double /*mediaTime*/) {}
    // A picture ready to show instead of rasterised content (surface pixels); null otherwise.
    virtual bool hasLiveImage() const { return false; }
    virtual Image liveImage() const { return {}; }

protected:
    // Pixels: parts of the own drawing were redrawn and listed in repaintedRects(). Sublayers:
    // one came or went; the layer itself looks the same.
    enum class Change { Placement, Content, Pixels, Sublayers };
    void changed(Change change);
    LayerValues& modelValues() { return m_model; }
    virtual void describe(std::string& out) const;  // extra properties for debugDescription

private:
    void detachChild(Layer* child);
    void insertAt(std::shared_ptr<Layer> layer, size_t index);
    bool isAncestorOrSelf(const Layer* layer) const;
    AffineTransform transformToRootParent() const;
    void describeTree(std::string& out, int depth) const;

    LayerValues m_model;
    Point m_anchorPoint{0.5, 0.5};
    double m_zPosition = 0;
    double m_cornerRadius = 0;
    bool m_masksToBounds = false;
    ContentsGravity m_contentsGravity = ContentsGravity::Resize;
    double m_contentsScale = 1;
    std::shared_ptr<Layer> m_mask;
    Color m_shadowColor = Color::black();
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    Point m_shadowOffset{0, -3};
    std::optional<Path> m_shadowPath;
    Rect m_shadowPathBox = Rect::null();
    std::string m_name;

    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;  // not owned: the superlayer owns this layer
    Layer* m_maskOwner = nullptr;   // not owned: the layer this one masks, which owns it

    struct KeyedAnimation {
        std::string key;
        std::unique_ptr<Animation> animation;
    };
    std::vector<KeyedAnimation> m_animations;

    uint64_t m_treeVersion = 1;
    uint64_t m_contentVersion = 1;
    uint64_t m_ownVersion = 1;
    uint64_t m_id;
};

}  // namespace tevra
