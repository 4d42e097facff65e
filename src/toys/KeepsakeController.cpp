/*
 * Keeps the collected keepsakes on screen in step with the store: it drops them onto window tops
 * or the ground, lets them follow their windows, and lets the pointer pick them up and throw them.
 * A configuration change or the first window list leads to a reconciliation, which places what is
 * missing through one shared drop routine. That routine works out the whole fall first and records
 * the item at its end, then either animates it or settles it at once. Settling writes the place
 * back to the store, which may start another reconciliation, so items are looked up again after
 * such calls.
 */
#include "toys/KeepsakeController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "events/WallpaperManager.h"
#include "platform/Clock.h"
#include "platform/SystemRandom.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/Hotspot.h"
#include "stage/HotspotController.h"
#include "stage/OverlayWindow.h"
#include "state/AssetName.h"
#include "state/Store.h"
#include "state/SymbolImages.h"

namespace tevra {

namespace {

constexpr double kDefaultWidth = 32;
constexpr double kGroundBand = 60;  // pt above the overlay's bottom where keepsakes expire
constexpr double kTrailAge = 0.12;  // s of drag samples kept for the throw

double mediaNow() { return Clock::current().media(); }

double widthOf(const Collectible& c) { return c.placeWidth.value_or(kDefaultWidth); }

}  // namespace

// The controller's entry in the pointer router; forwards while the controller lives.
class KeepsakeHotspot final : public Hotspot {
public:
    explicit KeepsakeHotspot(KeepsakeController* owner) : owner(owner) {}
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override { return owner ? owner->overlay() : nullptr; }
    bool hitTest(Point local) override { return owner && owner->hitTest(local).has_value(); }
    void mouseDown(Point local, double time) override {
        if (owner) owner->mouseDown(local, time);
    }
    void mouseDragged(Point local, double time) override {
        if (owner) owner->mouseDragged(local, time);
    }
    void mouseUp(Point local, double time) override {
        if (owner) owner->mouseUp(local, time);
    }
    KeepsakeController* owner;  // cleared by the controller's destructor
};

// The router is held weakly, so its uses here lock it first and do nothing once it is gone.
KeepsakeController::KeepsakeController(const SceneServices& services, Store& store)
    : random(systemRandom),
      m_services(services),
      m_router(services.hotspots()),
      m_store(store),
      m_hotspot(std::make_shared<KeepsakeHotspot>(this)) {}

KeepsakeController::~KeepsakeController() {
    // The hotspot is shared and may outlive this object in other hands, so its plain back pointer
    // is cleared first; from then on it reports no overlay and no hit.
    static_cast<KeepsakeHotspot&>(*m_hotspot).owner = nullptr;
    if (auto router = m_router.lock()) router->unregisterHotspot(m_hotspot.get());
}

// Draws evenly from lo to hi with both ends possible. The draw is a whole number from 0 to 2^53,
// which a double holds exactly; closed(180, 300) with a draw of 2^52 gives 240.
double KeepsakeController::closed(double lo, double hi) {
    constexpr uint64_t top = uint64_t(1) << 53;
    const uint64_t r = random() % (top + 1);
    return lo + (hi - lo) * double(r) / double(top);
}

// Null both for a display without an entry and for an entry that holds no panel, so callers need
// one check.
std::shared_ptr<OverlayWindow> KeepsakeController::overlayOf(uint32_t display) const {
    const OverlayMap& panels = m_services.overlays();
    auto it = panels.find(display);
    return it == panels.end() ? nullptr : it->second;
}

std::vector<ScreenInfo> KeepsakeController::screens() const {
    std::vector<ScreenInfo> list;
    for (const auto& [id, panel] : m_services.overlays())
        if (panel) list.push_back(panel->screenInfo());
    return list;
}

// MARK: - Catalog and store

void KeepsakeController::configure(Config config) {
    if (config == m_config) return;
    // A reference into m_config, so the comparison has to be finished before the new configuration
    // is moved over it.
    const CollectibleCatalog& old = m_config.catalog;
    // Equal sizes plus each new id being found among the old ones means the same set of ids. Only
    // ids are compared, so a change inside an entry does not rebuild the items.
    const bool sameIds = config.catalog.size() == old.size() &&
                         std::all_of(config.catalog.begin(), config.catalog.end(),
                                     [&](const auto& entry) { return old.count(entry.first) > 0; });
    const bool wasEnabled = m_config.enabled;
    m_config = std::move(config);
    if (!sameIds) {
        removeAll();
        syncWithStore();
    }
    // Switching off takes the layers away at once; the reconciliation that follows then wants
    // nothing. Switching on places the stored keepsakes again.
    if (wasEnabled != m_config.enabled) {
        if (!m_config.enabled) removeAll();
        syncWithStore();
    }
}

// Clears the screen without fading and leaves the store alone, so a later reconciliation can bring
// the same keepsakes back. Falls still under way find no item when their timer fires and end
// quietly.
void KeepsakeController::removeAll() {
    {
        Transaction::Scope scope;
        for (auto& [id, item] : m_items) item.layer->removeFromSuperlayer();
    }
    m_items.clear();
    m_heldID.reset();
    if (auto router = m_router.lock()) router->unregisterHotspot(m_hotspot.get());
}

// Makes the items match the stored keepsakes that the catalog knows; when disabled that is none.
// The wanted list is a copy, because placing an item settles it, and settling changes the store
// and may lead back in here.
void KeepsakeController::syncWithStore() {
    std::vector<SavedKeepsake> wanted;
    if (m_config.enabled)
        for (const SavedKeepsake& k : m_store.state().keepsakes)
            if (m_config.catalog.count(k.id)) wanted.push_back(k);

    // The ids are collected first, since erasing inside the loop would invalidate its iterator.
    std::vector<CollectibleID> gone;
    for (const auto& [id, item] : m_items)
        if (std::none_of(wanted.begin(), wanted.end(), [&](const SavedKeepsake& k) { return k.id == id; }))
            gone.push_back(id);
    for (const CollectibleID& id : gone) {
        // Lets go of a keepsake that vanishes under the pointer, so later drags find nothing held.
        if (m_heldID == id) m_heldID.reset();
        // The fade holds its own reference to the layer, so the item can be erased right after it
        // starts.
        fadeOut(m_items[id].layer);
        m_items.erase(id);
    }

    // Placement waits for a window list and a screen. Without the list, a keepsake saved on a
    // window would fall past it, and settling would store that wrong place.
    if (m_haveWindows && !m_services.overlays().empty()) {
        for (const SavedKeepsake& k : wanted) {
            // An item already present keeps its place, even if a nested reconciliation has just
            // added it.
            if (m_items.count(k.id)) continue;
            const Collectible& c = m_config.catalog.at(k.id);
            // A keepsake without a stored screen has not been placed yet and gets a spot of its
            // own; the others go back to where they lay.
            if (k.screen)
                restore(c, *k.screen, k.onWindow, k.x);
            else
                placeNew(c);
        }
    }
    updateHotspot();
}

void KeepsakeController::updateHotspot() {
    auto router = m_router.lock();
    if (!router) return;
    if (!m_items.empty()) {
        router->registerHotspot(m_hotspot);
        if (router->isOn) router->start();
    } else {
        // The router stops polling by itself once its table is empty.
        router->unregisterHotspot(m_hotspot.get());
    }
}

// MARK: - Placement

void KeepsakeController::placeNew(const Collectible& collectible) {
    // Chooses the active screen under the pointer, or else the first active one, and drops the
    // keepsake there from just above the top edge. In calm mode it appears at the end of that fall
    // instead.
    std::vector<std::shared_ptr<OverlayWindow>> candidates;
    for (const auto& [id, panel] : m_services.overlays())
        if (panel && panel->isActive()) candidates.push_back(panel);
    // The keepsake stays without an item and without a stored screen, so the next reconciliation
    // tries again.
    if (candidates.empty()) return;
    std::shared_ptr<OverlayWindow> panel = candidates.front();
    if (const std::optional<Point> pointer = m_services.pointerLocation())
        for (const auto& c : candidates)
            if (c->screenInfo().frame.contains(*pointer)) {
                panel = c;
                break;
            }
    const ScreenInfo& screen = panel->screenInfo();
    const double x = freeSpot(screen, widthOf(collectible));
    const double y = screen.overlayFrame.maxY() + 4;
    drop(collectible, panel, !m_config.calm, nullptr, {x, y}, {0, 0});
}

// Finds the global x for a new keepsake's centre: a free place on a visible window top, front
// windows first, then a random free place on the ground, and at last the middle of the screen,
// taken or not.
double KeepsakeController::freeSpot(const ScreenInfo& screen, double width) {
    const double spacing = width + 10;
    // Falling keepsakes count too, since their point is already the landing place.
    std::vector<double> taken;
    for (const auto& [id, item] : m_items)
        if (item.screen == screen.id) taken.push_back(item.point.x);
    auto isFree = [&](double c) {
        return std::all_of(taken.begin(), taken.end(), [&](double t) { return std::abs(t - c) >= spacing; });
    };
    const Rect& frame = screen.frame;

    // Pointers are sorted so that m_windows keeps its order; a lower zIndex lies further in front.
    std::vector<const TrackedWindow*> sorted;
    for (const TrackedWindow& w : m_windows) sorted.push_back(&w);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TrackedWindow* a, const TrackedWindow* b) { return a->zIndex < b->zIndex; });
    for (const TrackedWindow* w : sorted) {
        if (!w->frame.intersects(frame)) continue;
        for (const auto& range : w->visibleTop.ranges) {
            // The stretch is clipped to this screen, then shortened at both ends by half a spacing
            // and 14 pt. A 32 pt keepsake has a spacing of 42, so a stretch must be longer than 70
            // pt to be used.
            const double lo = std::max(range.lower, frame.minX()) + spacing / 2 + 14;
            const double hi = std::min(range.upper, frame.maxX()) - spacing / 2 - 14;
            if (!(hi > lo)) continue;
            const double mid = (lo + hi) / 2;
            // Searches outwards from the middle. With a spacing of 42, a stretch from 100 to 400
            // gives lo 135 and hi 365, and the tries are 250, 292, 208, 334 and 166.
            for (int k = 0; k * spacing <= (hi - lo) / 2; ++k)
                for (const double c : {mid + k * spacing, mid - k * spacing}) {
                    if (c >= lo && c <= hi && isFree(c)) return c;
                    // At k = 0 both candidates are the same point, so the second is skipped.
                    if (k == 0) break;
                }
        }
    }

    const std::optional<Rect> dock = m_services.dockBar();
    std::vector<double> ground;
    // Steps along the ground one spacing at a time and leaves out places within a spacing of the
    // Dock bar. On a screen from 0 to 1440 with a spacing of 42, the places run from 42 to 1386.
    for (int k = 1;; ++k) {
        const double x = frame.minX() + k * spacing;
        if (x > frame.maxX() - spacing) break;
        if (dock && x >= dock->minX() - spacing && x <= dock->maxX() + spacing) continue;
        if (!std::all_of(taken.begin(), taken.end(), [&](double t) { return std::abs(t - x) >= spacing; })) continue;
        ground.push_back(x);
    }
    if (ground.empty()) return frame.midX();
    return ground[random() % ground.size()];
}

