/*
 * Hangs a garland of sprites along the top of the Dock bar, optionally carried all the way round
 * it or a little way down both ends, and paints it into the bitmap of a single layer. An update
 * compares the geometry, flags, scale and sprite names with those last drawn; on a difference,
 * layout works out a flat list of pieces and render paints them in list order. The generators
 * start from fixed seeds and are drawn from in a fixed order, so adding or moving one random draw
 * changes the sprites after it. Sizes are multiples of the tile, and y points up.
 */
#include "decorations/DockDrapeLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/BitmapContext.h"
#include "platform/render/Layer.h"
#include "platform/SplitMix64.h"

namespace tevra {

namespace {

constexpr double kPi = std::numbers::pi;
// Seeds of the Dock garland's generators: the same geometry always gives the same picture.
constexpr uint64_t kTopSeed = 0x6A12D0C4, kWrapSeed = 0x3F0A91B7, kTailSeed = 0x7A115EED;
// QPainter's raster engine draws nothing reliable past this many pixels a side.
constexpr double kMaxBitmapSide = 32767;

bool coin(SplitMix64& rng) { return (rng.next() & 1) == 0; }
// The count must not be zero, as the remainder would be undefined; layout turns away an empty
// strand list before any sprite is picked.
size_t index(SplitMix64& rng, size_t count) { return size_t(rng.next() % count); }

// The outline the wrap and the tails follow: the bar grown by 0.35·o, its top on the garland line,
// with the corner radius they turn by.
struct Outline {
    Rect r;
    double radius = 0;
};
Outline outline(const Rect& bar, const DockDrapeLayer::TopLine& top, const CornerShape& corner) {
    const double o = top.halfThickness;
    Outline out;
    // For a half thickness of 10 the sides and bottom move out by 3.5, so the garland straddles
    // the bar's edge instead of lying wholly inside or outside it.
    out.r = Rect::fromEdges(bar.minX() - 0.35 * o, bar.minY() - 0.35 * o, bar.maxX() + 0.35 * o, top.lineY);
    // The caps at half the height and width keep two neighbouring arcs from overlapping. With a
    // corner extent of 20 and a half thickness of 10, the radius is 23.5 unless the outline is
    // less than 47 high or wide.
    out.radius = std::min({std::max(0.0, corner.extent) + 0.35 * o, out.r.height() / 2, out.r.width() / 2});
    return out;
}

}  // namespace

// MARK: - Paths

DockDrapeLayer::PathPoint DockDrapeLayer::Segment::at(double t) const {
    // The fields change meaning with the kind: p0 is a start point or an arc's centre, and p2 is a
    // line's fixed normal or a curve's end point. The parameter t runs from 0 to 1 over the
    // segment.
    switch (kind) {
    case Kind::Line: return {p0 + (p1 - p0) * t, p2};
    case Kind::Arc: return arcPoint(p0, radius, a0, a1, sign, t);
    case Kind::Quad: {
        PathPoint q = quadPoint(p0, p1, p2, t);
        q.n = q.n * sign;
        return q;
    }
    }
    return {};
}

double DockDrapeLayer::addLine(StrandPath& path, Point a, Point b, Point normal) {
    const double length = a.distanceTo(b);
    // Stretches of half a point or less are left out, such as the one between the first swag and a
    // corner that begins beneath it. The measured length is returned either way.
    if (length > 0.5) {
        Segment s;
        s.kind = Segment::Kind::Line;
        s.p0 = a;
        s.p1 = b;
        s.p2 = normal;
        s.length = length;
        path.push_back(s);
    }
    return length;
}

void DockDrapeLayer::addArc(StrandPath& path, Point centre, double radius, double a0, double a1, double sign) {
    // A corner with hardly any radius gets no arc, and the path goes straight on to the next side.
    if (!(radius > 0.5)) return;
    Segment s;
    s.kind = Segment::Kind::Arc;
    s.p0 = centre;
    s.radius = radius;
    s.a0 = a0;
    s.a1 = a1;
    s.sign = sign;
    // The length does not look at a0 and a1, so an arc with another sweep would have its sprites
    // spaced wrongly.
    s.length = kPi / 2 * radius;  // every arc is a quarter circle
    path.push_back(s);
}

void DockDrapeLayer::addQuad(StrandPath& path, Point p0, Point p1, Point p2, double sign, double length) {
    Segment s;
    s.kind = Segment::Kind::Quad;
    s.p0 = p0;
    s.p1 = p1;
    s.p2 = p2;
    s.sign = sign;
    // Taken from the caller, which knows the curve's shape and can estimate its length.
    s.length = length;
    path.push_back(s);
}

DockDrapeLayer::PathPoint DockDrapeLayer::arcPoint(Point centre, double radius, double a0, double a1,
                                                   double sign, double t) {
    // Running from a0 to a1 lets an arc turn either way: the right tail goes from pi / 2 down to
    // 0, clockwise. With a sign of 1 the normal points away from the centre.
    const double theta = a0 + (a1 - a0) * t;
    const Point radial{std::cos(theta), std::sin(theta)};
    return {centre + radial * radius, radial * sign};
}

DockDrapeLayer::PathPoint DockDrapeLayer::quadPoint(Point p0, Point p1, Point p2, double t) {
    const double u = 1 - t;
    const Point p = p0 * (u * u) + p1 * (2 * t * u) + p2 * (t * t);
    // The derivative of the curve, whose direction is the tangent.
    const Point d = (p1 - p0) * (2 * u) + (p2 - p1) * (2 * t);
    // The tangent turned clockwise: a curve run left to right has its normal pointing down.
    return {p, Point{d.y, -d.x} * (1 / std::max(0.001, d.length()))};
}

// MARK: - Sprites

double DockDrapeLayer::aspect(const AssetName& name) {
    const Image image = AssetName::image(name);
    // Width over height, so 200 by 50 gives 4. The limit of 1 keeps an image without height from
    // dividing by zero.
    return double(image.pixelWidth()) / std::max(1, image.pixelHeight());
}

// Makes one garland sprite of varied picture, size, offset, tilt and mirroring, but leaves its
// centre to the caller. It uses five random draws whatever the outcome, which keeps the sprites
// after it in step.
DockDrapeLayer::Strand DockDrapeLayer::strand(const DockDrape& spec, SplitMix64& rng, const Aspect& aspect,
                                              double unit) {
    Strand s;
    s.piece.name = spec.strand[index(rng, spec.strand.size())];
    // Between 0.88 and 1.12 times the nominal width.
    const double scale = 0.88 + 0.24 * rng.nextUnit();
    // At most 0.04 of a tile to either side; each caller decides which direction that is.
    s.offset = (0.08 * rng.nextUnit() - 0.04) * unit;
    s.piece.angle = 0.28 * rng.nextUnit() - 0.14;  // the jitter; callers add the path's direction
    s.piece.flipped = coin(rng);
    const double width = scale * spec.strandWidth * unit;
    s.piece.size = {width, heightFor(width, aspect(s.piece.name))};
    return s;
}

DockDrapeLayer::Piece DockDrapeLayer::hanger(const DockDrape& spec, size_t placed, SplitMix64& rng,
                                             const Aspect& aspect, double unit) {
    Piece p;
    // Cycles through the list by the number already placed, so neighbours differ whenever the list
    // has several distinct pictures. The caller must have checked that the list is not empty.
    p.name = spec.hangers[placed % spec.hangers.size()];
    p.angle = 0.2 * rng.nextUnit() - 0.1;
    const double hh = spec.hangerHeight * unit;
    p.size = {aspect(p.name) * hh, hh};
    // Hangers are sized by height and knots by width, so hangers of different shapes all reach
    // equally far down.
    return p;
}

DockDrapeLayer::Piece DockDrapeLayer::knot(const DockDrape& spec, size_t placed, SplitMix64& rng,
                                           const Aspect& aspect, double unit) {
    Piece p;
    // Chosen in turn like the hangers, and with the same need for a list that is not empty.
    p.name = spec.knots[placed % spec.knots.size()];
    p.angle = 0.3 * rng.nextUnit() - 0.15;
    p.flipped = coin(rng);
    const double kw = spec.knotWidth * unit;
    p.size = {kw, heightFor(kw, aspect(p.name))};
    return p;
}

// Two mirrored bows at the ends of the line. They take no random numbers, so a design with or
// without them has the same garland otherwise.
std::vector<DockDrapeLayer::Piece> DockDrapeLayer::endBows(const DockDrape& spec, double x0, double x1,
                                                           double lineY, const Aspect& aspect, double unit) {
    if (!spec.end) return {};
    const double ew = spec.endWidth * unit, eh = heightFor(ew, aspect(*spec.end));
    return {{*spec.end, {x0, lineY - 0.15 * eh}, {ew, eh}, 0.08, false},
            {*spec.end, {x1, lineY - 0.15 * eh}, {ew, eh}, -0.08, true}};
}

std::vector<DockDrapeLayer::Piece> DockDrapeLayer::placeStrands(const DockDrape& spec, const StrandPath& path,
                                                                SplitMix64& rng, const Aspect& aspect,
                                                                double unit) {
    // Walks the path by distance travelled, not by segment, so the spacing carries on evenly
    // across corners and from one segment to the next.
    std::vector<Piece> out;
    if (path.empty()) return out;
    // The width first, then the step in widths: rounded in another order, a sprite meant for a
    // segment's very end passes onto the next segment and turns with it.
    const double w = spec.strandWidth * unit, step = std::max(1.0, spec.strandStep * w);
    double total = 0;
    for (const Segment& s : path) total += s.length;
    size_t k = 0;
    double segmentStart = 0;
    // The step of at least 1 pt guarantees that this ends even when the design gives a zero width
    // or step.
    for (double s = 0; s <= total; s += step) {
        // A point exactly at a segment's end belongs to it at t = 1.
        while (s > segmentStart + path[k].length && k + 1 < path.size()) segmentStart += path[k++].length;
        const Segment& segment = path[k];
        // Rounding can carry the last sprite slightly past the end, so t is held at 1.
        const double t = segment.length > 0 ? std::min(1.0, (s - segmentStart) / segment.length) : 0;
        const PathPoint at = segment.at(t);
        Strand sprite = strand(spec, rng, aspect, unit);
        sprite.piece.center = at.p + at.n * sprite.offset;
        // Turns the sprite's top towards the normal: a normal pointing up adds nothing, one
        // pointing left adds a quarter turn, and one pointing down turns it upside down.
        sprite.piece.angle += std::atan2(at.n.y, at.n.x) - kPi / 2;
        out.push_back(std::move(sprite.piece));
    }
    return out;
}

// Lays equal swags side by side from run.start to run.end, with a hanger under the middle of each
// and a knot at each join. run.count must be at least 1. Strands, hanger and knot share one
// generator, so their order within a swag matters.
void DockDrapeLayer::swags(const DockDrape& spec, const SwagRun& run, SplitMix64& rng, const Aspect& aspect,
                           double unit, SwagPieces& out) {
    const double w = spec.strandWidth * unit, step = spec.strandStep * w;
    const double sw = (run.end - run.start) / run.count;
    // A quadratic curve reaches only halfway to its control point, hence twice the sag. With the
    // line at 100 and a sag of 10, the control point is at 80 and the swag's lowest point at 90.
    const double cY = run.lineY - 2 * run.sag;
    const double hh = spec.hangerHeight * unit;
    for (int g = 0; g < run.count; ++g) {
        const double start = run.start + g * sw, end = start + sw, mid = (start + end) / 2;
        // At least two steps, so each swag has a sprite at its lowest point or near it. A swag 100
        // wide with a step of 30 is cut into 4 steps of 25.
        const int m = std::max(2, int(std::ceil(sw / step)));
        // A later swag skips its first point, where the previous one has already put its last
        // sprite. Four steps thus give 5 sprites in the first swag and 4 in each one after.
        for (int i = g == 0 ? 0 : 1; i <= m; ++i) {
            const double t = double(i) / m, u = 1 - t;
            const double x = u * u * start + 2 * t * u * mid + t * t * end;
            const double y = u * u * run.lineY + 2 * t * u * cY + t * t * run.lineY;
            // The slope of the curve at t, so sprites tip down on the left half and up on the
            // right.
            const double phi = std::atan2(2 * u * (cY - run.lineY) + 2 * t * (run.lineY - cY),
                                          2 * u * (mid - start) + 2 * t * (end - mid));
            Strand sprite = strand(spec, rng, aspect, unit);
            sprite.piece.center = {x, y + sprite.offset};  // a vertical offset here
            sprite.piece.angle += phi;
            out.strands.push_back(std::move(sprite.piece));
        }
        if (!spec.hangers.empty()) {
            Piece p = hanger(spec, out.hangers.size(), rng, aspect, unit);
            // The centre is half a height lower, so that the hanger's top, not its middle, meets
            // hangerY.
            p.center = {mid, run.hangerY - hh / 2};
            out.hangers.push_back(std::move(p));
        }
        // Joins only: the run's two outer ends are left free for the bows.
        if (g >= 1 && !spec.knots.empty()) {
            Piece p = knot(spec, out.knots.size(), rng, aspect, unit);
            p.center = {start, run.knotY};
            out.knots.push_back(std::move(p));
        }
    }
}

// MARK: - Dock layout

std::optional<DockDrapeLayer::TopLine> DockDrapeLayer::topLine(const DockDrape& spec, const Rect& bar, double tile,
                                                               const CornerShape& corner, double strandAspect) {
    const double u = tile;
    // The negated tests also turn away values that are not numbers. A bar no wider than one tile
    // gets no garland.
    if (!(u > 0) || !(bar.width() > u)) return std::nullopt;
    // Keeps the ends clear of the rounded corners. With a tile of 50 and a corner extent of 20 the
    // inset is max(15, 10) = 15.
    const double inset = std::max(0.3 * u, 0.5 * corner.extent);
    TopLine top;
    top.x0 = bar.minX() + inset;
    top.x1 = bar.maxX() - inset;
    if (!(top.x1 > top.x0)) return std::nullopt;
    // std::round takes halves away from zero.
    top.count = std::max(1, int(std::round((top.x1 - top.x0) / (spec.swagSpan * u))));
    top.rise = 0.02 * u;
    top.lineY = bar.maxY() + top.rise;
    top.sag = spec.sag * u;
    top.halfThickness = heightFor(spec.strandWidth * u, strandAspect) / 2;
    return top;
}

std::vector<DockDrapeLayer::Piece> DockDrapeLayer::layout(const DockDrape& spec, bool wraps, bool tails,
                                                          const Rect& bar, double tile, const CornerShape& corner,
                                                          const Aspect& aspect) {
    // Needed before the front element is read below, and before strand() picks from the list.
    if (spec.strand.empty()) return {};
    const auto top = topLine(spec, bar, tile, corner, aspect(spec.strand.front()));
    if (!top) return {};
    const double u = tile, o = top->halfThickness;

    // The top, the wrap and the tails each have a generator of their own, so switching the wrap or
    // the tails on leaves the top swags as they were.
    SplitMix64 rng(kTopSeed);
    SwagPieces line;
    // Hangers start just inside the lower edge of the strand at the swag's deepest point, so no
    // gap shows between them.
    const SwagRun run{top->x0, top->x1, top->count, top->lineY, top->sag, top->lineY - top->sag - 0.45 * o,
                      bar.maxY()};
    swags(spec, run, rng, aspect, u, line);

    const std::vector<Piece> bows = endBows(spec, top->x0, top->x1, top->lineY, aspect, u);

    Wrap wrap;
    std::vector<Piece> tailStrands, tailHangers;
    if (wraps) {
        SplitMix64 wrapRng(kWrapSeed);
        // The top knots are handed over so that the wrap can add its own behind them; below, the
        // combined list replaces line.knots.
        wrap = wrapLayout(spec, *top, std::move(line.knots), wrapRng, aspect, bar, tile, corner);
        line.knots.clear();
    } else if (tails) {
        const auto [r, radius] = outline(bar, *top, corner);
        // The tails stop at half the outline's height. With a height of 64 and a radius of 24,
        // each has 8 pt of straight run below its corner; with a radius of 32 the corner alone
        // gets there.
        const double endY = std::min(r.maxY() - radius, r.minY() + r.height() / 2);
        // One path holds both tails, the left one and then the right. The jump between them has no
        // length, so the spacing simply carries on at the start of the right tail.
        StrandPath path;
        addLine(path, {std::max(top->x0, r.minX() + radius), r.maxY()}, {r.minX() + radius, r.maxY()}, {0, 1});
        addArc(path, {r.minX() + radius, r.maxY() - radius}, radius, kPi / 2, kPi, 1);
        addLine(path, {r.minX(), r.maxY() - radius}, {r.minX(), endY}, {-1, 0});
        addLine(path, {std::min(r.maxX() - radius, top->x1), r.maxY()}, {r.maxX() - radius, r.maxY()}, {0, 1});
        addArc(path, {r.maxX() - radius, r.maxY() - radius}, radius, kPi / 2, 0, 1);
        addLine(path, {r.maxX(), r.maxY() - radius}, {r.maxX(), endY}, {1, 0});
        SplitMix64 tailRng(kTailSeed);
        tailStrands = placeStrands(spec, path, tailRng, aspect, u);
        if (const size_t h = spec.hangers.size()) {
            const double hh = spec.hangerHeight * u;
            // The hanger's top sits 0.3 of a strand width below the tail's end.
            const double y = endY - 0.3 * spec.strandWidth * u - hh / 2;
            // The numbers are positions in the hanger cycle. With 2 or 4 hangers the left tail
            // gets the second and the right the first; with 3 both get the second.
            for (const auto& [x, placed] : {std::pair{r.minX(), h == 1 ? 0 : 1}, std::pair{r.maxX(), 4}}) {
                tailHangers.push_back(hanger(spec, placed, tailRng, aspect, u));
                tailHangers.back().center = {x, y};
            }
        }
    }
    const std::vector<Piece>& knots = wraps ? wrap.knots : line.knots;

    // Listed from back to front, since render paints in this order: the strands cover the tops of
    // the upper hangers, and the bows lie over everything.
    return joined(tailHangers, line.hangers, wrap.strands, tailStrands, line.strands, wrap.hangers, knots, bows);
}

DockDrapeLayer::Wrap DockDrapeLayer::wrapLayout(const DockDrape& spec, const TopLine& top, std::vector<Piece> knots,
                                                SplitMix64& rng, const Aspect& aspect, const Rect& bar,
                                                double tile, const CornerShape& corner) {
    const double u = tile, o = top.halfThickness;
    const auto [r, radius] = outline(bar, top, corner);

    // Counter-clockwise round R from the first swag's start back to the last swag's end.
    StrandPath path;
    // The middles and joins of the bottom swags, collected while the path is built, for the
    // hangers and knots added afterwards.
    std::vector<Point> mids, joins;
    addLine(path, {std::max(top.x0, r.minX() + radius), r.maxY()}, {r.minX() + radius, r.maxY()}, {0, 1});
    addArc(path, {r.minX() + radius, r.maxY() - radius}, radius, kPi / 2, kPi, 1);
    addLine(path, {r.minX(), r.maxY() - radius}, {r.minX(), r.minY() + radius}, {-1, 0});
    addArc(path, {r.minX() + radius, r.minY() + radius}, radius, kPi, 3 * kPi / 2, 1);
    const double q = r.width() - 2 * radius;
    // At least one swag, even when the corners leave no straight stretch along the bottom.
    const int nb = std::max(1, int(std::round(q / (spec.swagSpan * u))));
    const double bw = q / nb, sag = spec.sag * u;
    for (int j = 0; j < nb; ++j) {
        const double sx = r.minX() + radius + j * bw;
        // The control point lies above the bottom edge, so the curve bulges up by one sag into the
        // bar. Its normal still points down and outwards, as on the arcs beside it.
        addQuad(path, {sx, r.minY()}, {sx + bw / 2, r.minY() + 2 * sag}, {sx + bw, r.minY()}, 1,
                bw + 8 * sag * sag / (3 * std::max(1.0, bw)));
        mids.push_back({sx + bw / 2, r.minY() + sag});
        if (j >= 1) joins.push_back({sx, r.minY()});
    }
    addArc(path, {r.maxX() - radius, r.minY() + radius}, radius, 3 * kPi / 2, 2 * kPi, 1);
    addLine(path, {r.maxX(), r.minY() + radius}, {r.maxX(), r.maxY() - radius}, {1, 0});
    addArc(path, {r.maxX() - radius, r.maxY() - radius}, radius, 0, kPi / 2, 1);
    addLine(path, {r.maxX() - radius, r.maxY()}, {std::min(r.maxX() - radius, top.x1), r.maxY()}, {0, 1});

    Wrap wrap;
    wrap.strands = placeStrands(spec, path, rng, aspect, u);
    const double kw = spec.knotWidth * u, hh = spec.hangerHeight * u;
    const size_t k = spec.knots.size(), h = spec.hangers.size();
    if (k > 0)
        for (size_t j = 0; j < joins.size(); ++j) {
            // Counting starts at 0 again, so the bottom knots begin the cycle afresh whatever the
            // top used.
            knots.push_back(knot(spec, j, rng, aspect, u));
            knots.back().angle += kPi;  // upside down under the bar
            knots.back().center = {joins[j].x, r.minY() + 0.02 * u};
        }
    if (h > 0)
        for (size_t j = 0; j < mids.size(); ++j) {
            // Half the list on from the top hangers, standing up from the bulge.
            wrap.hangers.push_back(hanger(spec, j + h / 2, rng, aspect, u));
            wrap.hangers.back().center = {mids[j].x, mids[j].y + 0.2 * o + 0.2 * hh};
        }
    if (k > 0) {
        // On the middles of the bottom corner arcs.
        const double c = radius * (1 - 1 / std::sqrt(2.0));
        const Size size{kw, heightFor(kw, aspect(spec.knots[0]))};
        // Built directly instead of through knot(), so these two have no jitter and use no random
        // draws. The angles follow the rule in placeStrands: the outward normal minus a quarter
        // turn.
        knots.push_back({spec.knots[0], {r.minX() + c, r.minY() + c}, size, 3 * kPi / 4, false});
        knots.push_back({spec.knots[0], {r.maxX() - c, r.minY() + c}, size, -3 * kPi / 4, true});
    }
    wrap.knots = std::move(knots);
    return wrap;
}

// MARK: - Drawing

void DockDrapeLayer::render(const std::vector<Piece>& pieces, Layer& layer, double scale) {
    Rect area = Rect::null();
    for (const Piece& p : pieces) {
        // A square as wide as the sprite's diagonal holds it at any angle; a sprite of 30 by 40
        // needs 50.
        const double side = std::hypot(p.size.width, p.size.height);
        area = area.united({p.center.x - side / 2, p.center.y - side / 2, side, side});
    }
    if (pieces.empty()) {
        layer.setContents(Image());
        return;
    }
    area = area.insetBy(-2, -2);
    // Whole points on all sides, so that with a whole scale the bitmap's pixels fall exactly on
    // the screen's.
    area = Rect::fromEdges(std::floor(area.minX()), std::floor(area.minY()), std::ceil(area.maxX()),
                           std::ceil(area.maxY()));
    const double pw = area.width() * scale, ph = area.height() * scale;
    // Tested before the sizes become integers. The negated form also catches values that are not
    // numbers, and an image too large is dropped rather than drawn in part.
    if (!(area.width() > 0 && area.height() > 0) || !(pw <= kMaxBitmapSide && ph <= kMaxBitmapSide)) {
        layer.setContents(Image());
        return;
    }
    BitmapContext ctx(int(pw), int(ph), scale);
    if (!ctx.isValid()) {
        layer.setContents(Image());
        return;
    }
    ctx.setInterpolationQuality(InterpolationQuality::High);
    // Moves the origin to the area's lower left corner, so pieces can be drawn at their own
    // coordinates.
    ctx.translate(-area.minX(), -area.minY());
    for (const Piece& p : pieces) {
        ctx.save();
        ctx.translate(p.center.x, p.center.y);
        ctx.rotate(p.angle);
        // Mirrored after the rotation is set, so the flip acts within the sprite and its tilt
        // stays the same.
        if (p.flipped) ctx.scaleBy(-1, 1);
        ctx.drawImage(AssetName::image(p.name), {-p.size.width / 2, -p.size.height / 2, p.size.width, p.size.height});
        ctx.restore();
    }
    layer.setContents(ctx.makeImage());
    layer.setContentsScale(scale);
    // The frame is in the same coordinates as the bar passed to layout, so the layer belongs in a
    // parent that uses them.
    layer.setFrame(area);
}

// MARK: - The layer

DockDrapeLayer::DockDrapeLayer() : m_layer(Layer::make()) {
    m_layer->setName("dock drape");
    m_layer->setHidden(true);
    m_layer->setContentsGravity(ContentsGravity::Resize);
}

// The order of the lists here must match the one sameNames walks through.
std::vector<AssetName> DockDrapeLayer::names(const DockDrape& spec) {
    std::vector<AssetName> out(spec.strand);
    out.insert(out.end(), spec.hangers.begin(), spec.hangers.end());
    out.insert(out.end(), spec.knots.begin(), spec.knots.end());
    if (spec.end) out.push_back(*spec.end);
    return out;
}

// Compares the names with the design in place, without building a second list on each update.
bool DockDrapeLayer::sameNames(const std::vector<AssetName>& names, const DockDrape& spec) {
    const size_t count = spec.strand.size() + spec.hangers.size() + spec.knots.size() + (spec.end ? 1 : 0);
    // Checked first so that the iterator below cannot run past the end.
    if (names.size() != count) return false;
    auto it = names.begin();
    for (const auto* list : {&spec.strand, &spec.hangers, &spec.knots})
        for (const AssetName& name : *list)
            if (*it++ != name) return false;
    return !spec.end || *it == *spec.end;
}

void DockDrapeLayer::update(const DockDrape& spec, bool wraps, bool tails, const Rect& bar, double tile,
                            const CornerShape& corner, double scale) {
    const bool same = m_drawn && m_drawn->bar == bar && m_drawn->tile == tile && m_drawn->corner == corner &&
                      m_drawn->wraps == wraps && m_drawn->tails == tails && m_drawn->scale == scale &&
                      sameNames(m_drawn->drape, spec);
    if (!same) {
        // Stored before drawing, so a drawing that comes out empty is not tried again until
        // something in the key changes.
        m_drawn = Key{bar, tile, corner, wraps, tails, scale, names(spec)};
        render(layout(spec, wraps, tails, bar, tile, corner, &DockDrapeLayer::aspect), *m_layer, scale);
    }
    // render leaves a null image when there is nothing to show, and that alone decides whether the
    // layer is visible.
    m_layer->setHidden(m_layer->contents().isNull());
}

}  // namespace tevra
