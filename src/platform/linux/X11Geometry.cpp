/*
 * Turns property values and pixel rectangles into the answers the desktop backend needs, without
 * keeping any state. orderMonitors comes before X11Space::of, which takes the front monitor as the
 * origin. Struts pass through reservedStrut to visibleRect, which cuts a monitor by them or else
 * falls back on the work area; chooseDock joins dockEdge and dockStrength, and its evidence then
 * goes to reservesSpace. Rectangles are half-open, with right() and bottom() one past the last
 * pixel, while strut ranges include both ends, hence the subtractions of 1 between the two.
 */
#include "platform/linux/X11Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QByteArray>
#include <QUuid>

namespace tevra {

X11Space X11Space::of(const std::vector<X11Monitor>& ordered, PixelRect root, double scale) {
    const PixelRect p = ordered.empty() ? root : ordered.front().rect;
    // toGlobal divides by the scale, so zero or a negative one becomes 1.
    return {double(p.x), double(p.bottom()), scale > 0 ? scale : 1};
}

// Rounds the edges and derives the size from them, so that rectangles that touch in points still
// touch in pixels. At scale 1.5 from origin 0, the spans 0 to 1 and 1 to 2 become 0 to 2 and 2 to
// 3; rounding each width by itself would make them overlap. The y axis flips, so maxY gives the
// top edge.
PixelRect X11Space::toPixels(const Rect& r) const {
    const int64_t x0 = std::llround(r.minX() * scale + originX), x1 = std::llround(r.maxX() * scale + originX);
    const int64_t y0 = std::llround(bottomY - r.maxY() * scale), y1 = std::llround(bottomY - r.minY() * scale);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string monitorUuid(std::string_view name, std::string_view edid) {
    if (name.empty()) return {};
    // The namespace is the name-based UUID of "app.tevra.desktop" in the DNS namespace.
    static const QUuid kNamespace("{8ce97f8a-20e7-59ce-af77-42d21f256c2b}");
    // The same bytes give the same identity in every run; changing the namespace, the order or the
    // separator would give known monitors new identities.
    QByteArray data(name.data(), qsizetype(name.size()));
    if (!edid.empty()) {
        data.append('\0');  // a name never holds one, so name and block cannot run together
        data.append(edid.data(), qsizetype(edid.size()));
    }
    return QUuid::createUuidV5(kNamespace, data).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::vector<X11Monitor> orderMonitors(std::vector<X11Monitor> monitors) {
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    if (primary == monitors.end())
        primary = std::find_if(monitors.begin(), monitors.end(),
                               [](const X11Monitor& m) { return m.rect.x == 0 && m.rect.y == 0; });
    // Rotating, unlike swapping, keeps the others in order: A, B, C with C primary becomes C, A,
    // B. When neither search finds one, the list stays as it is and its first monitor gets the
    // flag.
    if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
    // Only the first keeps the flag: it is the one the program treats as primary.
    for (size_t i = 0; i < monitors.size(); ++i) monitors[i].primary = i == 0;
    return monitors;
}

std::optional<Strut> Strut::fromCardinals(const std::vector<uint32_t>& v, PixelRect root) {
    Strut s;
    // The longer form is tested first, since its first four values have the same meaning as the
    // short form's.
    if (v.size() >= 12) {
        s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
        s.leftStartY = v[4], s.leftEndY = v[5], s.rightStartY = v[6], s.rightEndY = v[7];
        s.topStartX = v[8], s.topEndX = v[9], s.bottomStartX = v[10], s.bottomEndX = v[11];
        return s;
    }
    if (v.size() >= 4) {
        s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
        s.leftStartY = s.rightStartY = 0;
        // Range ends are inclusive: a root 1080 pixels high gives 0 to 1079.
        s.leftEndY = s.rightEndY = root.height - 1;
        s.topStartX = s.bottomStartX = 0;
        s.topEndX = s.bottomEndX = root.width - 1;
        return s;
    }
    return std::nullopt;
}

std::optional<Strut> reservedStrut(const std::vector<uint32_t>& partial, const std::vector<uint32_t>& plain,
                                   const PixelRect& w, PixelRect root) {
    std::optional<Strut> s = Strut::fromCardinals(partial, root);
    // A partial property of 4 to 11 values would have been read as a plain one with full ranges,
    // so it is dropped here and the plain property decides, even when that yields nothing.
    if (!s || partial.size() < 12) {
        s = Strut::fromCardinals(plain, root);
        if (s) {
            // A window at x 1920 that is 1280 wide gets the range 1920 to 3199. All four ranges
            // are set, although only those of sides with a non-zero width matter later.
            s->topStartX = s->bottomStartX = w.x;
            s->topEndX = s->bottomEndX = w.right() - 1;
            s->leftStartY = s->rightStartY = w.y;
            s->leftEndY = s->rightEndY = w.bottom() - 1;
        }
    }
    if (!s || !s->reservesSpace()) return std::nullopt;
    return s;
}

std::optional<PixelRect> workAreaOf(const std::vector<uint32_t>& v, uint32_t desktop) {
    size_t at = size_t(desktop) * 4;
    // A desktop past the end of the list uses the first desktop's area: desktop 2 with 8 values
    // asks for values 8 to 11 and falls back to 0. The next check catches lists too short even for
    // that.
    if (at + 4 > v.size()) at = 0;
    if (v.size() < 4) return std::nullopt;
    // Positions go through a signed type so that a negative one, stored as a wrapped 32-bit
    // number, comes out negative again.
    const PixelRect r{int32_t(v[at]), int32_t(v[at + 1]), v[at + 2], v[at + 3]};
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    return r;
}

namespace {
PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int64_t x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
    // Rectangles that merely touch share no pixel and give the empty rectangle, which isEmpty
    // recognizes.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}
bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}
bool isEmpty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

// The monitor cut by the work area on the sides where a shown window lies in the margin the work
// area leaves there, on this monitor. When no shown window lies in any margin (the panel's place is
// unknown), the work area alone.
PixelRect workAreaCut(const PixelRect& m, const PixelRect& workArea, PixelRect root,
                      const std::vector<PixelRect>& shown) {
    const PixelRect inside = intersection(workArea, m);
    // A work area that misses this monitor tells nothing about it, so the monitor stays whole.
    if (isEmpty(inside)) return m;
    auto inMargin = [&](const PixelRect& w) {
        // A window that reaches even one pixel into the work area is no panel in the margin, nor
        // is one parked outside the root.
        return isEmpty(intersection(w, workArea)) && !isEmpty(intersection(w, root));
    };
    if (std::none_of(shown.begin(), shown.end(), inMargin)) return inside;
    auto panelIn = [&](const PixelRect& band) {
        return !isEmpty(band) && std::any_of(shown.begin(), shown.end(), [&](const PixelRect& w) {
            return inMargin(w) && !isEmpty(intersection(w, band));
        });
    };
    int64_t left = m.x, right = m.right(), top = m.y, bottom = m.bottom();
    // Each side is cut only if a panel lies in its band. Take two 1920x1080 monitors side by side,
    // a work area of 3840x1050 and a toolbar 30 high at the bottom of the left one: the left
    // monitor ends at 1050, the right one keeps 1080. Bands meet in the corners, so a panel there
    // can cut two sides.
    if (panelIn({m.x, m.y, m.width, inside.y - m.y})) top = inside.y;
    if (panelIn({m.x, inside.bottom(), m.width, m.bottom() - inside.bottom()})) bottom = inside.bottom();
    if (panelIn({m.x, m.y, inside.x - m.x, m.height})) left = inside.x;
    if (panelIn({inside.right(), m.y, m.right() - inside.right(), m.height})) right = inside.right();
    return {left, top, right - left, bottom - top};
}
}  // namespace

PixelRect visibleRect(const PixelRect& m, const std::vector<Strut>& struts, PixelRect root,
                      const std::optional<PixelRect>& workArea, const std::vector<PixelRect>& shown) {
    // One strut is enough to ignore the work area, and a work area that holds the whole root
    // reserves nothing.
    if (struts.empty() && workArea && !contains(*workArea, root)) return workAreaCut(m, *workArea, root, shown);
    int64_t left = m.x, right = m.right(), top = m.y, bottom = m.bottom();
    // A strut's range is inclusive on both ends; it applies where it overlaps the monitor's span by
    // more than a pixel (i3bar ends its range on the first pixel of the next monitor).
    auto overlaps = [](int64_t a0, int64_t a1, int64_t b0, int64_t bEnd) {
        // With a range of 0 to 1920 and the next monitor starting at 1920, the difference is 0 and
        // the strut leaves that monitor alone.
        return std::min(a1, bEnd - 1) - std::max(a0, b0) >= 1;
    };
    for (const Strut& s : struts) {
        if (s.bottom > 0 && overlaps(s.bottomStartX, s.bottomEndX, m.x, m.right())) {
            // Struts count from the root's edge, not the monitor's. With a root 1440 high and a
            // monitor covering its top 1080 rows, a bottom strut of 390 puts the edge at 1050 and
            // takes 30 rows, while one of 30 puts it at 1410 and takes none. An edge at or beyond
            // the monitor's far side is ignored, and among several struts the deepest counts.
            const int64_t edge = root.bottom() - s.bottom;
            if (edge < m.bottom() && edge > m.y) bottom = std::min(bottom, edge);
        }
        if (s.top > 0 && overlaps(s.topStartX, s.topEndX, m.x, m.right())) {
            const int64_t edge = root.y + s.top;
            if (edge > m.y && edge < m.bottom()) top = std::max(top, edge);
        }
        if (s.left > 0 && overlaps(s.leftStartY, s.leftEndY, m.y, m.bottom())) {
            const int64_t edge = root.x + s.left;
            if (edge > m.x && edge < m.right()) left = std::max(left, edge);
        }
        if (s.right > 0 && overlaps(s.rightStartY, s.rightEndY, m.y, m.bottom())) {
            const int64_t edge = root.right() - s.right;
            if (edge < m.right() && edge > m.x) right = std::min(right, edge);
        }
    }
    // Struts from opposite sides can meet and leave nothing; the whole monitor is returned then,
    // so a non-empty monitor never gives an empty result.
    if (right <= left || bottom <= top) return m;
    return {left, top, right - left, bottom - top};
}

bool coversAMonitor(const PixelRect& r, const std::vector<X11Monitor>& monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const X11Monitor& m) {
        return r.x <= m.rect.x && r.y <= m.rect.y && r.right() >= m.rect.right() && r.bottom() >= m.rect.bottom();
    });
}

