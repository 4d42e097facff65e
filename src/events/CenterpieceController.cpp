/*
 * Keeps the season's tree standing as a layer in one overlay's ground and turns presses on it into
 * a click or a move. Settings enter through configure(), which leads to rebuild(): it picks the
 * overlay, builds the tree when the standing one does not fit, matches the ornaments to the saved
 * ones and registers the hotspot. Pointer events arrive through the Forwarder; mouseDown() starts
 * a press, mouseDragged() moves the tree and mouseUp() saves its place or calls onOpen. m_foot,
 * the tree's bottom centre in global coordinates, is shared by building, hit testing and dragging,
 * and layers get it minus their overlay's origin.
 */
#include "events/CenterpieceController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "events/CenterpieceArt.h"
#include "events/WallpaperManager.h"
#include "platform/Clock.h"
#include "platform/SystemRandom.h"
#include "platform/render/Animation.h"
#include "platform/render/AnimationValue.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/HotspotController.h"
#include "stage/OverlayWindow.h"
#include "state/Centerpiece.h"
#include "state/Store.h"

namespace tevra {

namespace {

constexpr const char* kGroundOwner = "centerpiece";

// The router holds objects it may outlive; this one forwards to the controller, which unhooks it
// before it goes.
class Forwarder final : public Hotspot {
public:
    explicit Forwarder(CenterpieceController* tree) : m_tree(tree) {}
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override { return m_tree->hotspotOverlay(); }
    bool hitTest(Point local) override { return m_tree->hitTest(local); }
    void mouseDown(Point local, double time) override { m_tree->mouseDown(local, time); }
    void mouseDragged(Point local, double time) override { m_tree->mouseDragged(local, time); }
    void mouseUp(Point local, double time) override { m_tree->mouseUp(local, time); }

private:
    CenterpieceController* m_tree;  // owns this
};

BasicAnimation forever(const char* keyPath, double from, double to, double duration, double begin) {
    BasicAnimation a(keyPath);
    a.from = from;
    a.to = to;
    a.duration = duration;
    a.autoreverses = true;
    a.repeatCount = Animation::infinity;
    a.timingFunction = TimingFunction::easeInEaseOut();
    a.beginTime = begin;
    return a;
}

std::shared_ptr<Layer> picture(const Image& image, ContentsGravity gravity, double scale) {
    auto layer = Layer::make();
    layer->setContents(image);
    layer->setContentsGravity(gravity);
    layer->setContentsScale(scale);
    return layer;
}

Color lightColor(const Centerpiece& spec, int index) {
    if (spec.lightColors.empty()) return Color::rgba(1, 0.85, 0.5, 1);
    // The index comes from a light list kept per tree picture, so it is wrapped to the number of
    // colours this spec has.
    return spec.lightColors[size_t(index) % spec.lightColors.size()];
}

}  // namespace

// The Forwarder gets a raw `this` and is merely stored here; the router first sees it when
// rebuild() has found an overlay for the tree.
CenterpieceController::CenterpieceController(const SceneServices& services, Store& store)
    : random(systemRandom),
      m_services(services),
      m_router(services.hotspots()),
      m_store(store),
      m_hotspot(std::make_shared<Forwarder>(this)) {}

CenterpieceController::~CenterpieceController() {
    if (auto router = m_router.lock()) router->unregisterHotspot(m_hotspot.get());
}

double CenterpieceController::now() const { return Clock::current().media(); }

double CenterpieceController::uniform(double lo, double hi) {
    // The top 53 bits of a 64-bit draw fill a double's precision and give a value from 0 up to but
    // not including 1. A draw of 2^63 gives 0.5, so uniform(1.6, 2.6) returns 2.1.
    const double unit = double(random() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

// --- settings from the manager ---

void CenterpieceController::configure(Config config) {
    if (config == m_config) return;
    // The new settings go in before any step runs, because stop(), rebuild() and the steps below
    // read m_config; the old ones are kept only for comparing.
    Config previous = std::exchange(m_config, std::move(config));
    catalogChanged();
    // Calm decides which animations are attached while layers are built. rebuild() alone would
    // keep a standing tree that still fits, so stop() has to clear it first.
    if (previous.calm != m_config.calm) {
        stop();
        rebuild();
    }
    if (previous.spec != m_config.spec) specChanged(previous.spec);
    if (previous.enabled != m_config.enabled) {
        if (!m_config.enabled) stop();
        rebuild();
    }
}

void CenterpieceController::catalogChanged() {
    std::set<CollectibleID> ids;
    for (const auto& [id, _] : m_config.catalog) ids.insert(id);
    // Only the set of ids is compared: a changed entry under an id already known does not cause a
    // rebuild from here.
    if (ids == m_catalogIds) return;
    m_catalogIds = std::move(ids);
    rebuild();
}

void CenterpieceController::specChanged(const Centerpiece* previous) {
    const Centerpiece* spec = m_config.spec;
    if (!previous && !spec) return;
    // A different spec object with the same picture counts as the same tree and leaves the
    // standing one alone. Any other change, including to no spec at all, clears the tree, and
    // rebuild() then puts up a new one if it can.
    if (previous && spec && previous->image == spec->image) return;
    stop();
    rebuild();
}

// --- building ---

void CenterpieceController::rebuild() {
    const SavedCenterpiece none;
    // Points at the empty record until a saved one is found, so the overlay can be chosen for a
    // season that has nothing saved yet.
    const SavedCenterpiece* saved = &none;
    std::shared_ptr<OverlayWindow> target;
    if (m_config.enabled && m_config.spec) {
        const auto& trees = m_store.state().centerpieces;
        if (auto it = trees.find(m_config.season); it != trees.end()) saved = &it->second;
        target = pickOverlay(saved->screen);
    }
    if (!target) {
        stop();
        return;
    }
    const Centerpiece& tree = *m_config.spec;
    m_store.trimOrnaments(SeasonID(m_config.season), tree.maxEach);
    // The trim may alter the saved state, so the record is looked up afresh instead of using the
    // earlier pointer, and copied for the steps that follow.
    const auto& trees = m_store.state().centerpieces;
    auto it = trees.find(m_config.season);
    const SavedCenterpiece record = it != trees.end() ? it->second : SavedCenterpiece{};

    // This must be the same clamp as in buildTree(), since the result is compared exactly with
    // m_builtScale. A saved 1.8 in a range of 0.5 to 1.5 counts as 1.5 in both places and keeps
    // the tree.
    const double wanted = std::clamp(record.scale.value_or(1.0), tree.sizeRange.lower, tree.sizeRange.upper);
    // A standing tree is kept when overlay and scale still match, so its animations run on. A
    // changed saved position alone therefore does not move it.
    if (!(m_body && overlay.lock() == target && m_builtScale == wanted)) buildTree(tree, target, record);
    syncOrnaments(record.ornaments);
    registerHotspot();
}

// teardown() must come before overlay is reset, because it needs the overlay to give up its
// ground. Dropping the press means that a button released later neither saves a place nor opens
// anything.
void CenterpieceController::stop() {
    teardown();
    overlay.reset();
    press.reset();
    dragging = false;
    m_pressOverlay.reset();
    if (auto router = m_router.lock()) {
        router->unregisterHotspot(m_hotspot.get());  // stops its poll when nothing is left
    }
    m_registered = false;
}

// Removes the layers and releases the ground but leaves `overlay` and the press as they are;
// buildTree() uses it to clear the old tree before it sets the new overlay.
void CenterpieceController::teardown() {
    if (m_body) {
        Transaction::Scope scope;
        m_body->removeFromSuperlayer();
    }
    if (auto o = overlay.lock()) o->setGround(false, kGroundOwner);
    m_body.reset();
    m_ornamentsLayer.reset();
    m_ornamentLayers.clear();
}

void CenterpieceController::registerHotspot() {
    auto router = m_router.lock();
    if (!router) return;
    router->registerHotspot(m_hotspot);  // starts the poll when the router is on
    m_registered = true;
}

// Tries in turn the overlay the tree already stands on, the saved display, the display whose frame
// starts at the global origin and the first in the map. The current one comes first so that a
// rebuild does not make the tree jump; it must still be in the map, since an overlay can outlive
// its entry there.
std::shared_ptr<OverlayWindow> CenterpieceController::pickOverlay(const std::optional<std::string>& savedScreen) const {
    const OverlayMap& all = m_services.overlays();
    if (all.empty()) return nullptr;
    if (auto current = overlay.lock())
        for (const auto& [_, o] : all)
            if (o == current) return o;
    if (savedScreen)
        for (const auto& [_, o] : all)
            if (WallpaperManager::displayKey(o->screenInfo().id) == *savedScreen) return o;
    for (const auto& [_, o] : all)
        if (o->screenInfo().frame.origin == Point{0, 0}) return o;
    return all.begin()->second;
}

double CenterpieceController::defaultFootX(const ScreenInfo& screen, double w) const {
    const Rect& frame = screen.frame;
    // Leaves 70 points free at the right edge: a tree 300 wide on a frame ending at 1440 gets its
    // foot at 1220.
    const double x = frame.maxX() - w / 2 - 70;
    if (const auto bar = m_services.dockBar()) {
        const bool overlaps = bar->minX() < x + w / 2 && bar->maxX() > x - w / 2;
        const bool atBottom = bar->minY() <= frame.minY() + 4;
        // Moves the tree to the left of a bottom dock on this screen that would cover part of it.
        // With that tree and a bar from 300 to 1140 the result is 130; clampFoot() then brings it
        // to 150, so that the tree stays within the frame.
        if (overlaps && atBottom && frame.containsHalfOpen(bar->center())) return std::min(bar->minX() - w / 2 - 20, x);
    }
    return x;
}

// Keeps the whole tree on the screen; m_config.spec must be set.
Point CenterpieceController::clampFoot(Point wanted, const ScreenInfo& screen, Size tree) const {
    const Rect& frame = screen.frame;
    const double W = tree.width, H = tree.height;
    const Centerpiece& spec = *m_config.spec;
    // The foot may go below the frame by the tree's sink, which is where a tree standing on the
    // bottom has it.
    const double yMin = frame.minY() - spec.sink;
    // The topper's overhang counts as height: with the overlay's top at 900, a tree 400 high and
    // an overhang of 0.05, the foot stops at 480. The outer max makes a tree too tall for the
    // screen stand on the bottom.
    const double yTop = std::max(screen.overlayFrame.maxY() - (1 + CenterpieceArt::topperOverhang(spec)) * H, yMin);
    // The right limit is applied last, so a tree wider than the frame lines up with its right
    // edge. std::clamp would not do here, as it requires the lower bound not to exceed the upper.
    return {std::min(frame.maxX() - W / 2, std::max(wanted.x, frame.minX() + W / 2)),
            std::min(yTop, std::max(wanted.y, yMin))};
}

void CenterpieceController::buildTree(const Centerpiece& tree, const std::shared_ptr<OverlayWindow>& target,
                                      const SavedCenterpiece& saved) {
    teardown();
    const ScreenInfo& screen = target->screenInfo();
    const Rect& frame = screen.frame;
    const double scale = std::clamp(saved.scale.value_or(1.0), tree.sizeRange.lower, tree.sizeRange.upper);
    m_builtScale = scale;
    const double H = scale * tree.height;
    const Image treeImage = AssetName::image(tree.image);
    const double W = CenterpieceArt::aspect(tree) * H;

    Point wanted{defaultFootX(screen, W), frame.minY() - tree.sink};
    // Saved offsets count from the frame's lower left corner and mean something only on the
    // display they were saved for; elsewhere the default place is used. A missing or zero y means
    // standing on the bottom, sunk by the tree's sink.
    if (saved.screen && *saved.screen == WallpaperManager::displayKey(screen.id)) {
        wanted.x = frame.minX() + saved.x;
        wanted.y = saved.y && *saved.y > 0 ? frame.minY() + *saved.y : frame.minY() - tree.sink;
    }
    m_foot = clampFoot(wanted, screen, {W, H});

    Transaction::Scope scope;
    auto body = picture(treeImage, ContentsGravity::Resize, screen.scale);
    body->setName("centerpiece");
    body->setBounds({0, 0, W, H});
    body->setAnchorPoint({0.5, 0});
    const Rect whole{0, 0, W, H};

    // Sublayers are added from back to front: props, their cover, the lights, the ornaments and
    // last the topper.
    for (const CenterpieceProp& prop : tree.props) {
        const Rect r = CenterpieceArt::propRect(tree, prop);
        auto layer = picture(AssetName::image(prop.image), ContentsGravity::Resize, screen.scale);
        layer->setFrame({r.minX() * W, r.minY() * H, r.size.width * W, r.size.height * H});
        if (prop.flipped) layer->setTransform(AffineTransform::scale(-1, 1));
        body->addSublayer(layer);
    }
    if (tree.propCover) {
        auto cover = picture(AssetName::image(tree.propCover->image), ContentsGravity::Resize, screen.scale);
        cover->setFrame({0, 0, W, tree.propCover->height * H});
        body->addSublayer(cover);
    }

    auto lights = Layer::make();
    lights->setFrame(whole);
    const auto& list = CenterpieceArt::lights(tree);
    // Small round bulbs are drawn only for generated lights; lights listed in the spec get a glow
    // alone.
    const bool bulbs = tree.lights.empty();
    // Read once so that all three groups measure their shift from the same moment.
    const double begin = now();
    for (int g = 0; g < 3; ++g) {
        auto group = Layer::make();
        group->setFrame(whole);
        for (const auto& light : list) {
            if (light.group != g) continue;
            const Color c = lightColor(tree, light.color);
            const Point at{light.point.x * W, light.point.y * H};
            if (bulbs) {
                auto bulb = Layer::make();
                bulb->setBounds({0, 0, 3.6, 3.6});
                bulb->setCornerRadius(1.8);
                bulb->setPosition(at);
                bulb->setBackgroundColor(Color::rgba(c.r, c.g, c.b, 1));
                // The bulb goes into the common layer and not into its group, so it stays lit
                // while the glow around it fades.
                lights->addSublayer(bulb);
            }
            auto glow = picture(CenterpieceArt::glowImage(c), ContentsGravity::Resize, 1);
            glow->setBounds({0, 0, 2 * tree.glowRadius, 2 * tree.glowRadius});
            glow->setPosition(at);
            group->addSublayer(glow);
        }
        lights->addSublayer(group);
        // Half the twinkle time per direction makes a full cycle last `twinkle`. Each group starts
        // a third of a cycle earlier than the one before: with 3 s they begin 0, 1 and 2 s into
        // it. A calm tree gets a steady, slightly dimmed glow instead.
        if (m_config.calm) group->setOpacity(0.85);
        else group->addAnimation(forever("opacity", 1, 0.3, tree.twinkle / 2, begin - g * tree.twinkle / 3), "twinkle");
    }
    body->addSublayer(lights);
    auto ornaments = Layer::make();
    ornaments->setFrame(whole);
    body->addSublayer(ornaments);

    if (tree.topper)
        if (const auto r = CenterpieceArt::topperRect(tree))
            body->addSublayer(buildTopper(*tree.topper,
                                          {r->minX() * W, r->minY() * H, r->size.width * W, r->size.height * H},
                                          screen.scale));

    const Point origin = screen.overlayFrame.origin;
    body->setPosition(m_foot - origin);
    // The new layer carries no transform yet, so the lift and tilt left over from the old tree are
    // reset to match it.
    m_lift = 1;
    m_tilt = 0;
    target->ground()->addSublayer(body);
    target->setGround(true, kGroundOwner);
    m_body = body;
    m_ornamentsLayer = ornaments;
    overlay = target;
    m_ornamentLayers.clear();
}

std::shared_ptr<Layer> CenterpieceController::buildTopper(const CenterpieceTopper& topper, const Rect& rect, double scale) {
    const double w = rect.size.width, h = rect.size.height;
    auto layer = Layer::make();
    layer->setFrame(rect);
    layer->setZPosition(10000);

    auto glow = picture(CenterpieceArt::glowImage(topper.glow), ContentsGravity::Resize, 1);
    // The glow's radius is given in topper heights, so it reaches beyond the star: a height of 50
    // and a radius of 1.2 give a side of 120.
    const double side = 2 * h * topper.glowRadius;
    glow->setBounds({0, 0, side, side});
    glow->setPosition({w / 2, h / 2});
    glow->setOpacity(0.75);
    layer->addSublayer(glow);

    auto star = picture(AssetName::image(topper.image), ContentsGravity::ResizeAspect, scale);
    star->setFrame({0, 0, w, h});
    layer->addSublayer(star);

    auto glint = picture(CenterpieceArt::glintImage(), ContentsGravity::Resize, 1);
    glint->setBounds({0, 0, 0.55 * h, 0.55 * h});
    glint->setPosition({0.36 * w, 0.66 * h});
    // The glint is invisible except during its flash, so a calm tree, or one with no flash period,
    // does not show it at all.
    glint->setOpacity(0);
    layer->addSublayer(glint);

    if (!m_config.calm) {
        glow->addAnimation(forever("opacity", 0.95, 0.45, 1.8, now()), "swell");
        AnimationGroup flash;
        flash.duration = topper.glintEvery;
        flash.repeatCount = Animation::infinity;
        // Starting at a random point of the cycle keeps the first flash from coming at a fixed
        // time after each build.
        flash.beginTime = now() - uniform(0, topper.glintEvery);
        // The flash fills the last 12% of the cycle: with a period of 10 s the glint stays hidden
        // until 8.8 s, peaks at 9.3 s and is gone at 10 s. Each list of values below needs four
        // entries, one for each of these times.
        const std::vector<double> times{0, 0.88, 0.93, 1};
        const auto keyframes = [&](const char* keyPath, std::vector<AnimationValue> values) {
            KeyframeAnimation k(keyPath);
            k.values = std::move(values);
            k.keyTimes = times;
            flash.add(std::move(k));
        };
        keyframes("opacity", {0.0, 0.0, 1.0, 0.0});
        keyframes("transform.scale", {0.2, 0.2, 1.0, 0.3});
        keyframes("transform.rotation.z", {0.0, 0.0, 0.4, 0.8});
        if (topper.glintEvery > 0) glint->addAnimation(flash, "glint");
    }
    return layer;
}

// Matches the layers to the saved list by uid: layers no longer wanted go, known ones are moved
// and new ones are made. Keeping the known layers lets their sway run on without a jump. Their
// size is not worked out again, because a tree of another size is built anew and starts with no
// ornament layers.
void CenterpieceController::syncOrnaments(const std::vector<SavedOrnament>& saved) {
    if (!m_body || !m_ornamentsLayer) return;
    const double W = m_body->bounds().size.width, H = m_body->bounds().size.height;
    // These pointers lead into `saved`, so the list must not change during the call; rebuild()
    // passes its own copy.
    std::vector<const SavedOrnament*> shown;
    std::set<Uuid> wanted;
    for (const SavedOrnament& o : saved) {
        // Ornaments missing from the catalog get no layer but stay in the saved state. This check
        // is also what lets at() below find its entry.
        if (!m_config.catalog.contains(o.id)) continue;
        shown.push_back(&o);
        wanted.insert(o.uid);
    }
    const auto target = overlay.lock();
    const double contentsScale = target ? target->screenInfo().scale : 2;

    Transaction::Scope scope;
    for (auto it = m_ornamentLayers.begin(); it != m_ornamentLayers.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        it->second.second->removeFromSuperlayer();
        it = m_ornamentLayers.erase(it);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const SavedOrnament& o = *shown[i];
        const Point at{o.x * W, o.y * H};
        if (auto it = m_ornamentLayers.find(o.uid); it != m_ornamentLayers.end()) {
            it->second.second->setPosition(at);
            // The place in the list sets the depth: an ornament further on in the list hangs in
            // front of earlier ones.
            it->second.second->setZPosition(double(i));
            it->second.first = o;
            continue;
        }
        const Collectible& collectible = m_config.catalog.at(o.id);
        auto layer = picture(CenterpieceArt::ornamentPicture(collectible), ContentsGravity::ResizeAspect, contentsScale);
        const Size size = CenterpieceArt::ornamentSize(collectible, *m_config.spec, H);
        layer->setBounds({0, 0, size.width, size.height});
        // With the anchor at the top centre the saved point is where the ornament hangs, and the
        // sway turns it about that point.
        layer->setAnchorPoint({0.5, 1});
        layer->setPosition(at);
        layer->setZPosition(double(i));
        if (!m_config.calm) {
            // Each ornament gets its own swing of about 2 to 4 degrees, its own pace and a start
            // up to 3 s in the past, so that they do not move in step.
            const double a = uniform(0.035, 0.07);
            layer->addAnimation(forever("transform.rotation.z", -a, a, uniform(1.6, 2.6), now() - uniform(0, 3)), "sway");
        }
        m_ornamentsLayer->addSublayer(layer);
        m_ornamentLayers.emplace(o.uid, std::make_pair(o, layer));
    }
}

// --- the pointer ---

std::shared_ptr<OverlayWindow> CenterpieceController::hotspotOverlay() const {
    auto current = overlay.lock();
    if (!current) return nullptr;
    // During a press the overlay is given wherever the pointer is, so a drag can leave the tree's
    // screen. Otherwise a pointer known to be on another screen rules the tree out.
    if (press) return current;
    const auto pointer = m_services.pointerLocation();
    if (pointer && !current->screenInfo().frame.contains(*pointer)) return nullptr;
    return current;
}

bool CenterpieceController::hitTest(Point local) {
    const auto current = overlay.lock();
    if (!current || !m_body || !m_config.spec || m_body->isHidden()) return false;
    const Point g = local + current->screenInfo().overlayFrame.origin;
    const double W = m_body->bounds().size.width, H = m_body->bounds().size.height;
    if (!(W > 0 && H > 0)) return false;
    // Turns the global point into tree fractions; the foot is the bottom centre, hence the added
    // half. For a tree of 200 by 400 with its foot at (1000, 0), the point (1050, 100) becomes
    // (0.75, 0.25).
    const Point f{(g.x - m_foot.x) / W + 0.5, (g.y - m_foot.y) / H};
    // Clear parts of the picture do not count as the tree. The topper counts with its whole
    // rectangle, and each prop with its rectangle drawn in by 0.01 on every side.
    bool hit = CenterpieceArt::treeMask(*m_config.spec).alphaAt(f.x, f.y) > 0.3;
    if (!hit)
        if (const auto topper = CenterpieceArt::topperRect(*m_config.spec)) hit = CenterpieceArt::inside(*topper, f);
    if (!hit)
        for (const CenterpieceProp& prop : m_config.spec->props)
            if (CenterpieceArt::inside(CenterpieceArt::propRect(*m_config.spec, prop).insetBy(0.01, 0.01), f)) {
                hit = true;
                break;
            }
    if (!hit) return false;
    // The tree stands behind every window and the dock.
    for (const TrackedWindow& w : windows)
        if (w.frame.contains(g)) return false;
    for (const TrackedWindow& w : m_services.ownWindows())
        if (w.frame.contains(g)) return false;
    if (const auto bar = m_services.dockBar(); bar && bar->contains(g)) return false;
    return true;
}

void CenterpieceController::mouseDown(Point local, double time) {
    const auto current = overlay.lock();
    if (!current) return;
    const Point g = local + current->screenInfo().overlayFrame.origin;
    // The grip is the pointer's offset from the foot. Keeping it through the drag holds the tree
    // at the spot where it was taken instead of jumping to the pointer.
    press = Press{g, time, g - m_foot};
    m_pressOverlay = current;
    dragging = false;
}

void CenterpieceController::mouseDragged(Point local, double) {
    const auto from = m_pressOverlay.lock();
    auto current = overlay.lock();
    if (!press || !from || !current || !m_body || !m_config.spec) return;
    // Local points are read against the overlay where the press began, even after the tree has
    // moved to another one; using the current overlay would shift the tree by the distance between
    // their origins.
    const Point g = local + from->screenInfo().overlayFrame.origin;
    if (!dragging) {
        // Up to 4 points from where it began, the press still counts as a click. Once passed, the
        // limit is not asked again, so moving back to the start remains a drag.
        if (press->point.distanceTo(g) <= 4) return;
        dragging = true;
        setLifted(*m_body, true);
    }
    // When the pointer is on none of the screens the tree stays with its current overlay and is
    // held at that screen's limits.
    std::shared_ptr<OverlayWindow> target = current;
    for (const auto& [_, o] : m_services.overlays())
        if (o->screenInfo().frame.contains(g)) {
            target = o;
            break;
        }
    const Size size = m_body->bounds().size;
    const Point foot = clampFoot(g - press->grip, target->screenInfo(), size);
    // The tree leans against its movement by 0.01 radians per point: 5 points to the right give
    // -0.05, and from 8 points on it stays at 0.08. This needs the old foot, so it comes before
    // m_foot is updated.
    m_tilt = -std::clamp(0.01 * (foot.x - m_foot.x), -0.08, 0.08);
    m_foot = foot;

    Transaction::Scope scope;
    if (target != current) {
        current->setGround(false, kGroundOwner);
        target->ground()->addSublayer(m_body);  // moves it out of the old ground
        target->setGround(true, kGroundOwner);
        overlay = target;
    }
    m_body->setPosition(m_foot - target->screenInfo().overlayFrame.origin);
    applyTransform(*m_body);
}

void CenterpieceController::mouseUp(Point, double) {
    const auto current = overlay.lock();
    if (press && m_body && current && m_config.spec) {
        if (dragging) {
            setLifted(*m_body, false);
            const ScreenInfo& screen = current->screenInfo();
            const Rect& frame = screen.frame;
            double savedY = m_foot.y - frame.minY();
            // The drag allows the foot to go below the frame by the sink, so negative heights end
            // up here as well as those just above the bottom.
            if (savedY < 16) {
                // Near the bottom: it drops back onto it.
                m_foot.y = frame.minY() - m_config.spec->sink;
                Transaction::Scope scope;
                LayerValues scratch;
                // The position shown at this moment is read before the new one is set. The
                // animation has only a start value and runs from there to the layer's new
                // position; read afterwards, the start could no longer be relied on to be the old
                // place.
                const Point presented = m_body->presentation(now(), scratch).position;
                m_body->setPosition(m_foot - screen.overlayFrame.origin);
                BasicAnimation settle("position");
                settle.from = presented;
                settle.duration = 0.18;
                settle.timingFunction = TimingFunction::easeIn();
                m_body->addAnimation(settle, "settle");
                // Zero is the value buildTree() takes as standing on the bottom, so the tree comes
                // back there even if its sink is different by then.
                savedY = 0;
            }
            const std::string key = WallpaperManager::displayKey(screen.id);
            // Saved relative to the frame's left edge, the way buildTree() reads it, together with
            // the display it belongs to.
            const double x = m_foot.x - frame.minX();
            const SeasonID season(m_config.season);
            m_store.update([&](PersistedState& s) { Store::placeCenterpiece(s, season, key, x, savedY); });
        } else {
            // A press that never became a drag is a click.
            wiggle(*m_body);
            onOpen();
        }
    }
    press.reset();
    dragging = false;
    m_pressOverlay.reset();
}

// Lift and tilt are set together from the stored values, because setting a transform replaces the
// whole of it: writing one alone would lose the other.
void CenterpieceController::applyTransform(Layer& layer) {
    TransformParts parts;
    parts.sx = parts.sy = m_lift;
    parts.rotation = m_tilt;
    layer.setTransform(parts.compose());
}

// The animations only lead to the new values; m_lift and m_tilt, applied at the end, are what
// holds once they finish. Lowering the tree also sets it upright, since the last drag step may
// have left it tilted.
void CenterpieceController::setLifted(Layer& layer, bool lifted) {
    Transaction::Scope scope;
    BasicAnimation lift("transform.scale");
    lift.duration = 0.15;
    lift.to = lifted ? 1.04 : 1.0;
    layer.addAnimation(lift, "lift");
    m_lift = lifted ? 1.04 : 1;
    if (!lifted) {
        BasicAnimation upright("transform.rotation.z");
        upright.duration = 0.15;
        upright.to = 0.0;
        layer.addAnimation(upright, "upright");
        m_tilt = 0;
    }
    applyTransform(layer);
}

void CenterpieceController::wiggle(Layer& layer) {
    if (m_config.calm) return;
    KeyframeAnimation shake("transform.rotation.z");
    // The swing starts and ends at zero and leaves the layer's own transform alone, so nothing has
    // to be put back afterwards.
    shake.values = {0.0, 0.03, -0.025, 0.015, -0.007, 0.0};
    shake.duration = 0.6;
    layer.addAnimation(shake, "wiggle");
}

}  // namespace tevra
