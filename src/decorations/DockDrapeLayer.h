#pragma once
// The Dock garland of one overlay, drawn into its Dock panel beneath the Dock's snow, and the
// pieces both garlands are made of: a static layout turns the garland and the geometry into placed
// sprites, drawn once into one bitmap that becomes a plain layer's contents. Nothing per frame:
// the bitmap is made again only when the redraw key changes. Main thread only.
//
// Coordinates: the Dock panel's (points, origin at the screen's bottom-left corner, y up).

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "stage/CornerShape.h"
#include "state/AssetName.h"
#include "state/DockDrape.h"

namespace tevra {

class Layer;
struct SplitMix64;

class DockDrapeLayer {
public:
    // One placed sprite; centre and size in points, angle in radians counter-clockwise about the
    // centre; a flipped sprite is mirrored about its own vertical axis before it is turned.
    struct Piece {
        AssetName name;
        Point center;
        Size size;
        double angle = 0;
        bool flipped = false;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    // A point on a path with its unit normal (a strand sprite's up direction there).
    struct PathPoint {
        Point p;
        Point n;
    };
    // A piece of a path a strand is strung along: a line with a fixed normal, a quarter arc or a
    // quadratic curve; `length` is what the spacing measures.
    struct Segment {
        enum class Kind { Line, Arc, Quad };
        Kind kind = Kind::Line;
        Point p0, p1, p2;  // line: from, to, normal; arc: centre; quad: start, control, end
        double radius = 0, a0 = 0, a1 = 0;
        double sign = 1;   // arc and quad: which side the normal points to
        double length = 0;
        PathPoint at(double t) const;
    };
    using StrandPath = std::vector<Segment>;
    using Aspect = std::function<double(const AssetName&)>;

    // The top line shared by the garland and the Dock pile's shelf, so the snow rests on the swags.
    struct TopLine {
        double x0 = 0, x1 = 0;  // first swag's start, last swag's end
        int count = 1;          // swags between them
        double rise = 0;        // garland line above the bar's top
        double lineY = 0;
        double sag = 0;         // a swag's depth, points
        double halfThickness = 0;  // o: half the strand's thickness
    };
    // None when the bar is no wider than a tile, the tile is not positive, or the insets meet.
    static std::optional<TopLine> topLine(const DockDrape& spec, const Rect& bar, double tile,
                                          const CornerShape& corner, double strandAspect);

    // The redraw key: only the garland's picture names take part, not its numbers.
    struct Key {
        Rect bar;
        double tile = 0;
        CornerShape corner;
        bool wraps = false;
        bool tails = false;
        double scale = 1;
        std::vector<AssetName> drape;  // strand, hangers, knots, end
        friend bool operator==(const Key&, const Key&) = default;
    };

    DockDrapeLayer();
    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::optional<Key>& drawn() const { return m_drawn; }

    // Lays out and draws when the key changed; then the layer shows exactly while it has contents.
    void update(const DockDrape& spec, bool wraps, bool tails, const Rect& bar, double tile,
                const CornerShape& corner, double scale);

    static std::vector<Piece> layout(const DockDrape& spec, bool wraps, bool tails, const Rect& bar,
                                     double tile, const CornerShape& corner, const Aspect& aspect);
    struct Wrap {
        std::vector<Piece> strands, knots, hangers;  // knots: the list given, extended
    };
    static Wrap wrapLayout(const DockDrape& spec, const TopLine& top, std::vector<Piece> knots, SplitMix64& rng,
                           const Aspect& aspect, const Rect& bar, double tile, const CornerShape& corner);

    // The asset's pixel width over its pixel height (at least 1).
    static double aspect(const AssetName& name);
    // Strand sprites along a path, spaced by arc length over the whole path.
    static std::vector<Piece> placeStrands(const DockDrape& spec, const StrandPath& path, SplitMix64& rng,
                                           const Aspect& aspect, double unit);
    // Draws the pieces into one bitmap at `scale` and makes it the layer's contents and frame;
    // nothing to draw (or no bitmap to be had) leaves the layer without contents.
    static void render(const std::vector<Piece>& pieces, Layer& layer, double scale);

    // Appends a line when it is longer than 0.5 pt; its length either way.
    static double addLine(StrandPath& path, Point a, Point b, Point normal);
    // Appends a quarter arc when its radius is more than 0.5 pt.
    static void addArc(StrandPath& path, Point centre, double radius, double a0, double a1, double sign);
    static void addQuad(StrandPath& path, Point p0, Point p1, Point p2, double sign, double length);
    static PathPoint arcPoint(Point centre, double radius, double a0, double a1, double sign, double t);
    static PathPoint quadPoint(Point p0, Point p1, Point p2, double t);

    // One strand sprite made with its five draws (variant, scale, offset, jitter, flip); the
    // caller places it. `offset` is in points.
    struct Strand {
        Piece piece;
        double offset = 0;
    };
    static Strand strand(const DockDrape& spec, SplitMix64& rng, const Aspect& aspect, double unit);
    // A hanger (one draw: its tilt) and a knot (two draws: tilt, then flip), named `placed` on in
    // their lists; the caller sets the centre and turns a knot further where it sits.
    static Piece hanger(const DockDrape& spec, size_t placed, SplitMix64& rng, const Aspect& aspect, double unit);
    static Piece knot(const DockDrape& spec, size_t placed, SplitMix64& rng, const Aspect& aspect, double unit);
    // The bows at both ends of a line (none without an `end` asset); no draws.
    static std::vector<Piece> endBows(const DockDrape& spec, double x0, double x1, double lineY,
                                      const Aspect& aspect, double unit);
    // A sprite's height for a width: a very narrow picture counts as aspect 0.1.
    static double heightFor(double width, double aspect) { return width / std::max(0.1, aspect); }
    // Swags between x positions along a line at `lineY`, with their hangers and knots, in the
    // order the draws are made. The run begins with a sprite at its start; hanger and knot names
    // run on from the counts already in `out`, as the generator does across calls.
    struct SwagRun {
        double start = 0, end = 0;
        int count = 1;
        double lineY = 0, sag = 0;  // sag in points
        double hangerY = 0;         // the swag's lowest point less 0.45·o
        double knotY = 0;
    };
    struct SwagPieces {
        std::vector<Piece> strands, hangers, knots;
    };
    static void swags(const DockDrape& spec, const SwagRun& run, SplitMix64& rng, const Aspect& aspect,
                      double unit, SwagPieces& out);
    // The lists one after another, in drawing order.
    template <typename... Lists>
    static std::vector<Piece> joined(const Lists&... lists) {
        std::vector<Piece> out;
        out.reserve((lists.size() + ...));
        (out.insert(out.end(), lists.begin(), lists.end()), ...);
        return out;
    }
    // Whether `names` is the garland's picture names in key order (no list is built for the comparison).
    static bool sameNames(const std::vector<AssetName>& names, const DockDrape& spec);
    static std::vector<AssetName> names(const DockDrape& spec);

private:
    std::shared_ptr<Layer> m_layer;
    std::optional<Key> m_drawn;
};

}  // namespace tevra