void KeepsakeController::restore(const Collectible& collectible, const std::string& screenKey, bool onWindow,
                                 double x) {
    // Puts a keepsake back without animation by running a short fall and taking its end. If the
    // saved display is absent, the first panel stands in, and settling then stores that screen as
    // the new place.
    const OverlayMap& panels = m_services.overlays();
    std::shared_ptr<OverlayWindow> panel;
    for (const auto& [id, p] : panels)
        if (p && WallpaperManager::displayKey(id) == screenKey) {
            panel = p;
            break;
        }
    if (!panel)
        for (const auto& [id, p] : panels)
            if (p) {
                panel = p;
                break;
            }
    if (!panel) return;
    const ScreenInfo& screen = panel->screenInfo();
    const double half = widthOf(collectible) / 2;
    // The saved x counts from the screen's left edge and is held so that the picture stays on the
    // screen: at 32 pt wide on a 1440 pt screen, a saved 1600 becomes 1424.
    const double gx = screen.frame.minX() + std::min(screen.frame.width() - half, std::max(x, half));
    // One saved on a window starts at the overlay's top, above the window tops; one saved on the
    // ground starts 80 pt above the bottom, so that higher window tops are not in its way.
    const double gy = onWindow ? screen.overlayFrame.maxY() : screen.overlayFrame.minY() + 80;
    drop(collectible, panel, false, nullptr, {gx, gy}, {0, 0});
}