bool isUnmanagedWidget(bool overrideRedirect, bool typedDesktop, const PixelRect& r,
                       const std::vector<X11Monitor>& monitors) {
    return overrideRedirect && typedDesktop && r.width > 0 && r.height > 0 && !coversAMonitor(r, monitors);
}

int windowLayer(WindowType type, const WindowStates& states, bool coversMonitor, bool overrideRedirect) {
    // The type decides before the flags: a dock that is also marked below stays in the dock layer.
    // Among the remaining windows override-redirect goes before the states, and below goes before
    // above.
    switch (type) {
    case WindowType::Desktop: return coversMonitor ? WindowLayer::desktop : WindowLayer::widget;
    case WindowType::Dock: return WindowLayer::dock;
    case WindowType::Notification:
    case WindowType::Splash: return WindowLayer::notification;
    case WindowType::Menu:
    case WindowType::Popup: return WindowLayer::popup;
    default: break;
    }
    if (overrideRedirect) return WindowLayer::popup;
    if (states.below) return WindowLayer::below;
    if (states.above) return WindowLayer::above;
    return WindowLayer::normal;
}

// Keeps a list of the pieces not yet covered and cuts each cover out of them; the area is covered
// once no piece is left. The order of the covers does not change the answer.
bool coveredBy(const PixelRect& area, const std::vector<PixelRect>& covers) {
    std::vector<PixelRect> uncovered, next;
    if (area.width > 0 && area.height > 0) uncovered.push_back(area);
    for (const PixelRect& w : covers) {
        if (uncovered.empty()) break;
        next.clear();
        for (const PixelRect& u : uncovered) {
            if (w.width <= 0 || w.height <= 0 || w.x >= u.right() || w.right() <= u.x || w.y >= u.bottom() ||
                w.bottom() <= u.y) {
                next.push_back(u);
                continue;
            }
            // What is left of u around w: the bands above and below, then the sides between them.
            const int64_t top = std::max(u.y, w.y), bottom = std::min(u.bottom(), w.bottom());
            // The four pieces never overlap. Cutting a 60x60 cover at 20,20 out of a 100x100 area
            // at 0,0 leaves bands of 100x20 above and below and sides of 20x60 left and right.
            if (w.y > u.y) next.push_back({u.x, u.y, u.width, w.y - u.y});
            if (w.bottom() < u.bottom()) next.push_back({u.x, w.bottom(), u.width, u.bottom() - w.bottom()});
            if (w.x > u.x) next.push_back({u.x, top, w.x - u.x, bottom - top});
            if (w.right() < u.right()) next.push_back({w.right(), top, u.right() - w.right(), bottom - top});
        }
        uncovered.swap(next);
    }
    return uncovered.empty();
}

