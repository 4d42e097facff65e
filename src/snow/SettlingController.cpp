/*
 * Keeps a height map of snow for each surface (window tops, the Dock, the ground) and turns the
 * maps into landing fields for flakes and outlines for the overlays. rebuildSurfaces derives the
 * surfaces from windows, screens, Dock and settings and fits the maps to them. Landings, growth,
 * melting and drags then change the heights, and render, which acts only when dirty is set,
 * rebuilds fields and outlines. updateWindows also decides whether the pile of a window that left
 * is parked, held back or dropped as debris. Surfaces use desktop coordinates, maps count from
 * their surface's left edge, and fields and outlines are overlay-local.
 */
#include "snow/SettlingController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "stage/OverlayWindow.h"
#include "snow/DebrisRenderer.h"
#include "snow/DriftLayer.h"

namespace tevra {

namespace {

constexpr double kColumn = DriftHeightMap::kColumnWidth;
constexpr double kVisibleSnow = 0.05;   // a column under this shows no snow
constexpr double kRecallWindow = 0.35;  // s a fallen pile can be called back
constexpr double kParkedLife = 1800;    // s a parked pile waits for its window
constexpr double kHoldLife = 0.3;       // s the pointer's hold outlives its last sample
constexpr double kRedrawTolerance = 0.5;  // pt a column moves before its outline is rebuilt
// Moved columns closer than this are repainted as one span: each span costs a pass over the
// whole outline, the columns between cost little.
constexpr int kJoinColumns = 24;

// A started column counts as a whole one: 101 pt give 51 columns of 2 pt. A negative width counts
// as 0, and callers comparing with a map raise the result to 1, the fewest columns they expect of
// it.
int columnsFor(double width) { return int(std::ceil(std::max(width, 0.0) / kColumn)); }

// What a pile holds: a column of height h carries 2h pt².
double volumeOf(const DriftHeightMap& map) {
    return kColumn * std::accumulate(map.heights.begin(), map.heights.end(), 0.0);
}

// The diagnostic lines' numbers: shortest round-trip form, "inf" before the first desktop switch.
std::string decimalText(double v) {
    // The shortest round-trip form of a double takes at most 24 characters, so 32 are enough and
    // the error code needs no look.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}
std::string sizeText(Size s) { return "(" + decimalText(s.width) + ", " + decimalText(s.height) + ")"; }
std::string rectText(const Rect& r) {
    return "(" + decimalText(r.minX()) + ", " + decimalText(r.minY()) + ", " + decimalText(r.width()) + ", " +
           decimalText(r.height()) + ")";
}

bool hasSnow(const DriftHeightMap& map) {
    return std::any_of(map.heights.begin(), map.heights.end(), [](double h) { return h >= kVisibleSnow; });
}

// A new, empty pile whose capacity waves differently on each surface.
DriftHeightMap newMap(const SettlingSurface& surface) {
    const uint32_t n = surface.id.payload;
    double seed = 0;
    switch (surface.id.kind) {
    // The seed depends only on kind and number, so a surface gets the same waves whenever its pile
    // is made anew: window 100 gives 3 * 0.37 = 1.11. updateWindows uses this same formula for its
    // fresh piles, and the two have to stay equal.
    case SurfaceID::Kind::window: seed = double(n % 97) * 0.37; break;
    case SurfaceID::Kind::dock: seed = double(n % 89) * 0.53 + 1; break;
    case SurfaceID::Kind::ground: seed = double(n % 83) * 0.71 + 2; break;
    }
    return DriftHeightMap(surface.width, surface.maxHeight, seed);
}

std::optional<BedShelf> localShelf(const SettlingSurface& surface) {
    // The shelf comes in desktop x and the map wants it from its own left edge: a shelf from 300
    // to 500 on a surface starting at 250 becomes 50 to 250.
    if (!surface.shelf) return std::nullopt;
    BedShelf shelf = *surface.shelf;
    shelf.start -= surface.originX;
    shelf.end -= surface.originX;
    return shelf;
}

// Fits an existing pile to its surface: its columns to a new width, its bed, ends and height.
void fitMap(DriftHeightMap& map, const SettlingSurface& surface, const SettlingSurface* old) {
    // Column counts are compared, not widths, so a change within the last column leaves the pile
    // alone. The shift passed to resize is how far the left edge moved, or 0 when the surface had
    // no predecessor. Window piles usually arrive already resized, because updateWindows does that
    // before it rebuilds the surfaces.
    const int n = columnsFor(surface.width);
    if (map.columnCount() != std::max(n, 1)) map.resize(surface.width, old ? surface.originX - old->originX : 0.0);
    bool bedChanged = false;
    if (map.corner != surface.corner) {
        map.corner = surface.corner;
        bedChanged = true;
    }
    if (auto shelf = localShelf(surface); map.shelf != shelf) {
        map.shelf = shelf;
        bedChanged = true;
    }
    // Corner and shelf both have to be in the map before its bed is made, so the bed is built
    // once, after the two checks.
    if (bedChanged) map.bed = map.makeBed(map.columnCount());
    map.opensAtEnds = surface.opensAtEnds;
    // Only the capacity follows a new maximum here; the heights are left as they are, even where
    // they now exceed it.
    if (map.maxHeight != surface.maxHeight) {
        map.maxHeight = surface.maxHeight;
        map.capacity = map.makeCapacity(map.columnCount());
    }
}

bool onOverlayBand(const ScreenInfo& screen, double baseline) {
    // The lower edge has 1 pt of slack and the upper one is exclusive: an overlay from y 0 to 900
    // takes baselines from -1 up to just under 900.
    return baseline >= screen.overlayFrame.minY() - 1 && baseline < screen.overlayFrame.maxY();
}

}  // namespace

SettlingController::SettlingController(SettlingRule rule, bool debrisLog)
    : m_rule(std::move(rule)), m_debrisLog(debrisLog) {}

SettlingController::~SettlingController() = default;

DriftHeightMap* SettlingController::map(SurfaceID id) {
    // The pointer leads to the live entry, so callers must not keep it across calls that can erase
    // piles, such as updateWindows or configure. It is null for a surface without a pile.
    auto it = m_maps.find(id);
    return it == m_maps.end() ? nullptr : &it->second;
}

const LandingField* SettlingController::landingField(uint32_t display) const {
    // Null until a render has built a field for the display, and again once the display is gone.
    // The field is rebuilt in place, so its contents change with later renders.
    auto it = m_landingFields.find(display);
    return it == m_landingFields.end() ? nullptr : &it->second;
}

CornerShape SettlingController::defaultWindowCorner(const TrackedWindow& window) {
    if (window.isWidget) return {37.9, 2.95};
    return CornerShape::forWindow(window.pid);
}

// MARK: - Surfaces

SurfaceMap SettlingController::makeSurfaces(const std::vector<TrackedWindow>& windows,
                                            const std::vector<ScreenInfo>& screens,
                                            const std::optional<DockInfo>& dock, SurfaceSwitches switches,
                                            double windowMaxHeight, double groundMaxHeight,
                                            const WindowCornerFn& windowCorner) {
    // Works from its arguments alone, so equal input gives equal surfaces; rebuildSurfaces relies
    // on this when it compares the result with the surfaces it had to decide whether to redraw.
    SurfaceMap out;
    if (switches.settleOnWindows) {
        for (const TrackedWindow& w : windows) {
            const Rect& f = w.frame;
            const double top = f.maxY();
            SettlingSurface s;
            s.id = SurfaceID::window(w.id);
            // Smaller zIndex means nearer the front, and the strict comparison also leaves out the
            // window itself. With a top at 500 and a maximum height of 30, front windows that
            // overlap in x count when their bottom edge lies between 499 and 532, both ends
            // excluded.
            for (const TrackedWindow& v : windows) {
                const Rect& g = v.frame;
                // A window in front whose bottom edge hangs just above this top cuts the pile's height.
                if (v.zIndex < w.zIndex && g.minX() < f.maxX() && g.maxX() > f.minX() && g.minY() > top - 1 &&
                    g.minY() < top + windowMaxHeight + 2)
                    s.ceilings.push_back(g);
            }
            s.corner = windowCorner ? windowCorner(w) : CornerShape{};
            // Each rounded corner may take at most a quarter of the width, so the two together
            // leave at least half of it flat: a window 60 pt wide gets corners of 15 pt at most.
            s.corner.extent = std::max(0.0, std::min(s.corner.extent, f.width() * 0.25));
            s.originX = f.minX();
            s.width = f.width();
            s.baseline = top;
            s.visible = w.visibleTop.ranges;
            s.maxHeight = windowMaxHeight;
            s.opensAtEnds = true;
            out.insert_or_assign(s.id, std::move(s));
        }
    }
    if (switches.dockPile && dock && dock->holdsPile &&
        std::any_of(screens.begin(), screens.end(), [&](const ScreenInfo& s) { return s.id == dock->screenID; })) {
        const Rect& bar = dock->bar;
        SettlingSurface s;
        s.id = SurfaceID::dock(dock->screenID);
        s.originX = bar.minX();
        s.width = bar.width();
        s.baseline = bar.maxY();
        // With a shelf, snow shows on that part alone, although the surface itself still spans the
        // whole bar.
        if (dock->shelf) s.visible = {{dock->shelf->start, dock->shelf->end}};
        else s.visible = {{bar.minX(), bar.maxX()}};
        s.maxHeight = groundMaxHeight;  // the Dock pile is as deep as the ground's
        // The corner's extent stops at half the bar's height, so a low bar does not get corners
        // taller than itself.
        s.corner = {std::min(dock->corner.extent, bar.height() * 0.5), dock->corner.exponent};
        s.opensAtEnds = true;
        s.shelf = dock->shelf;
        out.insert_or_assign(s.id, std::move(s));
    }
    if (switches.groundDrift) {
        for (const ScreenInfo& screen : screens) {
            const Rect& frame = screen.frame;
            SettlingSurface s;
            s.id = SurfaceID::ground(screen.id);
            s.originX = frame.minX();
            s.width = frame.width();
            s.baseline = screen.overlayFrame.minY();
            // Visible ground starts as the full width of the screen and is then cut by the Dock
            // and by each window that stands in it.
            IntervalSet visible({{frame.minX(), frame.maxX()}});
            // A Dock hides the ground under it even while it carries no snow itself.
            if (dock && dock->screenID == screen.id) visible.subtract(dock->bar.minX() - 4, dock->bar.maxX() + 4, 12);
            for (const TrackedWindow& w : windows) {
                const Rect& f = w.frame;
                // Only windows that reach into the band from the baseline up to the ground's
                // maximum height hide ground, and they must overlap the screen in x. A window
                // floating higher leaves the drift under it visible.
                if (!(f.minY() < s.baseline + groundMaxHeight && f.maxY() > s.baseline && f.maxX() > frame.minX() &&
                      f.minX() < frame.maxX()))
                    continue;
                // Each range is split around the window, and remainders of 12 pt or less are
                // dropped. From 0 to 1000, a window from 10 to 400 leaves just 400 to 1000, since
                // the 10 pt on its left are too narrow. A window covering the whole range leaves
                // nothing of it.
                std::vector<ClosedRange<double>> cut;
                for (const ClosedRange<double>& r : visible.ranges) {
                    if (f.minX() >= r.upper || r.lower >= f.maxX()) {
                        cut.push_back(r);
                        continue;
                    }
                    if (f.minX() > r.lower && f.minX() - r.lower > 12) cut.push_back({r.lower, f.minX()});
                    if (r.upper > f.maxX() && r.upper - f.maxX() > 12) cut.push_back({f.maxX(), r.upper});
                }
                visible.ranges = std::move(cut);
            }
            s.visible = std::move(visible.ranges);
            s.maxHeight = groundMaxHeight;
            // The ground is flat to its ends and closed there, unlike window tops and the Dock,
            // which have corners and are open at both ends.
            s.corner = {0, 2};
            s.opensAtEnds = false;
            out.insert_or_assign(s.id, std::move(s));
        }
    }
    return out;
}

void SettlingController::rebuildSurfaces() {
    // This reads m_windows, screens, dock and m_config, so callers have to store new values first.
    // It sets dirty at most; showing the result takes a render afterwards.
    const SurfaceSwitches switches{m_config.settleOnWindows, m_config.groundDrift, m_config.dockPile};
    SurfaceMap next = makeSurfaces(m_windows, screens, dock, switches, m_rule.windowMaxHeight * m_config.depthScale,
                                   m_rule.groundMaxHeight * m_config.depthScale, windowCorner);
    // m_surfaces is replaced only after this loop, because fitMap needs the previous left edge to
    // keep snow in place. When the loop ends, each new surface has a map, an empty one if it had
    // none.
    for (const auto& [id, surface] : next) {
        auto old = m_surfaces.find(id);
        auto it = m_maps.find(id);
        if (it == m_maps.end()) it = m_maps.emplace(id, newMap(surface)).first;
        fitMap(it->second, surface, old == m_surfaces.end() ? nullptr : &old->second);
    }
    // Spill waiting for a surface that no longer exists is forgotten.
    std::erase_if(m_spill, [&](const auto& entry) { return !next.contains(entry.first); });
    // Window and Dock piles outlive their surfaces: the window update and the shelved Dock use them.
    std::erase_if(m_maps, [&](const auto& entry) {
        return entry.first.kind == SurfaceID::Kind::ground && !next.contains(entry.first);
    });
    // This catches changes of the surfaces only. Code that changes heights or erases piles cannot
    // count on it and has to see to dirty itself.
    if (next != m_surfaces) dirty = true;
    m_surfaces = std::move(next);
    // The last Dock that held a pile is remembered and stays untouched while the Dock holds none,
    // so render can go on drawing the pile for as long as keepsDockDrawn asks for it.
    if (dock && dock->holdsPile) {
        m_shelvedDock = dock;
        auto it = m_surfaces.find(SurfaceID::dock(dock->screenID));
        m_shelvedDockSurface = it == m_surfaces.end() ? std::nullopt : std::optional(it->second);
    }
}

void SettlingController::updateDock(const std::optional<DockInfo>& newDock) {
    if (newDock == dock) return;
    // The new Dock is stored before the rebuild, which reads it, and the refill comes after the
    // rebuild, because it fills only ground that is visible by then. When the Dock moves to
    // another screen, the ground it left is the one refilled.
    const std::optional<DockInfo> old = std::exchange(dock, newDock);
    rebuildSurfaces();
    dirty = true;  // the landing fields carry the dock's cover even where its surfaces stay the same
    if (old) refillUnderDock(*old);
    render();
}

// The ground the old bar hid shows snow at once, ramped between the fill on either side.
void SettlingController::refillUnderDock(const DockInfo& old) {
    const SurfaceID id = SurfaceID::ground(old.screenID);
    auto surface = m_surfaces.find(id);
    auto map = m_maps.find(id);
    if (surface == m_surfaces.end() || map == m_maps.end()) return;
    // The same 4 pt margin that makeSurfaces cuts around the bar: a bar from 200 to 800 hid 196 to
    // 804.
    const double lo = old.bar.minX() - 4, hi = old.bar.maxX() + 4;
    const double originX = surface->second.originX;
    m_before = map->second.heights;
    for (const ClosedRange<double>& r : surface->second.visible) {
        // Parts of the old span that are still hidden, for example by a window, are not refilled:
        // the span is clipped to each visible range.
        if (r.lower > hi || r.upper < lo) continue;
        map->second.refill(std::max(lo, r.lower) - originX, std::min(hi, r.upper) - originX, 60);
    }
    if (map->second.heights != m_before) dirty = true;
}

void SettlingController::activeSpaceChanged(double now) {
    // updateWindows reads this time too: windows that drop out of its list less than 1 s after the
    // switch have their piles parked.
    m_lastSpaceChange = now;
    // Windows that left with the Space keep their snow for their return.
    for (auto& [n, pile] : vanishing) parked.insert_or_assign(n, ParkedPile{std::move(pile.map), pile.frame, now});
    vanishing.clear();
    for (auto& [n, pile] : recallable) {
        // Debris still young enough is taken back: its pieces are removed and the copy of the pile
        // made when it fell is parked, so the window finds its snow when it is listed again. Older
        // entries are simply dropped by the clear below.
        if (now - pile.since >= kRecallWindow) continue;  // its snow has fallen
        if (m_debrisLog) debrisLog("space switch: calling back the pile of window " + std::to_string(n));
        if (pile.tag != 0) {
            // The pieces may be on more than one screen, so each overlay's simulation is searched
            // for the tag. Tag 0 marks untagged debris and must not be searched for, as it would
            // remove unrelated pieces.
            for (const auto& [display, overlay] : overlays()) {
                DebrisRenderer* debris = overlay ? overlay->debris() : nullptr;
                if (!debris) continue;
                const uint32_t tag = pile.tag;
                if (std::erase_if(debris->simulation().pieces, [tag](const Debris& p) { return p.tag == tag; }) == 0)
                    continue;
                // A simulation emptied here is drawn once more before its pause is settled, so the
                // recalled pieces do not stay in the last picture.
                if (debris->simulation().pieces.empty()) debris->render();
                debris->updatePause();
            }
        }
        parked.insert_or_assign(n, ParkedPile{std::move(pile.map), pile.frame, now});
    }
    recallable.clear();
}

// MARK: - Windows

// A pile follows its window from list to list. It drops whole when the window is resized, sheds
// while it is dragged and falls at once when it is shaken; a window that leaves parks its pile when
// it slid away or left with the desktop, and otherwise lets it fall (with a recall tag when the
// window still exists, so that a desktop switch right after can take it back).
void SettlingController::updateWindows(const std::vector<TrackedWindow>& list, double now) {
    // The loss depends on elapsed time and not on how often lists arrive: 0.25 s takes 1 - 2^-0.5,
    // about 0.29, and two such steps leave 0.707 * 0.707, about half. A clock that stands still or
    // runs backwards takes nothing.
    const double dt = now - m_lastWindowUpdate;
    m_lastWindowUpdate = now;
    // A dragged pile loses half its snow every 0.5 s, and at most half in one update.
    const double fraction = dt <= 0 ? 0 : 1 - std::exp2(-2 * std::min(dt, 0.5));
    auto listed = [&](uint32_t n) {
        return std::any_of(list.begin(), list.end(), [n](const TrackedWindow& w) { return w.id == n; });
    };
    const double windowMax = m_rule.windowMaxHeight * m_config.depthScale;
    auto freshPile = [&](uint32_t n, double width) { return DriftHeightMap(width, windowMax, double(n % 97) * 0.37); };
    // Each drop owns its map, moved out of the live piles, together with the frame and visible
    // ranges it lay on. Rebuilding the surfaces therefore cannot refit or move snow that is about
    // to fall.
    std::vector<Drop> drops;
    if (m_config.settleOnWindows) {
        for (const TrackedWindow& w : list) {
            const uint32_t n = w.id;
            const SurfaceID id = SurfaceID::window(n);
            const std::vector<ClosedRange<double>>& visible = w.visibleTop.ranges;
            const double top = w.frame.maxY();
            // A window back in the list with no desktop switch in between gives up its recall:
            // what already falls goes on falling, and the window starts with a fresh pile.
            recallable.erase(n);
            // The last motion is remembered because a window that has left the list can no longer
            // be asked; the loop over departed windows reads it.
            if (w.motion == MotionKind::sliding) m_sliding.insert(n);
            else m_sliding.erase(n);

            // A live pile comes first, then a parked one, then one waiting to fall, and last a new
            // empty one. A pile taken back leaves its old table, so it can neither fall nor be
            // restored a second time.
            auto live = m_maps.find(id);
            if (live == m_maps.end()) {
                if (auto p = parked.find(n); p != parked.end()) {
                    live = m_maps.emplace(id, std::move(p->second.map)).first;
                    parked.erase(p);
                } else if (auto v = vanishing.find(n); v != vanishing.end()) {
                    live = m_maps.emplace(id, std::move(v->second.map)).first;
                    vanishing.erase(v);
                } else {
                    live = m_maps.emplace(id, freshPile(n, w.frame.width())).first;
                }
            }
            DriftHeightMap& pile = live->second;

            const Size size = w.frame.size;
            // Sizes are compared with the last settled size, not with the previous update, so a
            // slow resize adds up: going from 400 to 401, 402 and 403, the first two steps are
            // tolerated and the third counts as a resize. The settled size then becomes 403.
            const Size settledSize = m_settledSizes.contains(n) ? m_settledSizes.at(n) : size;
            const bool resized = std::abs(settledSize.width - size.width) > 2 ||
                                 std::abs(settledSize.height - size.height) > 2;
            m_settledSizes.insert_or_assign(n, resized ? size : settledSize);
            auto last = m_lastFrames.find(n);
            // The snow lay on the window as it was, so the drop takes the previous frame and
            // visible ranges, or the previous full width if no ranges are known. An empty pile has
            // nothing to drop and is just fitted to the new width below.
            if (resized && hasSnow(pile) && last != m_lastFrames.end()) {
                const Rect& lastFrame = last->second;
                if (m_debrisLog)
                    debrisLog("window " + std::to_string(n) + " resized " + sizeText(settledSize) + " → " +
                              sizeText(size) + ", dropping its pile");
                auto lv = m_lastVisible.find(n);
                drops.push_back({std::move(pile), lastFrame,
                                 lv != m_lastVisible.end()
                                     ? lv->second
                                     : std::vector<ClosedRange<double>>{{lastFrame.minX(), lastFrame.maxX()}},
                                 0, id});
                // The pile was moved into the drop, so it has to be replaced before anything reads
                // it again. Debt from an earlier drag is discarded with the old pile.
                m_spillDebt.erase(n);
                pile = freshPile(n, w.frame.width());
            } else if (last != m_lastFrames.end() && last->second.width() != w.frame.width()) {
                // The snow keeps its place over the desktop while the left edge moves.
                pile.resize(w.frame.width(), w.frame.minX() - last->second.minX());
            } else if (pile.columnCount() != std::max(columnsFor(w.frame.width()), 1)) {
                // Reached without a usable change of width, as for a pile just taken back from
                // parking, whose previous frame was forgotten when it left. No shift is known, so
                // the pile is fitted with its left edge in place.
                pile.resize(w.frame.width(), 0);
            }

            const bool snowy = hasSnow(pile);
            if (m_debrisLog && w.motion != MotionKind::still && snowy)
                debrisLog("window " + std::to_string(n) + " " + toString(w.motion) + " frame " + rectText(w.frame) +
                          " pile " + std::to_string(int64_t(volumeOf(pile))));
            const double vx = w.velocity.x, vy = w.velocity.y;
            if (w.motion == MotionKind::dragging && snowy) {
                double& debt = m_spillDebt[n];
                debt += pile.shed(fraction);
                // Shed snow gathers until it is worth showing: updates that shed 20, 20 and 15 pt²
                // release 55 at the third and start again from nothing.
                if (debt > 50) {
                    // The debt is a reference into the table, so its value has to be copied before
                    // the entry is erased.
                    const double amount = debt;
                    m_spillDebt.erase(n);
                    // The pieces start in even columns over the visible top and take a fifth of
                    // the window's sideways speed. Where debris cannot be released, a puff shows
                    // the same amount.
                    if (!releaseAsDebris(evenColumns(visible, amount, top), id, 0, vx * 0.2, 0, 0.15))
                        puff(visible, false, amount, w.frame);
                }
            } else if (w.motion == MotionKind::shaking && snowy) {
                // Columns and volume have to be read before the heights are cleared. Clearing
                // takes the hidden snow too, although only visible columns become debris.
                std::vector<PileColumn> columns = pileColumns(pile, visible, w.frame.minX(), top);
                const double total = volumeOf(pile);
                double debt = 0;
                if (auto d = m_spillDebt.find(n); d != m_spillDebt.end()) {
                    debt = d->second;
                    m_spillDebt.erase(d);
                }
                std::fill(pile.heights.begin(), pile.heights.end(), 0.0);
                // Snow shed earlier and not yet shown falls along with the rest, spread evenly
                // because its original columns are not recorded.
                const std::vector<PileColumn> even = evenColumns(visible, debt, top);
                columns.insert(columns.end(), even.begin(), even.end());
                if (!releaseAsDebris(columns, id, 0, vx * 0.3, std::max(vy, 0.0) * 0.3, 1.0))
                    puff(visible, true, debt + total, w.frame);
            } else if (auto d = m_spillDebt.find(n); d != m_spillDebt.end()) {
                // The drag stopped: its debt falls now; a few pt² are not worth showing.
                const double debt = d->second;
                // This also runs while a drag or shake goes on, once the pile holds no visible
                // snow any more.
                m_spillDebt.erase(d);
                if (debt > 4 && !releaseAsDebris(evenColumns(visible, debt, top), id, 0, vx * 0.2, 0, 0.15))
                    puff(visible, false, debt, w.frame);
            }
            // Stored at the end of the pass, so that everything above still compares with the
            // previous update.
            m_lastFrames.insert_or_assign(n, w.frame);
            m_lastVisible[n] = visible;  // reuses the entry's storage
        }
    }

    const bool ready = debrisReady();
    // Windows known from the last update but absent from this list have left. Their frame is
    // copied and their bookkeeping erased first, so a window that returns later is treated as new,
    // whichever way its pile goes below.
    for (auto it = m_lastFrames.begin(); it != m_lastFrames.end();) {
        const uint32_t n = it->first;
        if (listed(n)) {
            ++it;
            continue;
        }
        const Rect frame = it->second;
        it = m_lastFrames.erase(it);
        m_settledSizes.erase(n);
        m_spillDebt.erase(n);
        std::vector<ClosedRange<double>> visible{{frame.minX(), frame.maxX()}};
        if (auto lv = m_lastVisible.find(n); lv != m_lastVisible.end()) {
            visible = std::move(lv->second);
            m_lastVisible.erase(lv);
        }
        const bool wasSliding = m_sliding.erase(n) > 0;
        auto found = m_maps.find(SurfaceID::window(n));
        if (found == m_maps.end()) continue;
        DriftHeightMap pile = std::move(found->second);
        m_maps.erase(found);
        const double sinceSpaceChange = now - m_lastSpaceChange;
        if (m_debrisLog)
            debrisLog("window " + std::to_string(n) + " left, pile " + std::to_string(int64_t(volumeOf(pile))) +
                      " pt², space switch " + decimalText(sinceSpaceChange) + " s ago, sliding " +
                      (wasSliding ? "true" : "false") + ", exists " + (windowExists(n) ? "true" : "false"));
        // Both signs mean that the window is likely to return, so its pile waits untouched. Even
        // an empty pile is parked here, as the check for snow comes later.
        if (sinceSpaceChange < 1 || wasSliding) {
            // It left with the desktop or slid away: the pile waits for its return.
            parked.insert_or_assign(n, ParkedPile{std::move(pile), frame, now});
            continue;
        }
        // Three ways remain. The pile of a window that no longer exists falls with tag 0, beyond
        // recall. If the window exists but debris cannot be shown, the pile is held back until the
        // recall time is over. Otherwise it falls at once with a tag of its own.
        if (!hasSnow(pile)) continue;
        if (!windowExists(n)) {
            drops.push_back({std::move(pile), frame, std::move(visible), 0, std::nullopt});
        } else if (!ready) {
            vanishing.insert_or_assign(n, VanishingPile{std::move(pile), frame, std::move(visible), now});
            // The delay is slightly longer than the 0.35 s recall time, so the pile is old enough
            // when the job looks at it. tick makes the same check and may get there first; then
            // the job finds nothing.
            later(0.37, [this] { dropVanished(Clock::current().media()); });
        } else {
            // Tags wrap from the largest value to 1, skipping 0, which stands for debris without
            // recall.
            lastTag = lastTag == std::numeric_limits<uint32_t>::max() ? 1 : lastTag + 1;
            // The recall entry copies the pile; the next line moves the original into the drop, so
            // the two must stay in this order.
            recallable.insert_or_assign(n, RecallablePile{pile, frame, now, lastTag});
            drops.push_back({std::move(pile), frame, std::move(visible), lastTag, std::nullopt});
        }
    }
    std::erase_if(m_sliding, [&](uint32_t n) { return !listed(n); });
    std::erase_if(parked, [&](const auto& entry) { return now - entry.second.since >= kParkedLife; });
    // rebuildSurfaces builds from m_windows, so the new list has to be stored before it.
    m_windows = list;
    // The dropped snow is gone from the picture before its debris is first drawn.
    rebuildSurfaces();
    render();
    for (Drop& drop : drops) fall(drop.map, drop.frame, drop.visible, drop.tag, drop.source);
}

// A whole pile falls from where its window was, or puffs where no debris shows.
void SettlingController::fall(const DriftHeightMap& pile, const Rect& frame,
                              std::span<const ClosedRange<double>> visible, uint32_t tag,
                              std::optional<SurfaceID> source) {
    // The map's columns become desktop positions along the top edge of the old frame. The tag
    // travels with the debris, which is how activeSpaceChanged finds the pieces again.
    const std::vector<PileColumn> columns = pileColumns(pile, visible, frame.minX(), frame.maxY());
    if (m_debrisLog)
        debrisLog("dropping " + std::to_string(columns.size()) + " columns, " +
                  std::to_string(int64_t(volumeOf(pile))) + " pt², from y " + decimalText(frame.maxY()));
    if (!releaseAsDebris(columns, source, tag, 0, 0, 0)) puff(visible, true, volumeOf(pile), frame);
}

void SettlingController::dropVanished(double now) {
    bool any = false;
    for (auto it = vanishing.begin(); it != vanishing.end();) {
        // Piles that are too young stay for a later call, and may still be taken back by
        // updateWindows or a desktop switch until then.
        if (now - it->second.since < kRecallWindow) {
            ++it;
            continue;
        }
        // The pile is moved out before its entry is erased, since fall still needs its map, frame
        // and ranges.
        const VanishingPile pile = std::move(it->second);
        it = vanishing.erase(it);
        any = true;
        if (hasSnow(pile.map)) fall(pile.map, pile.frame, pile.visible, 0, std::nullopt);
    }
    if (any) render();
}

bool SettlingController::debrisAvailable(const OverlayMap& overlays) {
    // One overlay without debris makes this false for all of them. An empty set gives true, which
    // is why debrisReady asks separately whether there are overlays.
    return std::all_of(overlays.begin(), overlays.end(),
                       [](const auto& entry) { return entry.second && entry.second->debris() != nullptr; });
}

bool SettlingController::debrisReady() const {
    const OverlayMap& shown = overlays();
    return m_config.showBursts && !shown.empty() && debrisAvailable(shown);
}

// MARK: - Landing, growth and melt

void SettlingController::absorbLandings(std::span<const Landing> landings, const ScreenInfo& screen) {
    if (m_debrisLog) {
        // The log sums the landings per surface and counts only those with a spread, so single
        // flakes do not flood it.
        std::vector<std::pair<SurfaceID, double>> lumps;
        for (const Landing& l : landings) {
            if (l.spread <= 0) continue;
            auto it = std::find_if(lumps.begin(), lumps.end(), [&](const auto& e) { return e.first == l.surface; });
            if (it == lumps.end()) lumps.emplace_back(l.surface, l.volume);
            else it->second += l.volume;
        }
        if (!lumps.empty()) {
            std::string text = "lumps landed: ";
            for (size_t i = 0; i < lumps.size(); ++i) {
                // Indexed by the numeric value of the kind, so the order of these names has to
                // follow that of the enumeration.
                static constexpr const char* kinds[] = {"window", "dock", "ground"};
                if (i) text += ", ";
                text += std::string(kinds[size_t(lumps[i].first.kind)]) + "(" + std::to_string(lumps[i].first.payload) +
                        ") " + std::to_string(int64_t(lumps[i].second)) + " pt²";
            }
            debrisLog(text);
        }
    }
    bool big = false;
    for (const Landing& l : landings) {
        big = big || l.volume > 2;
        auto surface = m_surfaces.find(l.surface);
        if (surface == m_surfaces.end()) continue;  // the surface is gone: the snow is lost
        auto map = m_maps.find(l.surface);
        if (map == m_maps.end()) continue;
        // Landings come in overlay x. On an overlay starting at 1440, a landing at 100 on a
        // surface starting at 1500 falls at 40 within the pile.
        const double localX = l.x + screen.overlayFrame.minX() - surface->second.originX;
        // A spread over 4 pt gives at least two parts, which keeps the division by parts - 1 from
        // hitting zero. A lump of 12 pt² spread over 20 pt becomes 6 parts of 2 pt², at -10, -6,
        // -2, 2, 6 and 10 pt from its centre.
        if (l.spread > 4) {
            // A lump spreads evenly over its width, one part per 4 pt.
            const int parts = int(l.spread * 0.25) + 1;
            const double share = l.volume / parts;
            for (int j = 0; j < parts; ++j)
                map->second.deposit(share, (double(j) / (parts - 1) - 0.5) * l.spread + localX);
        } else {
            map->second.deposit(l.volume, localX);
        }
    }
    dirty = true;
    // Big lumps show within 50 ms; a burst of them costs one render. Small flakes wait for the tick.
    if (big && !m_renderScheduled) scheduleRender();
}

void SettlingController::scheduleRender() {
    // Without a main loop nothing is booked and the flag stays down; dirty is still set, so the
    // next tick draws the change.
    if (!MainLoop::hasMain()) return;
    m_renderScheduled = true;
    MainLoop::main().after(0.05, m_lifetime.guard([this] {
        // The flag is lowered before rendering, so landings from here on can book a render of
        // their own.
        m_renderScheduled = false;
        render();
    }));
}

double SettlingController::growthWeight(double x, double span, double wind) {
    // Wind tilts the growth about the middle of the pile. With wind 1 the weight runs from 0.3 at
    // the left end through 1 in the middle to 1.7 at the right. With wind 2 the left end would
    // reach -0.4 and is held at 0.2, so no place stops growing.
    const double weight = (2 * x / span - 1) * wind * 0.7 + 1;
    return std::max(weight, 0.2);
}

// About one drop per 5 pt, from 1 to 400: 3 pt get 1, 100 pt get 20 and 5000 pt get 400.
int SettlingController::dropCount(double length) { return std::min(400, std::max(1, int(length / 5))); }

void SettlingController::grow(const SettlingSurface& surface, DriftHeightMap& map, double dt) {
    // The rate is the depth in points that this step adds on average. With a maximum of 30 pt, a
    // fill time of 600 s, density 1 and a step of 1 s it is 0.05 pt, so a visible range of 100 pt
    // gets 5 pt² in 20 drops of 0.25, before the wind's weight. The number of drops changes the
    // grain, not the total.
    const double rate = m_config.densityFactor * (surface.maxHeight / m_rule.fillTime) * dt;
    const double span = std::max(1.0, kColumn * map.columnCount());
    for (const ClosedRange<double>& r : surface.visible) {
        const double len = r.upper - r.lower;
        if (!(len > 0)) continue;
        const int n = dropCount(len);
        const double share = rate * len / n;
        for (int k = 0; k < n; ++k) {
            // Ranges are in desktop x while deposits go by the pile's own x, hence the subtraction
            // of the surface's origin.
            const double x = m_random.nextUnit() * len + (r.lower - surface.originX);
            const double amount = growthWeight(x, span, wind) * share;
            if (amount > 0) map.deposit(amount, x);
        }
    }
}

// A full column loses its maximum height in 1800 s, a thin one melts at 0.4 of that rate.
void SettlingController::melt(const SettlingSurface& surface, DriftHeightMap& map, double meltStep) const {
    // The loss of a full column in this step. With a maximum of 36 pt and a step of 1 s it is 0.02
    // pt; a half full column loses 0.7 of that, 0.014, and a nearly bare one about 0.008.
    const double k = surface.maxHeight * meltStep;
    if (!(k > 0)) return;
    for (size_t i = 0; i < map.heights.size(); ++i) {
        double& h = map.heights[i];
        if (h <= 0) continue;
        // Fill is measured against the column's own capacity, with a floor of 0.01 to avoid
        // dividing by zero where nothing fits. Snow above the capacity melts no faster than a full
        // column.
        const double fill = std::min(h / std::max(0.01, map.capacity[i]), 1.0);
        h = std::max(0.0, h - (fill * 0.6 + 0.4) * k);
    }
}

void SettlingController::addSpill(SurfaceID surface, DriftHeightMap::Spill off) {
    // What slid off adds up per surface, left and right apart; the entry starts when the first
    // snow goes over an end.
    DriftHeightMap::Spill& spill = m_spill[surface];
    spill.left += off.left;
    spill.right += off.right;
}

void SettlingController::holdColumns(SurfaceID surface, ClosedRange<int> columns, double now) {
    // One time stamp serves the holds of all surfaces: a new sample on one surface prolongs the
    // others, and tick clears them together.
    m_held.insert_or_assign(surface, columns);
    m_heldAt = now;
}

void SettlingController::tick(double dt) {
    if (!(dt > 0)) return;
    const double now = Clock::current().media();
    // Overdue piles and recall entries are settled before the heights change. Each surface then
    // grows, melts and relaxes in that order, so relaxing works on this step's snow.
    if (!vanishing.empty()) dropVanished(now);
    std::erase_if(recallable, [&](const auto& entry) { return now - entry.second.since >= kRecallWindow; });
    const double meltStep = m_config.melts ? dt / 1800 : 0;
    for (const auto& [id, surface] : m_surfaces) {
        auto it = m_maps.find(id);
        if (it == m_maps.end()) continue;
        DriftHeightMap& map = it->second;
        m_before = map.heights;  // the scratch keeps its capacity: no allocation once warm
        // Snow is added here only while no particles land; otherwise it arrives through
        // absorbLandings, and doing both would count it twice.
        if (m_config.densityFactor > 0 && !particlesLand && !surface.visible.empty()) grow(surface, map, dt);
        if (meltStep > 0) melt(surface, map, meltStep);
        std::optional<ClosedRange<int>> hold;
        // A hold set by holdColumns wins over the sweeper's hold on the same surface.
        if (auto h = m_held.find(id); h != m_held.end()) hold = h->second;
        else if (auto s = m_sweeperHold.find(id); s != m_sweeperHold.end()) hold = s->second;
        const DriftHeightMap::Spill off = map.relax(12, hold, 0.12);
        if (off.left > 0 || off.right > 0) {
            addSpill(id, off);
            releaseSpill(surface, 24);
        }
        // The heights are compared as a whole with those before the step, so a pile at rest costs
        // no render.
        if (map.heights != m_before) dirty = true;
    }
    if (now - m_heldAt > kHoldLife) m_held.clear();
    if (dirty) render();
}

// Entries are reused while their surface, screen and map are unchanged, and rebuilt in place
// otherwise, so that a render while flakes land allocates nothing once warm.
void SettlingController::rebuildLandingFields() {
    // Each rebuild has its own number. Sources that do not receive it belong to surfaces no longer
    // on that screen and are erased at the end of the screen's turn.
    const uint64_t pass = ++m_fieldPass;
    for (const ScreenInfo& screen : screens) {
        LandingField& field = m_landingFields[screen.id];
        LandingSources& sources = m_landingSources[screen.id];
        std::vector<LandingField::Surface>& next = m_entryScratch;
        next.clear();
        const double ox = screen.overlayFrame.minX(), oy = screen.overlayFrame.minY();
        for (const auto& [id, surface] : m_surfaces) {
            if (surface.visible.empty()) continue;
            auto mapIt = m_maps.find(id);
            if (mapIt == m_maps.end()) continue;
            // A surface belongs to a screen when its baseline lies in the overlay's band, as in
            // onOverlayBand, and its span overlaps the screen in x. One that reaches across two
            // screens gets an entry in the field of each.
            if (!(surface.baseline >= oy - 1 && surface.baseline < screen.overlayFrame.maxY() &&
                  surface.originX < screen.frame.maxX() && surface.originX + surface.width > screen.frame.minX()))
                continue;
            const DriftHeightMap& map = mapIt->second;
            auto source = sources.find(id);
            if (source != sources.end() && source->second.surface == surface && source->second.screen == screen &&
                source->second.map == map) {
                // Unchanged entries are moved over from the old list. The stored index refers to
                // that list until it is set anew below, so indices and lists have to change
                // together.
                next.push_back(std::move(field.surfaces[source->second.index]));
            } else {
                LandingField::Surface entry;
                // A changed surface takes over its old entry for the storage alone; all that is
                // set below overwrites what it held.
                if (source != sources.end()) entry = std::move(field.surfaces[source->second.index]);
                entry.id = id;
                entry.originX = surface.originX - ox;
                entry.binWidth = kColumn;
                const size_t n = map.heights.size();
                entry.tops.resize(n);
                if (!entry.floors) entry.floors.emplace();
                std::vector<double>& floors = *entry.floors;
                floors.resize(n);
                // The baseline serves as both limits of a pile without columns; otherwise the
                // first column replaces them.
                entry.lowest = entry.highest = surface.baseline - oy;
                for (size_t j = 0; j < n; ++j) {
                    // Floor and top are overlay heights: with the baseline 500 above the overlay's
                    // bottom, a bed of 2 and a height of 10, the floor is 502 and the top 512.
                    floors[j] = map.bed[j] + (surface.baseline - oy);
                    entry.tops[j] = map.heights[j] + floors[j];
                    if (j == 0 || floors[j] < entry.lowest) entry.lowest = floors[j];
                    if (j == 0 || entry.tops[j] > entry.highest) entry.highest = entry.tops[j];
                }
                entry.visible.clear();
                for (const ClosedRange<double>& r : surface.visible)
                    entry.visible.push_back({r.lower - ox, r.upper - ox});
                next.push_back(std::move(entry));
                if (source == sources.end()) {
                    source = sources.emplace(id, LandingSource{surface, map, screen}).first;
                } else {
                    source->second.surface = surface;
                    source->second.map = map;
                    source->second.screen = screen;
                }
            }
            source->second.index = next.size() - 1;
            source->second.pass = pass;
        }
        // This has to follow the loop: a source left behind would keep an index into the list that
        // the swap below retires.
        std::erase_if(sources, [pass](const auto& entry) { return entry.second.pass != pass; });
        field.cover.reset();
        // The Dock covers flakes whenever it shows content, whether or not it holds a pile.
        if (dock && dock->showsContent && dock->screenID == screen.id) field.cover = dock->bar.offsetBy(-ox, -oy);
        std::swap(field.surfaces, next);  // the scratch keeps the old, emptied entries' storage
    }
    auto gone = [&](uint32_t display) {
        return std::none_of(screens.begin(), screens.end(), [display](const ScreenInfo& s) { return s.id == display; });
    };
    std::erase_if(m_landingFields, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(m_landingSources, [&](const auto& entry) { return gone(entry.first); });
}

void SettlingController::clear() {
    // Live piles keep their maps and lose just their heights. The waiting piles have to go too, or
    // a returning window would bring old snow back.
    for (auto& [id, map] : m_maps) std::fill(map.heights.begin(), map.heights.end(), 0.0);
    parked.clear();
    vanishing.clear();
    recallable.clear();
    dirty = true;
    render();
}

void SettlingController::fillForBenchmark() {
    for (const auto& [id, surface] : m_surfaces) {
        if (id.kind == SurfaceID::Kind::window) continue;
        auto it = m_maps.find(id);
        if (it == m_maps.end()) continue;
        DriftHeightMap& map = it->second;
        std::fill(map.heights.begin(), map.heights.end(), 0.0);
        // Dock and ground are filled to 65 percent of their maximum height, 26 pt of 40, and then
        // relaxed; window piles are left as they are.
        const double target = 0.65 * surface.maxHeight;
        if (!(target > 0)) continue;
        const int last = std::min(columnsFor(surface.width), map.columnCount());
        for (int j = 0; j < last; ++j) {
            // Columns whose centre lies past the surface's end stay bare: at a width of 100.5 the
            // 51st column has its centre at 101 and is skipped.
            if (surface.width < (j + 0.5) * kColumn) continue;
            map.heights[size_t(j)] = std::min(map.heights[size_t(j)] + target, map.maxHeight);
        }
        map.relax(60, std::nullopt, 0);
    }
    dirty = true;
    render();
}

// MARK: - Rendering

void SettlingController::render() {
    if (!dirty) return;
    // The flag goes down first, so a change made during the drawing asks for another render. The
    // landing fields are rebuilt even when no overlay is there to draw on.
    dirty = false;
    rebuildLandingFields();
    const uint64_t pass = ++m_renderPass;
    const OverlayMap& shown = overlays();
    for (const auto& [display, overlay] : shown) {
        if (!overlay) continue;
        const ScreenInfo& screen = overlay->screenInfo();
        // m_drawnPiles remembers the state each outline was made from, while m_piles holds just
        // the outlines the overlay receives. Both are kept per screen.
        DrawnPiles& drawn = m_drawnPiles[screen.id];
        auto& piles = m_piles[screen.id];
        auto consider = [&](SurfaceID id, const SettlingSurface& surface) {
            auto mapIt = m_maps.find(id);
            // Leaving early skips the pass mark, and that is how a pile that melted away, or has
            // no outline, disappears: the clean-up after the loop erases what was not marked.
            if (mapIt == m_maps.end() || !hasSnow(mapIt->second) || !onOverlayBand(screen, surface.baseline)) return;
            const DriftHeightMap& map = mapIt->second;
            auto was = drawn.find(id);
            // Another surface, screen or layout makes the old outline useless, so it is built anew
            // without changed spans. Only when all three match are single columns compared.
            if (was == drawn.end() || was->second.surface != surface || was->second.screen != screen ||
                map.layoutDiffers(was->second.map)) {
                std::optional<PilePaths> paths = PilePaths::make(surface, map, screen);
                if (!paths) return;
                if (was == drawn.end()) {
                    was = drawn.emplace(id, DrawnPile{surface, map, screen, std::move(*paths)}).first;
                } else {
                    was->second.surface = surface;
                    was->second.map = map;
                    was->second.screen = screen;
                    was->second.paths = std::move(*paths);
                }
            } else if (const size_t n = map.movedRuns(was->second.map, kRedrawTolerance, kJoinColumns, m_movedRuns)) {
                // Small changes add up until a column moved 0.5 pt from what was drawn; then the
                // runs of such columns take their heights, and the others stay as drawn.
                DriftHeightMap& shown = was->second.map;
                // Within this branch, shown is the map as last drawn, not the overlays. Runs
                // include their last column, hence the + 1. The outline is made from this mixed
                // map and not from the live one, so columns outside the runs keep their drawn
                // heights.
                for (size_t k = 0; k < n; ++k) {
                    const auto [a, b] = m_movedRuns[k];
                    std::copy(map.heights.begin() + a, map.heights.begin() + b + 1, shown.heights.begin() + a);
                }
                std::optional<PilePaths> paths = PilePaths::make(surface, shown, screen);
                if (!paths) return;
                // The same stretches: the outline differs only where a curve runs through a moved
                // column's samples, which reach the samples 2 pt to either side.
                if (paths->sameStretches(was->second.paths)) {
                    // Each run is widened by one column on either side: for a surface at overlay x
                    // 100, columns 10 to 12 cover 120 to 126 and give the span 118 to 128.
                    const double x0 = surface.originX - screen.overlayFrame.minX();
                    // The spans are differences from exactly this fill, so they mean something
                    // only to a drawer that still shows it. If the stretches differ, neither fill
                    // nor spans are recorded.
                    paths->since = was->second.paths.fill;
                    paths->changedCount = n;
                    for (size_t k = 0; k < n; ++k)
                        paths->changed[k] = {x0 + m_movedRuns[k].lower * kColumn - kColumn,
                                             x0 + (m_movedRuns[k].upper + 1) * kColumn + kColumn};
                }
                was->second.paths = std::move(*paths);
            }
            // Unchanged piles are marked as well, or the clean-up would take them away.
            was->second.pass = pass;
            piles.insert_or_assign(id, was->second.paths);
        };
        for (const auto& [id, surface] : m_surfaces) consider(id, surface);
        // The pile of a shelved Dock is drawn from the remembered surface, and only while the live
        // surfaces lack it, so it is not considered twice.
        if (keepsDockDrawn && m_shelvedDockSurface && !m_surfaces.contains(m_shelvedDockSurface->id))
            consider(m_shelvedDockSurface->id, *m_shelvedDockSurface);
        std::erase_if(drawn, [pass](const auto& entry) { return entry.second.pass != pass; });
        std::erase_if(piles, [&](const auto& entry) { return !drawn.contains(entry.first); });
        overlay->drifts().update(piles, m_rule);
    }
    // Overlays that are gone lose what they drew.
    auto gone = [&](uint32_t display) {
        return std::none_of(shown.begin(), shown.end(),
                            [display](const auto& entry) { return entry.second && entry.second->screenInfo().id == display; });
    };
    std::erase_if(m_drawnPiles, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(m_piles, [&](const auto& entry) { return gone(entry.first); });
}

std::vector<PileColumn> SettlingController::pileColumns(const DriftHeightMap& map,
                                                        std::span<const ClosedRange<double>> visible,
                                                        double originX, double baseline) {
    // Columns come out at their centres in desktop x: with the origin at 100, column 3 lies at
    // 107. An empty list of visible ranges sets no limit, so the whole pile is returned.
    std::vector<PileColumn> out;
    for (size_t i = 0; i < map.heights.size(); ++i) {
        const double h = map.heights[i];
        if (!(h > kVisibleSnow)) continue;
        const double x = originX + (double(i) + 0.5) * kColumn;
        if (!visible.empty() &&
            std::none_of(visible.begin(), visible.end(), [x](const ClosedRange<double>& r) { return r.contains(x); }))
            continue;
        out.push_back({x, map.bed[i] + baseline, h});
    }
    return out;
}

std::vector<PileColumn> SettlingController::evenColumns(std::span<const ClosedRange<double>> visible, double volume,
                                                        double bedY) {
    // The volume is divided by the total visible length, so all columns are equally high: 60 pt²
    // over ranges of 100 and 20 pt give 60 columns of 0.5 pt, 1 pt² each. Half a pt² or less
    // yields no columns, nor does a top without visible length.
    double total = 0;
    for (const ClosedRange<double>& r : visible) total += r.upper - r.lower;
    if (visible.empty() || volume <= 0.5 || total <= 0) return {};
    const double height = volume / total;
    std::vector<PileColumn> out;
    for (const ClosedRange<double>& r : visible)
        for (double x = r.lower + 1; x < r.upper; x += kColumn) out.push_back({x, bedY, height});
    return out;
}

void SettlingController::debrisLog(std::string_view message) {
    // Only the last 1000 s of the clock are printed to keep lines short: 12345.67 shows as 345.67.
    const double seconds = std::fmod(Clock::current().now(), 1000.0);
    // A string_view need not end in a null character, so the length is passed along with the data.
    std::fprintf(stderr, "Tevra debris %.2f: %.*s\n", seconds, int(message.size()), message.data());
    std::fflush(stderr);
}

// MARK: - Configuration

void SettlingController::configure(const Config& config) {
    if (config == m_config) return;
    // The new settings are stored before the piles are dropped, because each drop rebuilds the
    // surfaces from m_config. Density, melting and bursts need no step here, as they are read when
    // used.
    const Config previous = std::exchange(m_config, config);
    // Window piles come back with the next window list.
    if (previous.settleOnWindows && !config.settleOnWindows) dropWindowPiles();
    // Switching on drops as well as switching off, so ground and Dock begin with bare piles either
    // way.
    if (previous.groundDrift != config.groundDrift) dropGroundPiles();
    if (previous.dockPile != config.dockPile) dropDockPile();
    // The scale enters the maximum heights of the surfaces, and fitMap carries it into the
    // existing piles, which keep their snow.
    if (previous.depthScale != config.depthScale) {
        rebuildSurfaces();
        render();
    }
}

// MARK: - Whole piles

// None of the drops lets snow fall: the piles simply disappear.
void SettlingController::dropWindowPiles() {
    std::erase_if(m_maps, [](const auto& entry) { return entry.first.kind == SurfaceID::Kind::window; });
    dirty = true;
    parked.clear();
    vanishing.clear();
    recallable.clear();
    // With the last frames forgotten, the next window list finds no departed windows and lets
    // nothing fall for them.
    m_lastFrames.clear();
    m_settledSizes.clear();
    rebuildSurfaces();
    render();
}

void SettlingController::dropGroundPiles() {
    // The maps go before the rebuild, which then creates empty ones if the ground still has
    // surfaces.
    std::erase_if(m_maps, [](const auto& entry) { return entry.first.kind == SurfaceID::Kind::ground; });
    dirty = true;
    rebuildSurfaces();
    render();
}

void SettlingController::dropDockPile() {
    std::erase_if(m_maps, [](const auto& entry) { return entry.first.kind == SurfaceID::Kind::dock; });
    // The rebuild leaves this untouched while the Dock holds no pile, so the remembered surface
    // has to be cleared by hand.
    m_shelvedDockSurface.reset();
    dirty = true;
    rebuildSurfaces();
    render();
}

// Needs debris on every screen: a shake that showed on one screen only would look broken. Piles of
// surfaces that are gone (parked, shelved) stay.
void SettlingController::shakeAll() {
    if (!debrisReady()) return;
    for (const auto& [id, surface] : m_surfaces) {
        auto it = m_maps.find(id);
        if (it == m_maps.end() || !hasSnow(it->second)) continue;
        DriftHeightMap& map = it->second;
        // The columns are read before the heights are cleared. A pile with no snow in sight has
        // none to throw and keeps what it holds.
        const std::vector<PileColumn> columns = pileColumns(map, surface.visible, surface.originX, surface.baseline);
        if (columns.empty()) continue;
        std::fill(map.heights.begin(), map.heights.end(), 0.0);  // snow out of sight goes too
        // Tag 0 means that a desktop switch does not call these pieces back.
        releaseAsDebris(columns, std::nullopt, 0, 0, 80, id.kind == SurfaceID::Kind::ground ? 3.6 : 2.4);
    }
    dirty = true;
    render();
}

}  // namespace tevra