// Records where a keepsake has come to rest, sets or clears its expiry and has the window pass
// decide whether it shows.
void KeepsakeController::settle(const CollectibleID& id) {
    auto it = m_items.find(id);
    if (it == m_items.end()) return;
    Item& item = it->second;
    const auto panel = overlayOf(item.screen);
    if (!panel) return;
    const ScreenInfo& screen = panel->screenInfo();
    // The x is stored relative to the screen's left edge, as restore reads it. The call may change
    // m_items, so `item` must not be used after it.
    m_store.moveKeepsake(id, WallpaperManager::displayKey(screen.id), item.point.x - screen.frame.minX(),
                         item.window.has_value());
    // The store may have run a reconciliation that removed it.
    it = m_items.find(id);
    if (it == m_items.end()) return;
    // On the ground it gets three to five minutes; on a window or higher than the ground band it
    // does not expire. The expiry is drawn anew at each settling.
    if (!it->second.window && it->second.point.y < screen.overlayFrame.minY() + kGroundBand)
        it->second.expires = mediaNow() + closed(180, 300);
    else
        it->second.expires.reset();
    // While fallFrom has taken a window out of the list, a pass would treat keepsakes on that
    // window as having lost it, so the pass is only noted here.
    if (m_deferPass)
        m_passPending = true;
    else
        updateWindows(m_windows);
}