std::optional<ScreenEdge> dockEdge(const PixelRect& bar, const PixelRect& m) {
    constexpr int64_t slack = 2;
    // A square bar counts as wide, so it can lie only along the bottom or the top. The bottom is
    // tested first and wins when a bar touches both.
    const bool wide = bar.width >= bar.height;
    if (wide && std::llabs(bar.bottom() - m.bottom()) <= slack) return ScreenEdge::Bottom;
    if (wide && std::llabs(bar.y - m.y) <= slack) return ScreenEdge::Top;
    if (!wide && std::llabs(bar.x - m.x) <= slack) return ScreenEdge::Left;
    if (!wide && std::llabs(bar.right() - m.right()) <= slack) return ScreenEdge::Right;
    return std::nullopt;
}

std::optional<FrameExtents> FrameExtents::fromCardinals(const std::vector<uint32_t>& v) {
    if (v.size() < 4) return std::nullopt;
    // The property's order is left, right, top, bottom, the same as the fields'.
    return FrameExtents{v[0], v[1], v[2], v[3]};
}

PixelRect windowFrame(const PixelRect& w, const std::optional<FrameExtents>& e, const std::optional<PixelRect>& holder) {
    // A window of 800x600 at 100,100 with extents 1, 1, 20, 1 gets a frame of 802x621 at 99,80.
    // Extents that are all zero still count as published and keep the holder from being used.
    if (e) return {w.x - e->left, w.y - e->top, w.width + e->left + e->right, w.height + e->top + e->bottom};
    if (holder && contains(*holder, w)) return *holder;
    return w;
}

