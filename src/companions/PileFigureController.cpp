/*
 * Moves the snowballs and snowmen of each display between the saved state and the screen. rebuild
 * writes any pending save, empties the lists and reads the season's entries back: ground figures
 * are placed at once, while those with a saved rest wait until updateWindows has brought a first
 * window list and restorePending lets them fall. Changes go the other way through scheduleSave and
 * persist, which replaces the season's entries of the displays in m_placed. An entry in the
 * pointer router forwards presses and drags to the controller while a figure is there to grab or
 * one is in hand.
 */
#include "companions/PileFigureController.h"

#include <algorithm>
#include <cmath>

#include "events/WallpaperManager.h"
#include "platform/render/Layer.h"
#include "stage/HotspotController.h"
#include "stage/Hotspot.h"
#include "stage/OverlayWindow.h"
#include "stage/ScreenInfo.h"
#include "state/PileFigure.h"
#include "state/SoundPlayer.h"
#include "state/Store.h"

namespace tevra {

namespace {
constexpr double kSaveDelay = 1;  // s after the last change

// The controller's entry in the pointer router; forwards while the controller lives.
class FigureHotspot final : public Hotspot {
public:
    explicit FigureHotspot(PileFigureController* owner) : owner(owner) {}
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override {
        return owner ? owner->overlayUnderPointer() : nullptr;
    }
    bool hitTest(Point p) override {
        if (!owner) return false;
        const auto overlay = owner->overlayUnderPointer();
        return overlay && owner->figureAt(overlay->screenInfo().id, p) != nullptr;
    }
    void mouseDown(Point p, double time) override {
        if (!owner) return;
        if (const auto overlay = owner->overlayUnderPointer()) owner->pickUp(*overlay, p, time);
    }
    void mouseDragged(Point p, double time) override {
        if (owner) owner->dragHeld(p, time);
    }
    void mouseUp(Point p, double time) override {
        if (!owner) return;
        // The release point goes in as a last drag step, so releaseHeld starts from where the
        // button came up.
        owner->dragHeld(p, time);
        owner->releaseHeld();
    }
    PileFigureController* owner;  // cleared by the controller's destructor
};
}  // namespace

PileFigureController::PileFigureController(Store& store)
    : isLive([](const OverlayWindow& overlay) { return overlay.isActive(); }),
      playSound([](const AssetName& name) { SoundPlayer::shared().play(name, 1, 0); }),
      m_store(store),
      m_hotspot(std::make_shared<FigureHotspot>(this)) {}

PileFigureController::~PileFigureController() {
    // The router may still share the hotspot after this object is gone; without an owner its
    // methods do nothing and its hit test answers false.
    static_cast<FigureHotspot&>(*m_hotspot).owner = nullptr;
    // Cancelling drops a pending save without writing it; persist() has to run earlier if it is to
    // be kept.
    m_saveTask.cancel();
    if (auto router = hotspots.lock()) router->unregisterHotspot(m_hotspot.get());
}

MainLoop::Job PileFigureController::whileAlive(std::function<void(PileFigureController&)> action) {
    // The job holds m_alive only weakly, so once the controller and its m_alive are destroyed the
    // lock fails and the raw self pointer is not used.
    return [alive = std::weak_ptr<int>(m_alive), self = this, action = std::move(action)] {
        if (alive.lock()) action(*self);
    };
}

// Compared by node, since a figure's place in its list can change while it is carried.
bool PileFigureController::isHeld(const Figure& f) const { return m_held && f.node == m_held->node; }

std::shared_ptr<OverlayWindow> PileFigureController::overlayOf(uint32_t display) const {
    const OverlayMap& map = overlays();
    auto it = map.find(display);
    return it != map.end() ? it->second : nullptr;
}

std::vector<PileFigureController::Figure>* PileFigureController::listOf(uint32_t display) {
    auto it = m_placed.find(display);
    return it != m_placed.end() ? &it->second : nullptr;
}

bool PileFigureController::isShown(const Figure& f) const { return f.node && !f.node->root->isHidden(); }

// MARK: - The season's figure and rebuild

void PileFigureController::figureDidSet(const PileFigure* previous) {
    // True when exactly one of the two is null, that is, when a figure was added or removed. With
    // both null neither branch runs.
    if (!previous != !figure) {
        rebuild();
    } else if (previous && figure &&
               (previous->ball != figure->ball || previous->levels != figure->levels ||
                previous->dressing.size() != figure->dressing.size())) {
        rebuild();
    }
}

// Also forgets the waiting entries in m_pending, but leaves the Store alone. Whoever needs unsaved
// changes must call persist first, as rebuild does, because persist writes from these same lists.
void PileFigureController::removeAllLayers() {
    m_held.reset();
    m_aimed.reset();
    for (auto& [id, splat] : m_splats) splat.layer->removeFromSuperlayer();
    m_splats.clear();
    for (auto& [display, list] : m_placed)
        for (Figure& f : list) f.node->root->removeFromSuperlayer();
    m_placed.clear();
    m_pending.clear();
}

// Saved values are fitted to the current spec: with 3 levels and a maxRadius of 40, saved radii
// {50, 20, 0.5, 9} become {40, 20, 1}. The figure starts as resting on the ground whatever its
// saved rest was; for a waiting figure the flight that follows settles where it stands.
std::optional<PileFigureController::Figure> PileFigureController::restore(const SavedFigure& saved,
                                                                         const PileFigure& spec,
                                                                         OverlayWindow& overlay, double y) {
    std::vector<double> radii;
    const size_t levels = size_t(std::max(spec.levels, 0));
    for (size_t i = 0; i < saved.radii.size() && i < levels; ++i)
        radii.push_back(std::clamp(saved.radii[i], 1.0, std::max(spec.maxRadius, 1.0)));
    // A figure without levels leaves nothing to stand.
    if (radii.empty()) return std::nullopt;
    const ScreenInfo& screen = overlay.screenInfo();
    const double r0 = radii.front();
    // Keeps the bottom ball inside the display: at width 1000 and radius 30, a saved 990 becomes
    // 970 and 10 becomes 30. On a display narrower than the ball the right-hand limit wins, a case
    // in which std::clamp would be undefined.
    const double x = std::min(screen.frame.width() - r0, std::max(saved.x, r0));
    auto node = std::make_shared<FigureNode>(spec, rule, screen.scale);
    node->layout(radii, x, y, spec.nest);
    if (radii.size() == levels) pop(spec, radii, Motion::immediate, *node);
    overlay.interactive()->addSublayer(node->root);
    Figure f{x, y, std::move(radii), std::move(node), Rest::ground(), false};
    // Height 0 means the ground. Figures restored higher up are about to fly and find their own
    // landing.
    if (y == 0) keepOffHiddenGround(f, screen);
    return f;
}

// Measures with the widest ball, which need not be the bottom one. f.y is local while the deck
// height and the bar are global, hence the subtractions of the overlay's origin.
bool PileFigureController::keepOffHiddenGround(Figure& f, const ScreenInfo& screen) const {
    if (f.rest.kind != Rest::Kind::ground || f.radii.empty() || !figure) return false;
    const Point o = screen.overlayFrame.origin;
    const double m = *std::max_element(f.radii.begin(), f.radii.end());
    const std::optional<Rect> bar = dockBar();
    const std::optional<double> deck = deckUnder(bar, screen.frame, o.x + f.x - m, 2 * m);
    if (!deck) return false;
    // The bar is dereferenced from here on, which relies on deckUnder answering none when there is
    // no bar.
    const double lo = bar->minX() - o.x, hi = bar->maxX() - o.x;
    if (hi - lo >= 2 * m) {
        // With a bar from 200 to 600 and m = 30, an x of 210 moves to 230, so the widest ball
        // stays within the bar's ends.
        f.x = std::clamp(f.x, lo + m, hi - m);
        f.y = *deck - o.y;
        f.rest = Rest::dock();
    } else {
        const double left = lo - m - 4, right = hi + m + 4;
        const bool leftFits = left >= m, rightFits = right <= screen.frame.width() - m;
        // Takes the nearer side if both fit, otherwise the one that fits, and the right if neither
        // does. For a bar from 300 to 340 and m = 30 the places are 266 and 374, and an x of 310
        // goes to 266. The figure still rests on the ground, at its old height.
        f.x = leftFits && (!rightFits || f.x < 0.5 * (lo + hi)) ? left : right;
    }
    f.node->layout(f.radii, f.x, f.y, figure->nest);
    return true;
}

void PileFigureController::rebuild() {
    // Has to come before removeAllLayers, which empties the lists that persist writes.
    persist();
    removeAllLayers();
    if (!enabled || !figure) {
        updateHotspot();
        return;
    }
    const PileFigure& spec = *figure;
    const PersistedState& state = m_store.state();
    for (const auto& [display, overlay] : overlays()) {
        std::vector<Figure> list;
        if (auto it = state.figures.find(WallpaperManager::displayKey(display)); it != state.figures.end()) {
            for (const SavedFigure& entry : it->second) {
                if (entry.season != seasonID || entry.radii.empty()) continue;
                // A saved rest means a window or the Dock, so the entry waits for the window list;
                // ground figures need none.
                if (entry.rest) {
                    m_pending[display].push_back(entry);
                } else if (auto f = restore(entry, spec, *overlay, 0)) {
                    list.push_back(std::move(*f));
                }
            }
        }
        // Stored even when empty: persist walks m_placed, so a display with an empty list has its
        // old entries cleared, while one missing here keeps them.
        m_placed[display] = std::move(list);
    }
    restorePending();
    layoutFigures();
    updateHotspot();
}

void PileFigureController::restorePending() {
    if (!m_haveWindows || !figure) return;
    const PileFigure& spec = *figure;
    // Emptied before the flights start, so the entries are not restored twice or written once more
    // beside the figures made from them.
    const auto waiting = std::exchange(m_pending, {});
    // While this is above zero, landings only ask for a layout; the one pass runs after the loop.
    ++m_launching;
    for (const auto& [display, entries] : waiting) {
        // Entries of displays without an overlay stay in the Store for their display.
        const auto overlay = overlayOf(display);
        if (!overlay) continue;
        for (const SavedFigure& entry : entries) {
            // Starts 2 pt above the saved height, so a figure saved at 500 falls from 502 and the
            // surface it stood on is still below it.
            const double start = entry.y.value_or(0) + 2;
            std::optional<Figure> f = restore(entry, spec, *overlay, start);
            if (!f) continue;
            // Node and x are copied out first, because f is moved into the list before fly is
            // called.
            const std::shared_ptr<FigureNode> node = f->node;
            const double x = f->x;
            m_placed[display].push_back(std::move(*f));
            // Falls at once onto whatever is under it now; the place it had is still saved.
            fly(node, *overlay,
                {.at = {x, start}, .motion = Motion::immediate, .saving = Saving::skip});
        }
    }
    if (--m_launching == 0 && std::exchange(m_layoutWanted, false)) layoutFigures();
}

// MARK: - Saving

SavedFigure PileFigureController::saved(const Figure& f) const {
    SavedFigure s;
    s.season = seasonID;
    s.x = f.x;
    s.radii = f.radii;
    switch (f.rest.kind) {
    case Rest::Kind::window:
        s.y = f.y;
        s.rest = "window";
        break;
    case Rest::Kind::dock:
        s.y = f.y;
        s.rest = "dock";
        break;
    // Leaves y and rest unset, which is how rebuild tells a ground figure from one that must wait
    // for windows.
    case Rest::Kind::ground:
        break;
    }
    return s;
}

// Entries are tagged with the seasonID of this moment, not of when the figure was made, so a
// pending save must be written before seasonID changes.
void PileFigureController::persist() {
    if (!m_savePending) return;
    m_saveTask.cancel();
    m_saveTask = {};
    m_savePending = false;
    std::map<std::string, std::vector<SavedFigure>> lists;
    for (const auto& [display, list] : m_placed) {
        std::vector<SavedFigure>& out = lists[WallpaperManager::displayKey(display)];
        for (const Figure& f : list) out.push_back(saved(f));
        // Figures still waiting for windows are written back unchanged; the season's stored list
        // is replaced as a whole and would lose them otherwise.
        if (auto it = m_pending.find(display); it != m_pending.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    const std::string& season = seasonID;
    m_store.update([&](PersistedState& state) {
        for (auto& [key, list] : lists) {
            std::vector<SavedFigure>& stored = state.figures[key];
            // Other seasons' entries stay: a list with 2 of another season and 3 of this one,
            // saved with 1 figure standing, ends up with 3.
            std::erase_if(stored, [&](const SavedFigure& s) { return s.season == season; });
            stored.insert(stored.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        }
        std::erase_if(state.figures, [](const auto& entry) { return entry.second.empty(); });
    });
}

void PileFigureController::scheduleSave() {
    // Each change restarts the delay: changes at 0, 0.5 and 0.9 s lead to one write at 1.9 s.
    m_saveTask.cancel();
    m_savePending = true;
    m_saveTask = MainLoop::main().after(kSaveDelay, whileAlive([](PileFigureController& self) { self.persist(); }));
}

void PileFigureController::removeSaved(PersistedState& state, const std::string& season) {
    for (auto& [key, list] : state.figures)
        std::erase_if(list, [&](const SavedFigure& s) { return s.season == season; });
    std::erase_if(state.figures, [](const auto& entry) { return entry.second.empty(); });
}

void PileFigureController::clearAll() {
    // What stood on the desktop is not written.
    m_saveTask.cancel();
    m_saveTask = {};
    m_savePending = false;
    removeAllLayers();
    updateHotspot();
    const std::string season = seasonID;
    // Goes through the keys of all displays, connected or not, whereas persist touches only those
    // in m_placed.
    m_store.update([&](PersistedState& state) { removeSaved(state, season); });
}

// MARK: - Windows and the pointer router

void PileFigureController::updateWindows(const std::vector<TrackedWindow>& windows,
                                         const std::vector<TrackedWindow>& ownWindows) {
    // The first call gets through even with two empty lists, since it is what releases the waiting
    // figures.
    if (m_haveWindows && windows == m_windows && ownWindows == m_ownWindows) return;
    m_windows = windows;
    m_ownWindows = ownWindows;
    if (!m_haveWindows) {
        // Set before restorePending, which returns at once without it, and after the lists are
        // stored, so the flights see the new windows.
        m_haveWindows = true;
        restorePending();
    }
    layoutFigures();
}

void PileFigureController::updateHotspot() {
    auto router = hotspots.lock();
    if (!router) return;
    const bool any = std::any_of(m_placed.begin(), m_placed.end(), [](const auto& e) { return !e.second.empty(); });
    // A held figure keeps the entry in place even when disabled or with empty lists, so the drag
    // still receives its release.
    if ((enabled && any) || m_held) {
        router->registerHotspot(m_hotspot);
        if (router->isOn) router->start();
    } else {
        // The router stops polling by itself once its table is empty.
        router->unregisterHotspot(m_hotspot.get());
    }
}

// MARK: - The developer's snowman

void PileFigureController::spawnNow() {
    if (!enabled || !figure) return;
    const PileFigure& spec = *figure;
    const double all[] = {spec.maxRadius, 0.68 * spec.maxRadius, 0.46 * spec.maxRadius};
    // A maxRadius of 50 gives 50, 34 and 23; two levels take the first two, and more than three
    // still give three balls.
    const std::vector<double> radii(all, all + std::clamp(spec.levels, 0, 3));
    if (radii.empty()) return;
    bool spawned = false;
    for (const auto& [display, overlay] : overlays()) {
        spawned = true;
        const ScreenInfo& screen = overlay->screenInfo();
        const double x = 0.25 * screen.frame.width();
        auto node = std::make_shared<FigureNode>(spec, rule, screen.scale);
        Figure f{x, 0, radii, node, Rest::ground(), false};
        node->layout(radii, x, 0, spec.nest);
        // Runs after the first layout and lays the node out again if it moves the figure onto or
        // beside the Dock.
        keepOffHiddenGround(f, screen);
        pop(spec, radii, calm ? Motion::immediate : Motion::animated, *node);
        if (!calm) finishBurst(rule, radii, spec.nest, *node);
        overlay->interactive()->addSublayer(node->root);
        m_placed[display].push_back(std::move(f));
    }
    // Played once however many displays got a snowman, and not at all without an overlay.
    if (spawned && spec.chime) playSound(*spec.chime);
    updateHotspot();
}

// MARK: - Geometry

Rect PileFigureController::bounds(const std::vector<double>& radii, double x, double nest) {
    const std::vector<double> offsets = FigureNode::ballOffsets(radii, nest);
    const double m = radii.empty() ? 0 : *std::max_element(radii.begin(), radii.end());
    const double top = offsets.empty() ? 0 : offsets.back();
    const double rt = radii.empty() ? 0 : radii.back();
    // For radii {50, 34, 23} and nest 0.2 the top centre is at 179.6, so the box is 160 wide and
    // 223.3 high. Empty radii give a box of no size at x.
    return {x - 1.6 * m, 0, 3.2 * m, top + 1.9 * rt};
}

bool PileFigureController::contains(const Figure& f, double nest, Point p) {
    // A flying figure cannot be grabbed, nor can a hidden one.
    if (f.flying || !f.node || f.node->root->isHidden()) return false;
    const std::vector<double> offsets = FigureNode::ballOffsets(f.radii, nest);
    for (size_t i = 0; i < f.radii.size(); ++i)
        if (std::hypot(p.x - f.x, p.y - f.y - offsets[i]) <= f.radii[i] + 3) return true;
    return false;
}

}  // namespace tevra