// Removes ground keepsakes whose time is up, then lets the lying ones react to windows that closed
// while out of the list and to a changed ground pile.
void KeepsakeController::tick() {
    const double now = mediaNow();
    std::set<CollectibleID> expired;
    for (auto& [id, item] : m_items)
        if (item.phase == Phase::lying && item.expires && now >= *item.expires) {
            // Cleared so that the same expiry is not reported again on a later tick.
            item.expires.reset();
            expired.insert(id);
        }
    // One store call: the change fades them out through the reconciliation.
    if (!expired.empty()) m_store.removeKeepsakes(expired);

    // Works from a copy of the ids and looks each one up again, because a fall replaces its item
    // and may settle at once, which can remove others.
    std::vector<CollectibleID> ids;
    for (const auto& [id, item] : m_items) ids.push_back(id);
    for (const CollectibleID& id : ids) {
        auto it = m_items.find(id);
        if (it == m_items.end() || it->second.phase != Phase::lying) continue;
        Item& item = it->second;
        // A parked keepsake waits hidden for a window that exists but is not in the list. Once the
        // window is gone it falls, and because its layer is hidden it goes to its resting place
        // without animation.
        if (item.parked && item.window) {
            if (m_services.windowExists(*item.window)) continue;
            item.parked = false;
            item.window.reset();
            fallFrom(id, std::nullopt, item.point, {0, 0});
        } else if (!item.window && !item.layer->isHidden()) {
            const auto panel = overlayOf(item.screen);
            if (!panel) continue;
            const Rect& of = panel->screenInfo().overlayFrame;
            if (item.point.y >= of.minY() + kGroundBand) continue;
            // The keepsake stands at 0.8 of the snow's height, so it looks sunk in: 20 pt of snow
            // lift it by 16. Changes up to half a point are ignored, so growth from 20 to 20.5 pt
            // does not move it.
            const double g = of.minY() + 0.8 * m_services.groundPileHeight(item.screen, item.point.x);
            if (std::abs(g - item.point.y) <= 0.5) continue;
            item.point.y = g;
            Transaction::Scope scope;
            item.layer->setPosition(panel->localPoint(item.point));
        }
    }
}

// MARK: - Windows