namespace {
// How strongly a candidate along `edge` of `m` is the dock: a DockEvidence, or 0 for none.
int dockStrength(const DockCandidate& c, const PixelRect& m, ScreenEdge edge) {
    // The numbers returned here must match the values of DockEvidence, because chooseDock casts
    // them.
    if (c.typedDock) return 3;
    if (c.strut) {
        const Strut& s = *c.strut;
        const bool onEdge = (edge == ScreenEdge::Bottom && s.bottom > 0) || (edge == ScreenEdge::Top && s.top > 0) ||
                            (edge == ScreenEdge::Left && s.left > 0) || (edge == ScreenEdge::Right && s.right > 0);
        // A strut on another edge does not rule the candidate out; it goes on to the shape test.
        if (onEdge) return 2;
    }
    if (c.listedClient) return 0;
    const bool horizontal = edge == ScreenEdge::Bottom || edge == ScreenEdge::Top;
    const int64_t along = horizontal ? c.frame.width : c.frame.height;
    const int64_t across = horizontal ? c.frame.height : c.frame.width;
    const int64_t edgeLength = horizontal ? m.width : m.height;
    const int64_t monitorAcross = horizontal ? m.height : m.width;
    // Multiplying avoids the rounding of integer division. On the bottom edge of a 1920x1080
    // monitor a bar must be at least 640 wide and at most 135 high.
    return along * 3 >= edgeLength && across * 8 <= monitorAcross ? 1 : 0;
}
}  // namespace

