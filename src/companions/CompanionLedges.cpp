// The surfaces the elf may stand on now, and where its feet stand on one of them.

#include <algorithm>

#include "companions/CompanionController.h"
#include "stage/OverlayWindow.h"

namespace tevra {

namespace {

// A range of exactly `length` stays.
void dropShorterThan(IntervalSet& set, double length) {
    std::erase_if(set.ranges, [&](const ClosedRange<double>& r) { return r.upper - r.lower < length; });
}

}  // namespace

std::vector<ScreenInfo> CompanionController::screens() const {
    std::vector<ScreenInfo> out;
    for (const auto& [id, overlay] : overlays())
        if (overlay) out.push_back(overlay->screenInfo());
    return out;
}

// The ranges depend on the body's size, so without a companion there are no ledges at all.
std::vector<CompanionLedge> CompanionController::ledges() const {
    if (!companion) return {};
    return buildLedges(m_windows, ownWindows(), screens(), dockBar(), companion->body.width, companion->body.height);
}

// Reads only its arguments. Window ledges come first, then for each screen its ground and, where
// the bar is, the Dock. A surface left with no range gets no ledge, so users of the list may take
// a missing place as one with no room to stand.
std::vector<CompanionLedge> CompanionController::buildLedges(const std::vector<TrackedWindow>& windows,
                                                            const std::vector<TrackedWindow>& own,
                                                            const std::vector<ScreenInfo>& screens,
                                                            std::optional<Rect> dockBar, double bodyWidth,
                                                            double bodyHeight) {
    const double half = bodyWidth / 2;
    std::vector<CompanionLedge> out;
    // Ranges hold the middle of the feet, so a covering window cuts half a body more on either
    // side: with a body 40 wide, a window from 300 to 500 removes 280 to 520. `area` is the strip
    // the standing body would fill, so windows that miss it cut nothing.
    auto subtractCovering = [&](IntervalSet& ranges, const Rect& area, auto&& covers) {
        auto cut = [&](const TrackedWindow& u) {
            if (covers(u) && u.frame.intersects(area)) ranges.subtract(u.frame.minX() - half, u.frame.maxX() + half, 0);
        };
        for (const TrackedWindow& u : windows) cut(u);
        for (const TrackedWindow& u : own) cut(u);
    };

    for (const TrackedWindow& w : windows) {
        const Rect& f = w.frame;
        if (f.width() < 2 * bodyWidth) continue;
        // The middle of the top edge, one point down, decides the screen; a window reaching over
        // two screens gets a ledge on one of them only.
        auto screen = ScreenInfo::containing(screens, {f.midX(), f.maxY() - 1});
        if (!screen) continue;
        // The head must stay 2 points below the overlay's top, which rules out windows that reach
        // up to it.
        if (!(f.maxY() + bodyHeight <= screen->overlayFrame.maxY() - 2)) continue;
        IntervalSet ranges = w.visibleTop.clamped(f.minX() + half, f.maxX() - half)
                                 .clamped(screen->frame.minX() + half, screen->frame.maxX() - half);
        const Rect head{f.minX(), f.maxY(), f.width(), bodyHeight};
        // Only windows in front of this one, with a smaller zIndex, can hide an elf standing on
        // it.
        subtractCovering(ranges, head,
                         [&](const TrackedWindow& u) { return u.id != w.id && u.zIndex < w.zIndex; });
        dropShorterThan(ranges, 4);
        if (!ranges.isEmpty()) out.push_back({CompanionPlace::window(w.id), screen->id, f.maxY(), std::move(ranges)});
    }

    for (const ScreenInfo& s : screens) {
        IntervalSet ranges{{{s.frame.minX() + half, s.frame.maxX() - half}}};
        // A screen narrower than the body would give a reversed range; clear it before anything is
        // subtracted.
        if (ranges.ranges.front().lower > ranges.ranges.front().upper) ranges.ranges.clear();
        const Rect foot{s.frame.minX(), s.overlayFrame.minY(), s.frame.width(), bodyHeight};
        // The ground has no zIndex of its own, so any window reaching into the strip blocks it.
        subtractCovering(ranges, foot, [](const TrackedWindow&) { return true; });
        // The same test as in hiddenGround, so both put the bar on the same screen.
        const bool dockHere = dockBar && s.frame.containsHalfOpen(dockBar->center());
        if (dockHere) ranges.subtract(dockBar->minX() - half, dockBar->maxX() + half, 0);
        dropShorterThan(ranges, 4);
        if (!ranges.isEmpty()) out.push_back({CompanionPlace::ground(s.id), s.id, s.overlayFrame.minY(), std::move(ranges)});
        // More than two bodies wide, the bar still has over one body's width left after the inset.
        if (dockHere && dockBar->width() > 2 * bodyWidth) {
            IntervalSet dock{{{dockBar->minX() + half, dockBar->maxX() - half}}};
            const Rect head{dockBar->minX(), dockBar->maxY(), dockBar->width(), bodyHeight};
            // Application windows never cover the Dock; only the program's own do.
            for (const TrackedWindow& u : own)
                if (u.frame.intersects(head)) dock.subtract(u.frame.minX() - half, u.frame.maxX() + half, 0);
            if (!dock.isEmpty()) out.push_back({CompanionPlace::dock(s.id), s.id, dockBar->maxY(), std::move(dock)});
        }
    }
    return out;
}

// Looks the place up afresh on each call, because windows, screens and the Dock can go away
// between calls; the caller gets nothing then and must handle it.
std::optional<CompanionController::Geometry> CompanionController::placeGeometry(CompanionPlace place,
                                                                               double x) const {
    const auto all = screens();
    auto byId = [&](uint32_t id) -> std::optional<ScreenInfo> {
        for (const ScreenInfo& s : all)
            if (s.id == id) return s;
        return std::nullopt;
    };
    switch (place.kind) {
    case CompanionPlace::Kind::window: {
        auto it = std::find_if(m_windows.begin(), m_windows.end(),
                               [&](const TrackedWindow& w) { return w.id == place.number; });
        if (it == m_windows.end()) return std::nullopt;
        const Rect& f = it->frame;
        // The feet sink into the pile: a height of 10 lifts them by 6. During a climb the bare top
        // counts, the same height the ledges use.
        const double y = f.maxY() + (m_climbing ? 0 : 0.6 * pileHeight(place.number, x));
        auto screen = ScreenInfo::containing(all, {x, f.maxY() - 1});
        // The spot under x may lie outside all screens; the remembered screen then stands in, if
        // it still exists.
        if (!screen && m_screenID) screen = byId(*m_screenID);
        if (!screen) return std::nullopt;
        return Geometry{f.minX(), y, *screen};
    }
    case CompanionPlace::Kind::ground: {
        auto screen = byId(place.number);
        if (!screen) return std::nullopt;
        return Geometry{screen->frame.minX(), screen->overlayFrame.minY() + 0.6 * groundHeight(place.number, x),
                        *screen};
    }
    case CompanionPlace::Kind::dock: {
        auto screen = byId(place.number);
        auto bar = dockBar();
        if (!screen || !bar) return std::nullopt;
        return Geometry{screen->frame.minX(), bar->maxY(), *screen};
    }
    }
    return std::nullopt;
}

}  // namespace tevra