void KeepsakeController::updateWindows(const std::vector<TrackedWindow>& list) {
    // Settling and falling pass m_windows itself, which needs no copy.
    if (&list != &m_windows) m_windows = list;
    // The first list is what allows stored keepsakes to be placed.
    if (!m_haveWindows) {
        m_haveWindows = true;
        syncWithStore();
    }
    if (m_items.empty()) return;
    const std::vector<ScreenInfo> all = screens();
    const std::vector<TrackedWindow>& own = m_services.ownWindows();
    // The pointer is good only until m_windows changes, and a fall swaps that list, so the window
    // is looked up afresh for each keepsake.
    auto find = [&](uint32_t id) -> const TrackedWindow* {
        for (const TrackedWindow& w : m_windows)
            if (w.id == id) return &w;
        return nullptr;
    };

    // Falling and held keepsakes are left out, since the animation or the pointer moves them. The
    // ids are copied because knocking one off changes m_items.
    std::vector<CollectibleID> ids;
    for (const auto& [id, item] : m_items)
        if (item.phase == Phase::lying) ids.push_back(id);
    for (const CollectibleID& id : ids) {
        auto it = m_items.find(id);
        if (it == m_items.end() || it->second.phase != Phase::lying) continue;
        Item& item = it->second;
        const Size size = item.layer->bounds().size;
        if (!item.window) {
            // On the ground, a window over the keepsake hides it. The box is 3 pt smaller on each
            // side, so a window that barely touches the picture does not.
            const Rect box = Rect(item.point.x - size.width / 2, item.point.y, size.width, size.height).insetBy(3, 3);
            bool covered = false;
            for (const TrackedWindow& w : m_windows) covered = covered || w.frame.intersects(box);
            for (const TrackedWindow& w : own) covered = covered || w.frame.intersects(box);
            Transaction::Scope scope;
            item.layer->setHidden(covered);
            continue;
        }
        const TrackedWindow* w = find(*item.window);
        if (w && w->motion == MotionKind::shaking) {
            knockOff(id, w->velocity.x);
            continue;
        }
        // A missing window is either gone, and the keepsake falls, or merely out of the list, and
        // the keepsake is parked until the window returns or tick finds it gone.
        if (!w) {
            if (!m_services.windowExists(*item.window)) {
                knockOff(id, 0);
            } else {
                item.parked = true;
                Transaction::Scope scope;
                item.layer->setHidden(true);
            }
            continue;
        }
        item.parked = false;
        // The offset is limited to the window's present width but kept unchanged: with dx 300 on a
        // window narrowed to 250 it sits at 250, and widening the window brings it back to 300.
        const double x = w->frame.minX() + std::min(w->frame.width(), std::max(item.dx, 0.0));
        const double y = w->frame.maxY() + 0.8 * m_services.windowPileHeight(w->id, x);
        const Rect box = Rect(x - size.width / 2, y, size.width, size.height).insetBy(3, 3);
        // It shows only if its middle stands on a visible stretch of the window's top and neither
        // a window further in front nor one of the app's own overlaps its box.
        bool hidden = std::none_of(w->visibleTop.ranges.begin(), w->visibleTop.ranges.end(),
                                   [&](const auto& r) { return x >= r.lower && x <= r.upper; });
        for (const TrackedWindow& other : m_windows)
            hidden = hidden || (other.zIndex < w->zIndex && other.frame.intersects(box));
        for (const TrackedWindow& other : own) hidden = hidden || other.frame.intersects(box);
        const std::optional<ScreenInfo> screen = ScreenInfo::containing(all, {x, y});
        const auto panel = screen ? overlayOf(screen->id) : nullptr;
        Transaction::Scope scope;
        if (hidden || !panel) {
            item.layer->setHidden(true);
            continue;
        }
        item.screen = screen->id;
        item.point = {x, y};
        // The window may have moved to another screen, so the layer changes over to that screen's
        // panel before it is positioned there.
        if (item.layer->superlayer() != panel->interactive().get()) panel->interactive()->addSublayer(item.layer);
        item.layer->setHidden(false);
        item.layer->setPosition(panel->localPoint(item.point));
    }
}

void KeepsakeController::knockOff(const CollectibleID& id, double windowSpeed) {
    auto it = m_items.find(id);
    if (it == m_items.end()) return;
    // Passes on 0.3 of the window's sideways speed, at most 300 pt/s, with a small hop upwards:
    // 500 pt/s gives 150, and 2000 is cut to 300.
    fallFrom(id, it->second.window, it->second.point, {std::clamp(0.3 * windowSpeed, -300.0, 300.0), 120});
}

// Drops an existing keepsake again with the same layer. `window` and `start` come by value,
// because the drop replaces the item they were read from.
void KeepsakeController::fallFrom(const CollectibleID& id, std::optional<uint32_t> window, Point start,
                                  Point velocity) {
    auto it = m_items.find(id);
    if (it == m_items.end()) return;
    auto c = m_config.catalog.find(id);
    const auto panel = overlayOf(it->second.screen);
    if (c == m_config.catalog.end() || !panel) return;
    std::vector<TrackedWindow> kept;
    if (window) {
        // It must not land on the window it leaves.
        kept = m_windows;
        std::erase_if(m_windows, [&](const TrackedWindow& w) { return w.id == *window; });
    }
    const std::shared_ptr<Layer> layer = it->second.layer;
    // A landing's window pass waits until the list is whole again.
    const bool outer = !std::exchange(m_deferPass, true);
    drop(c->second, panel, !m_config.calm && !layer->isHidden(), layer, start, velocity);
    // The full list has to be back before the noted pass runs, or other keepsakes on that window
    // would seem to have lost it.
    if (window) m_windows = std::move(kept);
    if (outer) {
        m_deferPass = false;
        if (std::exchange(m_passPending, false)) updateWindows(m_windows);
    }
}

// MARK: - Falls

std::vector<SkyFlyerController::Surface> KeepsakeController::surfaces(const ScreenInfo& s) const {
    // Reads m_windows as it is now, which is how fallFrom keeps a window out of the landing
    // places.
    return SkyFlyerController::landingSurfaces(m_windows, m_services, s);
}