std::optional<DockChoice> chooseDock(const std::vector<DockCandidate>& frontToBack,
                                     const std::vector<X11Monitor>& monitors) {
    std::optional<DockChoice> best;
    int bestStrength = 0;
    for (size_t i = 0; i < frontToBack.size(); ++i) {
        const PixelRect& bar = frontToBack[i].frame;
        const double cx = double(bar.x) + double(bar.width) / 2, cy = double(bar.y) + double(bar.height) / 2;
        for (size_t k = 0; k < monitors.size(); ++k) {
            const PixelRect& m = monitors[k].rect;
            // The far edges are excluded, so a centre on the border between two monitors belongs
            // to just one.
            if (cx < double(m.x) || cx >= double(m.right()) || cy < double(m.y) || cy >= double(m.bottom())) continue;
            const auto edge = dockEdge(bar, m);
            const int strength = edge ? dockStrength(frontToBack[i], m, *edge) : 0;
            // At equal strength only a bottom edge replaces a best that is on another edge, so
            // otherwise the earlier, more frontal candidate stays. A strength above 0 implies an
            // edge, and equality with a best strength above 0 implies that best is set, which
            // makes both dereferences valid.
            const bool better = strength > bestStrength ||
                                (strength == bestStrength && strength > 0 && *edge == ScreenEdge::Bottom &&
                                 best->edge != ScreenEdge::Bottom);
            if (better) {
                best = DockChoice{i, k, *edge, DockEvidence(strength)};
                bestStrength = strength;
            }
            // The first monitor holding the centre settles the candidate, even if it lies along
            // none of its edges or another monitor shows the same area.
            break;
        }
    }
    return best;
}

bool reservesSpace(const DockCandidate& dock, DockEvidence evidence, const std::optional<PixelRect>& workArea) {
    if (dock.strut) return true;
    // A dock known by its type but without a strut counts as hiding itself, whatever the work area
    // says.
    if (evidence != DockEvidence::Shape || !workArea) return false;
    const PixelRect inside = intersection(dock.frame, *workArea);
    // True when less than half of the bar lies inside the work area. For a bar 30 high, 10 rows
    // inside still count as reserved, 15 do not.
    return inside.width * inside.height * 2 < dock.frame.width * dock.frame.height;
}

std::optional<uint32_t> panelCeiling(const std::vector<StackEntry>& bottomToTop) {
    size_t start = 0;
    // Searches down from the top for the highest Other window; popups below it are already buried
    // and do not count. With Popup 5, Other 6, Own 7, Popup 8, Popup 9 from the bottom up, the
    // answer is 8. Without any Other window the search starts at the bottom.
    for (size_t i = bottomToTop.size(); i-- > 0;)
        if (bottomToTop[i].role == StackRole::Other) {
            start = i + 1;
            break;
        }
    for (size_t i = start; i < bottomToTop.size(); ++i)
        if (bottomToTop[i].role == StackRole::Popup) return bottomToTop[i].window;
    return std::nullopt;
}

}  // namespace tevra
