/*
 * Draws the garland that hangs along a screen's top band and, when asked, down both of its sides,
 * as three bitmaps in one container layer. update compares a key of what the picture depends on
 * with the key last drawn; when they differ, layout computes the pieces and each part is rendered
 * again, otherwise only the visibility is settled. Lengths in layout are mostly multiples of the
 * band height, and its random numbers come from generators with fixed seeds. Hiding works on two
 * levels that don't disturb each other: updateVisibility sets the container, avoid sets the single
 * parts.
 */
#include "decorations/MenuBarDrapeLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/Layer.h"
#include "stage/ScreenInfo.h"
#include "platform/SplitMix64.h"

namespace tevra {

namespace {

constexpr double kPi = std::numbers::pi;
// Seeds of the band's generator and of the one both side strands share.
constexpr uint64_t kTopSeed = 0x9E1D7A35, kSideSeed = 0x51DEC0DE;

double heightFor(double width, double aspect) { return DockDrapeLayer::heightFor(width, aspect); }

}  // namespace

MenuBarDrapeLayer::MenuBarDrapeLayer()
    : m_layer(Layer::make()), m_top(Layer::make()), m_left(Layer::make()), m_right(Layer::make()) {
    m_layer->setName("menu-bar drape");
    m_layer->setHidden(true);
    // The band covers the side strands where they meet.
    for (const auto& part : {m_left, m_right, m_top}) {
        part->setContentsGravity(ContentsGravity::Resize);
        m_layer->addSublayer(part);
    }
}

// `shown` and `suppressed` are plain fields, so whoever changes one must call this for it to take
// effect. The band alone decides: without its picture the strands stay hidden as well.
void MenuBarDrapeLayer::updateVisibility() {
    m_layer->setHidden(!(shown && !suppressed && !m_top->contents().isNull()));
}

bool MenuBarDrapeLayer::avoid(const std::vector<TrackedWindow>& windows, Point origin, const std::optional<Rect>& bar) {
    bool changed = false;
    for (Layer* part : {m_top.get(), m_left.get(), m_right.get()}) {
        // Only what lies on its own screen: the strands' pictures reach a little past its edges.
        const Rect area = part->frame().intersection(m_layer->frame()).offsetBy(origin.x, origin.y);
        const bool covered = !part->contents().isNull() &&
                             !area.isEmpty() && ((bar && bar->intersects(area)) ||
                                                 std::any_of(windows.begin(), windows.end(), [&](const TrackedWindow& w) {
            // A maximised frame's border may reach a few points sideways past its own screen
            // (icewm): that sliver holds no title bar nor button of the screen beside.
            constexpr double kSliver = 6;
            // A neighbour's border reaching 4 points in leaves the strand visible, one reaching 10
            // points in hides it. The panel's bar gets no such allowance.
            return !w.isWidget && w.frame.intersects(area) && w.frame.intersection(area).size.width > kSliver;
        }));
        if (part->isHidden() == covered) continue;
        part->setHidden(covered);
        changed = true;
    }
    return changed;
}

void MenuBarDrapeLayer::update(const DockDrape& spec, const ScreenInfo& screen, bool sides, bool notchBow) {
    std::optional<Rect> notch;
    // Global to overlay coordinates; the key and the layout both use the moved rectangle.
    if (screen.notch) notch = screen.notch->offsetBy(-screen.overlayFrame.minX(), -screen.overlayFrame.minY());
    const Size size = screen.frame.size;
    const bool same = m_drawn && m_drawn->size == size && m_drawn->band == screen.menuBarHeight &&
                      m_drawn->notch == notch && m_drawn->sides == sides && m_drawn->notchBow == notchBow &&
                      m_drawn->scale == screen.scale && DockDrapeLayer::sameNames(m_drawn->drape, spec);
    if (!same) {
        m_drawn = Key{size, screen.menuBarHeight, notch, sides, notchBow, screen.scale, DockDrapeLayer::names(spec)};
        const Pieces pieces =
            layout(spec, notch, notchBow, &DockDrapeLayer::aspect, size, screen.menuBarHeight);
        // avoid clips the parts to this frame, so it has to follow the screen's size.
        m_layer->setFrame({0, 0, size.width, size.height});
        DockDrapeLayer::render(pieces.top, *m_top, screen.scale);
        // With sides off the strands are still rendered, from an empty list, because an earlier
        // key may have left a picture in them.
        DockDrapeLayer::render(sides ? pieces.left : std::vector<Piece>{}, *m_left, screen.scale);
        DockDrapeLayer::render(sides ? pieces.right : std::vector<Piece>{}, *m_right, screen.scale);
    }
    shown = true;
    updateVisibility();
}

// Only the normal is multiplied: -1 turns it to the other side of the curve, while the point stays
// where the shared quadratic puts it.
DockDrapeLayer::PathPoint MenuBarDrapeLayer::quadPoint(Point p0, Point p1, Point p2, double sign, double t) {
    DockDrapeLayer::PathPoint q = DockDrapeLayer::quadPoint(p0, p1, p2, t);
    q.n = q.n * sign;
    return q;
}

MenuBarDrapeLayer::Pieces MenuBarDrapeLayer::layout(const DockDrape& spec, const std::optional<Rect>& notch,
                                                    bool notchBow, const DockDrapeLayer::Aspect& aspect, Size size,
                                                    double band) {
    const double b = band, W = size.width, Hs = size.height;
    // Written as negations so that a NaN is turned away too. A band of 24 needs a screen wider
    // than 144 points; otherwise there are no pieces at all, side strands included.
    if (spec.strand.empty() || !(b > 0) || !(W > 6 * b)) return {};
    const double o = heightFor(spec.strandWidth * b, aspect(spec.strand.front())) / 2;
    const double ew = spec.endWidth * b;
    // With o = 10 on a screen 1080 high the line is at 1074.5, so a strand 20 thick loses its
    // upper 4.5 points past the edge.
    const double lineY = Hs - 0.55 * o;  // just under the screen's top edge
    const double margin = std::max(6.0, 0.45 * ew);

    // Two runs round a notch with room for a band of garland on both sides, else one.
    std::vector<std::pair<double, double>> runs;
    Rect around;
    if (notch) {
        const double k0 = 0.45 * o;
        around = Rect::fromEdges(notch->minX() - k0, notch->minY() - k0, notch->maxX() + k0, Hs);
        // Both sides need at least one band of length between margin and notch. If either is too
        // short, a single run crosses the whole width, with neither detour nor notch bow.
        if (around.minX() - margin >= b && (W - margin) - around.maxX() >= b)
            runs = {{margin, around.minX()}, {around.maxX(), W - margin}};
    }
    const bool detour = runs.size() == 2;
    if (!detour) runs = {{margin, W - margin}};

    // One generator serves the swags, the detour and the turn knots in turn, so a changed order of
    // these calls changes the look of what comes later.
    SplitMix64 rng(kTopSeed);
    DockDrapeLayer::SwagPieces line;
    for (const auto& [start, end] : runs) {
        // A run of 1000 points with a swagSpan of 6 and a band of 24 gives round(1000 / 144) = 7
        // swags; a very short run still gets one.
        const int n = std::max(1, int(std::round((end - start) / (spec.swagSpan * b))));
        const DockDrapeLayer::SwagRun run{start, end, n, lineY, spec.sag * b, lineY - spec.sag * b - 0.45 * o,
                                          lineY - 0.02 * b};
        DockDrapeLayer::swags(spec, run, rng, aspect, b, line);
    }

    std::vector<Piece> detourStrands;
    if (detour) {
        // Half the width is the limit, so that the two corner arcs fit side by side. For a notch
        // 200 by 32 at the top edge and o = 10, the radius is min(104.5, 4.5 + 9.6) = 14.1.
        const double r = std::min(around.width() / 2, 0.45 * o + 0.3 * std::min(around.height(), notch->height()));
        DockDrapeLayer::StrandPath path;
        // Down the left side, round the two lower corners and up the right side. Each piece starts
        // where the one before ends, and the path's ends meet the inner ends of the two runs.
        DockDrapeLayer::addLine(path, {around.minX(), lineY}, {around.minX(), around.minY() + r}, {1, 0});
        DockDrapeLayer::addArc(path, {around.minX() + r, around.minY() + r}, r, kPi, 3 * kPi / 2, -1);
        DockDrapeLayer::addLine(path, {around.minX() + r, around.minY()}, {around.maxX() - r, around.minY()}, {0, 1});
        DockDrapeLayer::addArc(path, {around.maxX() - r, around.minY() + r}, r, 3 * kPi / 2, 2 * kPi, -1);
        DockDrapeLayer::addLine(path, {around.maxX(), around.minY() + r}, {around.maxX(), lineY}, {-1, 0});
        detourStrands = DockDrapeLayer::placeStrands(spec, path, rng, aspect, b);
        if (!spec.knots.empty()) {
            std::vector<std::pair<Point, double>> turns{{{around.minX(), lineY}, 0.25}, {{around.maxX(), lineY}, -0.25}};
            // The middle knot gives way to the notch bow when there is one.
            if (!notchBow || !spec.end) turns.push_back({{around.midX(), around.minY()}, 0});
            for (const auto& [at, base] : turns) {
                line.knots.push_back(DockDrapeLayer::knot(spec, line.knots.size(), rng, aspect, b));
                line.knots.back().center = {at.x, at.y - 0.02 * b};
                line.knots.back().angle += base;
            }
        }
    }

    std::vector<Piece> bows = DockDrapeLayer::endBows(spec, margin, W - margin, lineY, aspect, b);
    if (spec.end && notchBow && detour) {
        const double bw = 1.15 * ew, bh = heightFor(bw, aspect(*spec.end));
        bows.push_back({*spec.end, {around.midX(), around.minY() - 0.12 * bh}, {bw, bh}, 0, false});
    }

    Pieces out;
    out.top = DockDrapeLayer::joined(line.hangers, detourStrands, line.strands, line.knots, bows);
    // A generator of their own keeps the strands' numbers independent of how many the band has
    // drawn. The left strand draws first, and the right one continues the sequence.
    SplitMix64 sideRng(kSideSeed);
    out.left = sideStrand(spec, sideRng, aspect, 0.55 * o, 1, lineY, b, o);
    out.right = sideStrand(spec, sideRng, aspect, W - 0.55 * o, -1, lineY, b, o);
    return out;
}

std::vector<MenuBarDrapeLayer::Piece> MenuBarDrapeLayer::sideStrand(const DockDrape& spec, SplitMix64& rng,
                                                                    const DockDrapeLayer::Aspect& aspect, double x,
                                                                    double direction, double lineY, double band,
                                                                    double o) {
    const double b = band, d = direction;
    // The garland line must be more than one band above the bottom edge, otherwise this side stays
    // empty.
    if (!(lineY > b)) return {};
    // From the garland line to one band below the screen's bottom edge, bulging toward the middle.
    const double length = lineY + b;
    const int n = std::max(1, int(std::round(length / (spec.swagSpan * b))));
    const double sl = length / n, sag = spec.sag * b;
    DockDrapeLayer::StrandPath path;
    std::vector<double> joins;
    for (int i = 0; i < n; ++i) {
        // A quadratic reaches half way to its control point, so 2 * sag gives a bulge of exactly
        // sag. The last argument approximates the arc's length: sl = 137 and sag = 12 give 137 +
        // 1152 / 411, about 139.8.
        DockDrapeLayer::addQuad(path, {x, lineY - i * sl}, {x + 2 * d * sag, lineY - (i + 0.5) * sl},
                                {x, lineY - (i + 1) * sl}, d, sl + 8 * sag * sag / (3 * std::max(1.0, sl)));
        // Only the joins between two swags get a hanger and a knot, so n swags have n - 1 of them,
        // and a single swag has none.
        if (i >= 1) joins.push_back(lineY - i * sl);
    }
    const std::vector<Piece> strands = DockDrapeLayer::placeStrands(spec, path, rng, aspect, b);
    std::vector<Piece> hangers, knots;
    const size_t h = spec.hangers.size();
    const double hh = spec.hangerHeight * b;
    for (size_t j = 0; j < joins.size(); ++j) {
        if (h > 0) {
            // The right side's hangers run half the list on from the left's.
            Piece p = DockDrapeLayer::hanger(spec, d > 0 ? j : j + h / 2, rng, aspect, b);
            // Pushed toward the screen's middle by part of its own width, with the centre half a
            // hanger height lower so that it hangs from just under the join.
            p.center = {x + d * (0.6 * o + 0.35 * p.size.width), joins[j] - 0.35 * o - hh / 2};
            hangers.push_back(std::move(p));
        }
        if (!spec.knots.empty()) {
            Piece p = DockDrapeLayer::knot(spec, j, rng, aspect, b);
            p.center = {x + d * 0.6 * o, joins[j] - 0.02 * b};
            p.angle += 0.35 * d;
            knots.push_back(std::move(p));
        }
    }
    return DockDrapeLayer::joined(strands, hangers, knots);
}

}  // namespace tevra