void KeepsakeController::drop(const Collectible& collectible, const std::shared_ptr<OverlayWindow>& panel,
                              bool animated, std::shared_ptr<Layer> existing, Point start, Point velocity) {
    const ScreenInfo& screen = panel->screenInfo();
    const GroundHeightFn ground = [this](uint32_t display, double x) {
        return m_services.groundPileHeight(display, x);
    };
    const SkyFlyerController::Fall fall =
        SkyFlyerController::keepsakeFallPath(surfaces(screen), ground, screen.id, start, velocity.x,
                                             velocity.y, screen.overlayFrame.minY());
    // The path must hold at least one point; its last one is the resting place.
    const Point end = fall.points.back();
    const bool given = existing != nullptr;
    std::shared_ptr<Layer> layer = given ? std::move(existing) : makeLayer(collectible, screen.scale);

    const TrackedWindow* landing = nullptr;
    if (fall.window)
        for (const TrackedWindow& w : m_windows)
            if (w.id == *fall.window) landing = &w;
    // A throw may end on another screen; if the end lies on none, the starting panel stays
    // responsible.
    const std::optional<ScreenInfo> target = ScreenInfo::containing(screens(), end);
    std::shared_ptr<OverlayWindow> targetPanel = target ? overlayOf(target->id) : nullptr;
    if (!targetPanel) targetPanel = panel;

    Item item;
    item.id = collectible.id;
    item.layer = layer;
    item.screen = targetPanel->screenInfo().id;
    if (landing) {
        item.window = landing->id;
        // Kept from the window's left edge so the keepsake travels with it: landing at 640 on a
        // window that starts at 400 gives 240.
        item.dx = end.x - landing->frame.minX();
    }
    item.point = end;
    item.phase = animated ? Phase::falling : Phase::lying;
    // Replaces the old item as a whole, so an earlier window, expiry or parked state does not
    // carry over.
    m_items[collectible.id] = std::move(item);

    {
        Transaction::Scope scope;
        // Takes off the lift and tilt left from being held. The layer starts in the starting panel
        // even if it lands elsewhere; finishFall moves it over.
        layer->removeAnimation("held");
        layer->setTransform(AffineTransform::identity());
        if (layer->superlayer() != panel->interactive().get()) panel->interactive()->addSublayer(layer);
        layer->setHidden(false);
    }
    if (animated) {
        fallAnimation(layer, fall.points, *panel);
        finishFall(collectible.id, layer, fallDuration(fall.points.size()), end, targetPanel->screenInfo().id);
    } else {
        placeLayer(layer, *targetPanel, end);
        if (!given) appear(*layer);
        // Comes last, because settling may remove the item just stored.
        settle(collectible.id);
    }
}

void KeepsakeController::finishFall(const CollectibleID& id, const std::shared_ptr<Layer>& layer, double duration,
                                    Point end, uint32_t target) {
    // Runs when the animation, which has the same duration, is over. It does nothing if the
    // controller is gone, the item was removed or given another layer, or it is no longer falling.
    MainLoop::main().after(duration, [ref = m_lifetime.ref(this), id, weakLayer = std::weak_ptr<Layer>(layer), end,
                                      target] {
        KeepsakeController* const self = ref.get();
        if (!self) return;
        auto it = self->m_items.find(id);
        if (it == self->m_items.end() || it->second.layer != weakLayer.lock() || it->second.phase != Phase::falling)
            return;
        it->second.phase = Phase::lying;
        it->second.parked = false;
        if (const auto panel = self->overlayOf(target)) self->placeLayer(it->second.layer, *panel, end);
        land(*it->second.layer);
        self->settle(id);
    });
}

void KeepsakeController::placeLayer(const std::shared_ptr<Layer>& layer, const OverlayWindow& panel, Point global) {
    Transaction::Scope scope;
    if (layer->superlayer() != panel.interactive().get()) panel.interactive()->addSublayer(layer);
    layer->setPosition(panel.localPoint(global));
}

// MARK: - Layers and animations

std::shared_ptr<Layer> KeepsakeController::makeLayer(const Collectible& collectible, double scale) {
    const Image picture = image(collectible);
    const double w = widthOf(collectible);
    auto layer = Layer::make();
    layer->setName("keepsake " + collectible.id.rawValue);
    layer->setContents(picture);
    layer->setContentsGravity(ContentsGravity::ResizeAspect);
    layer->setContentsScale(scale);
    // The height follows the picture's aspect: 200 by 300 pixels at 32 pt wide gives 48. The max
    // avoids dividing by zero.
    layer->setBounds({0, 0, w, w * picture.pixelHeight() / std::max(picture.pixelWidth(), 1)});
    // The layer's position is the middle of its foot, so it stands on the recorded point, and
    // turns and squashes pivot there.
    layer->setAnchorPoint({0.5, 0});
    return layer;
}

Image KeepsakeController::image(const Collectible& collectible) {
    static std::unordered_map<CollectibleID, Image> cache;
    if (auto it = cache.find(collectible.id); it != cache.end()) return it->second;
    std::optional<Image> picture = AssetName::bundleImage(AssetName(collectible.id.rawValue));
    // If there is no picture by that name or it is empty, the collectible's symbol is drawn, and
    // the cache then keeps that for the id.
    if (!picture || !*picture) picture = symbolImage(collectible.symbol, Color::rgba(0.82, 0.17, 0.2, 1), 96);
    return cache.emplace(collectible.id, *picture).first->second;
}

void KeepsakeController::fallAnimation(const std::shared_ptr<Layer>& layer, const std::vector<Point>& points,
                                       const OverlayWindow& panel) {
    const double duration = fallDuration(points.size());
    KeyframeAnimation path("position");
    Path line;
    line.reserve(points.size() + 1);
    line.moveTo(panel.localPoint(points.front()));
    for (size_t i = 1; i < points.size(); ++i) line.lineTo(panel.localPoint(points[i]));
    path.path = std::move(line);
    path.duration = duration;
    KeyframeAnimation spin("transform.rotation.z");
    // Ends at zero, so the keepsake lands upright.
    spin.values = {0.0, 0.25, -0.2, 0.12, -0.05, 0.0};
    spin.duration = duration;
    AnimationGroup group;
    group.duration = duration;
    group.add(std::move(path));
    group.add(std::move(spin));
    Transaction::Scope scope;
    // The layer's own position is already the end, so it stays there when the animation is
    // removed.
    layer->setPosition(panel.localPoint(points.back()));
    layer->addAnimation(group, "fall", mediaNow());
}

void KeepsakeController::land(Layer& layer) {
    KeyframeAnimation squash("transform.scale.y");
    squash.values = {1.0, 0.82, 1.06, 1.0};
    squash.keyTimes = {0, 0.3, 0.7, 1};
    squash.duration = 0.28;
    layer.addAnimation(squash, "land", mediaNow());
}

void KeepsakeController::appear(Layer& layer) {
    BasicAnimation fade("opacity");
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 0.4;
    layer.addAnimation(fade, "appear", mediaNow());
}

void KeepsakeController::fadeOut(const std::shared_ptr<Layer>& layer) {
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.duration = 0.4;
    // Holds the layer at zero opacity until the timer removes it; otherwise it could flash back to
    // full opacity in between.
    fade.fillMode = FillMode::Forwards;
    fade.removedOnCompletion = false;
    layer->addAnimation(fade, "fade", mediaNow());
    MainLoop::main().after(0.4, [layer] {
        Transaction::Scope scope;
        layer->removeFromSuperlayer();
    });
}

void KeepsakeController::wiggle(Layer& layer) {
    KeyframeAnimation shake("transform.rotation.z");
    shake.values = {0.0, 0.2, -0.16, 0.1, -0.05, 0.0};
    shake.duration = 0.5;
    layer.addAnimation(shake, "wiggle", mediaNow());
}

// MARK: - Pointer

std::shared_ptr<OverlayWindow> KeepsakeController::overlay() const {
    // While one is held, its own screen stays the reference even if the pointer crosses to
    // another, so drag points keep converting with the same frame.
    if (m_heldID) {
        auto it = m_items.find(*m_heldID);
        if (it != m_items.end()) return overlayOf(it->second.screen);
    }
    const std::optional<Point> pointer = m_services.pointerLocation();
    if (!pointer) return nullptr;
    for (const auto& [id, panel] : m_services.overlays())
        if (panel && panel->screenInfo().frame.contains(*pointer)) return panel;
    return nullptr;
}

std::optional<CollectibleID> KeepsakeController::hitTest(Point p) const {
    const auto panel = overlay();
    if (!panel) return std::nullopt;
    const uint32_t display = panel->screenInfo().id;
    // The point is local to the pointer's panel, so only keepsakes on that display are compared.
    // The frame is widened by 2 pt to make small ones easier to hit.
    for (const auto& [id, item] : m_items)
        if (item.screen == display && item.phase == Phase::lying && !item.layer->isHidden() &&
            item.layer->frame().insetBy(-2, -2).contains(p))
            return id;
    return std::nullopt;
}

void KeepsakeController::mouseDown(Point p, double time) {
    const std::optional<CollectibleID> id = hitTest(p);
    const auto panel = overlay();
    if (!id || !panel) return;
    const Rect& of = panel->screenInfo().overlayFrame;
    const Point global{p.x + of.minX(), p.y + of.minY()};
    Item& item = m_items.at(*id);
    m_heldID = id;
    item.phase = Phase::held;
    // The pointer's offset from the keepsake's foot, kept during the drag so that the picture does
    // not jump to the pointer.
    m_grip = {global.x - item.point.x, global.y - item.point.y};
    m_trail.assign(1, {global, time});
    m_pressStart = Sample{global, time};
    BasicAnimation lift("transform.scale");
    lift.to = 1.12;
    lift.duration = 0.12;
    lift.fillMode = FillMode::Forwards;
    lift.removedOnCompletion = false;
    // The lift shows from now, however late the press is handled.
    item.layer->addAnimation(lift, "held", mediaNow());
}

void KeepsakeController::mouseDragged(Point p, double time) {
    if (!m_heldID) return;
    auto it = m_items.find(*m_heldID);
    if (it == m_items.end()) return;
    Item& item = it->second;
    const auto panel = overlayOf(item.screen);
    if (!panel) return;
    const Rect& of = panel->screenInfo().overlayFrame;
    const Point global{p.x + of.minX(), p.y + of.minY()};
    m_trail.push_back({global, time});
    // The sample just added has age zero, so the trail is not left empty.
    std::erase_if(m_trail, [&](const Sample& s) { return time - s.time > kTrailAge; });
    item.point = {global.x - m_grip.x, global.y - m_grip.y};
    const double vx = releaseVelocity().x;
    Transaction::Scope scope;
    item.layer->setPosition(panel->localPoint(item.point));
    // Tilts with the sideways speed: 500 pt/s to the right gives -0.3 radians, and the limit of
    // 0.35 is reached at about 583 pt/s.
    item.layer->setTransform(AffineTransform::rotation(std::clamp(-0.0006 * vx, -0.35, 0.35)));
}

// The mean velocity over the kept trail: 60 pt in 0.1 s gives 600 pt/s. Spans of 0.01 s or less
// count as standing still, which avoids dividing by almost nothing.
Point KeepsakeController::releaseVelocity() const {
    if (m_trail.empty()) return {0, 0};
    const Sample& first = m_trail.front();
    const Sample& last = m_trail.back();
    const double dt = last.time - first.time;
    if (dt <= 0.01) return {0, 0};
    return {(last.point.x - first.point.x) / dt, (last.point.y - first.point.y) / dt};
}

void KeepsakeController::mouseUp(Point, double time) {
    if (!m_heldID) return;
    auto it = m_items.find(*m_heldID);
    if (it == m_items.end()) {
        m_heldID.reset();
        return;
    }
    const CollectibleID id = *m_heldID;
    m_heldID.reset();
    Item& item = it->second;
    // A press shorter than 0.35 s that ends less than 4 pt from its start is a click. The keepsake
    // wiggles and lies down again with its window and expiry unchanged, and the store is not told.
    if (m_pressStart && time - m_pressStart->time < 0.35) {
        const Point at{item.point.x + m_grip.x, item.point.y + m_grip.y};
        if (std::hypot(at.x - m_pressStart->point.x, at.y - m_pressStart->point.y) < 4) {
            item.phase = Phase::lying;
            item.layer->removeAnimation("held");
            wiggle(*item.layer);
            return;
        }
    }
    const Point v0 = releaseVelocity();
    // Keeps 0.8 of the hand's speed within limits, with more room upwards than downwards: 600 pt/s
    // sideways becomes 480, and 1000 upwards is cut to 700.
    const Point v{std::clamp(0.8 * v0.x, -900.0, 900.0), std::clamp(0.8 * v0.y, -400.0, 700.0)};
    const std::vector<ScreenInfo> all = screens();
    // fallFrom takes its panel from item.screen, so the screen has to be updated before the fall
    // starts.
    if (const std::optional<ScreenInfo> s = ScreenInfo::containing(all, item.point)) item.screen = s->id;
    if (!all.empty()) {
        const ScreenInfo s = ScreenInfo::containing(all, item.point).value_or(all.front());
        const double w = item.layer->bounds().width();
        // The inner max keeps the upper bound from dropping below the lower one on a screen
        // narrower than the picture, which std::clamp does not allow.
        item.point.x = std::clamp(item.point.x, s.frame.minX() + w / 2, std::max(s.frame.minX() + w / 2, s.frame.maxX() - w / 2));
        item.point.y = std::clamp(item.point.y, s.overlayFrame.minY(), s.overlayFrame.maxY());
    }
    item.window.reset();
    // No window is left out here, so a keepsake may land again on the window it was lifted from.
    fallFrom(id, std::nullopt, item.point, v);
}

}  // namespace tevra
