/*
 * Symbols are small drawing functions kept in one table by name, each working in a 100 × 100 box
 * with y pointing up. symbolGlyph looks the name up, makes a square bitmap and has drawSymbol map
 * the box onto it, where the function fills, strokes and erases through a Pen. symbolImage puts
 * such a glyph in the middle of a larger picture with a glow behind it, or hands an unknown name
 * to fallbackImage. With one colour per symbol, inner detail comes from erased areas, so the order
 * of the calls in a drawing matters.
 */
#include "state/SymbolImages.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "platform/BitmapContext.h"
#include "state/FallbackArt.h"

namespace tevra {

namespace {

constexpr double kPi = std::numbers::pi;

// Draws in a 100 × 100 design box, y up, in one colour; `clear` erases (cut-outs in filled shapes).
class Pen {
public:
    // Round caps reach half the line width past an end point: a limb of width 11 that ends at y 6
    // is painted down to y 0.5. Coordinates near the edge of the box have to allow for this.
    explicit Pen(BitmapContext& ctx) : m_ctx(ctx) {
        m_ctx.setLineCap(LineCap::Round);
        m_ctx.setLineJoin(LineJoin::Round);
    }
    void fill(const Path& p) { m_ctx.fillPath(p); }
    void stroke(const Path& p, double width) {
        m_ctx.setLineWidth(width);
        m_ctx.strokePath(p);
    }
    // DestinationOut removes what is already there in proportion to the alpha of the new paint, so
    // the black serves as an opaque mask and its hue has no effect. It cuts through everything
    // drawn before it, so call it after the shape to be cut and before anything that must stay
    // whole. The save and restore bring back the blend mode and the symbol's colour for the next
    // call.
    void clear(const Path& p) {
        m_ctx.save();
        m_ctx.setBlendMode(BlendMode::DestinationOut);
        m_ctx.setFillColor(Color::black());
        m_ctx.fillPath(p);
        m_ctx.restore();
    }
    // The same cut as clear(), but along a line of the given width, round ends included.
    void clearStroke(const Path& p, double width) {
        m_ctx.save();
        m_ctx.setBlendMode(BlendMode::DestinationOut);
        m_ctx.setStrokeColor(Color::black());
        m_ctx.setLineWidth(width);
        m_ctx.strokePath(p);
        m_ctx.restore();
    }

private:
    // Borrowed: a Pen must not outlive its context. drawSymbol makes one on the stack for each
    // drawing.
    BitmapContext& m_ctx;
};

Path circle(double cx, double cy, double r) { return Path::ellipse({cx - r, cy - r, 2 * r, 2 * r}); }
Path ellipse(double x, double y, double w, double h) { return Path::ellipse({x, y, w, h}); }
Path rrect(double x, double y, double w, double h, double r) { return Path::roundedRect({x, y, w, h}, r, r); }
Path line(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}
// Pass closed = false for open strokes such as arrow heads and check marks; otherwise a closing
// edge would join the last point to the first.
Path poly(std::initializer_list<Point> pts, bool closed = true) {
    Path p;
    bool first = true;
    for (const Point& q : pts) {
        if (first) p.moveTo(q);
        else p.lineTo(q);
        first = false;
    }
    if (closed) p.close();
    return p;
}
// Corners alternate between the outer and inner radius, starting with an outer one straight up.
// Five points give ten corners 36 degrees apart; with centre (50, 48) and outer radius 48 the
// first lies at (50, 96).
Path starPath(double cx, double cy, double outer, double inner, int points = 5) {
    Path p;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = kPi / 2 + i * kPi / points;
        const double r = i % 2 == 0 ? outer : inner;
        const Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    p.close();
    return p;
}
// Four points joined by curves bowed towards the centre.
Path sparklePath(double cx, double cy, double r) {
    Path p;
    // The control points sit close to the centre, which pulls the sides inwards. For r = 48 around
    // (50, 50), k is 5.76 and the middle of the upper right side lies near (64.9, 64.9), where a
    // straight edge would pass through (74, 74).
    const double k = 0.12 * r;
    p.moveTo({cx, cy + r});
    p.quadTo({cx + k, cy + k}, {cx + r, cy});
    p.quadTo({cx + k, cy - k}, {cx, cy - r});
    p.quadTo({cx - k, cy - k}, {cx - r, cy});
    p.quadTo({cx - k, cy + k}, {cx, cy + r});
    p.close();
    return p;
}
// Six arms 60 degrees apart, the first pointing up, with a pair of twigs starting at 0.55 of the
// arm and turned 45 degrees to either side. For r = 44 the twigs start 24.2 from the centre and
// are 13.2 long. These are open lines, so the path must be stroked; a fill would show nothing.
Path snowflakePath(double cx, double cy, double r) {
    Path p;
    for (int i = 0; i < 6; ++i) {
        const double a = kPi / 2 + i * kPi / 3;
        const Point dir{std::cos(a), std::sin(a)};
        p.moveTo({cx, cy});
        p.lineTo({cx + dir.x * r, cy + dir.y * r});
        for (const double at : {0.55}) {
            const Point base{cx + dir.x * r * at, cy + dir.y * r * at};
            for (const double side : {-1.0, 1.0}) {
                const double b = a + side * kPi / 4;
                p.moveTo(base);
                p.lineTo({base.x + std::cos(b) * r * 0.3, base.y + std::sin(b) * r * 0.3});
            }
        }
    }
    return p;
}
Path leafPath(double cx, double cy, double s) {
    // A leaf pointing up-right, s = half its length.
    Path p;
    p.moveTo({cx - s, cy - s});
    p.cubicTo({cx - s * 1.1, cy + s * 0.6}, {cx + s * 0.2, cy + s * 1.1}, {cx + s, cy + s});
    p.cubicTo({cx + s * 1.1, cy - s * 0.2}, {cx + s * 0.6, cy - s * 1.1}, {cx - s, cy - s});
    p.close();
    return p;
}
// An open path for stroking. With centre (50, 50) and s = 24 it runs (26, 50), (42.8, 33.2), (74,
// 66.8).
Path checkPath(double cx, double cy, double s) {
    return poly({{cx - s, cy}, {cx - s * 0.3, cy - s * 0.7}, {cx + s, cy + s * 0.7}}, false);
}
// A standing figure with a head and limbs given as joint lists.
void figure(Pen& pen, Point head, std::initializer_list<std::initializer_list<Point>> limbs, double width = 11) {
    pen.fill(circle(head.x, head.y, 9));
    // Each limb is a path of its own, so limbs may start at a shared joint, as both legs of the
    // skater do at (44, 46); the round caps blend there.
    for (const auto& limb : limbs) {
        Path p;
        bool first = true;
        for (const Point& q : limb) {
            if (first) p.moveTo(q);
            else p.lineTo(q);
            first = false;
        }
        pen.stroke(p, width);
    }
}
Path treePath() {
    return poly({{50, 96}, {74, 66}, {62, 66}, {84, 38}, {68, 38}, {92, 14}, {8, 14}, {32, 38}, {16, 38},
                 {38, 66}, {26, 66}});
}
// The box reaches up to y 58 and the lid starts at 56, so the two overlap instead of merely
// touching.
Path giftBox() {
    Path p = rrect(14, 8, 72, 50, 5);
    p.addPath(rrect(8, 56, 84, 18, 5));
    return p;
}
Path giftBow() {
    Path p;
    p.addPath(ellipse(26, 72, 24, 18));
    p.addPath(ellipse(50, 72, 24, 18));
    return p;
}
// `inset` shrinks every part about its own centre by the same amount on all sides, which lets a
// smaller cloud be cut out of a larger one. It must stay below 13, where the bar's height, 26 - 2
// × inset, reaches zero.
Path cloudPath(double inset) {
    Path p;
    p.addPath(circle(32, 42, 20 - inset));
    p.addPath(circle(56, 56, 26 - inset));
    p.addPath(circle(76, 40, 16 - inset));
    p.addPath(rrect(14 + inset, 22 + inset, 76 - 2 * inset, 26 - 2 * inset, 13 - inset));
    return p;
}

using Drawing = std::function<void(Pen&)>;

// The table is built on the first call, which C++ makes safe between threads, and is const
// afterwards, so concurrent lookups need no lock. std::less<> lets find() take a string_view
// without building a string. To add a symbol, add an entry here; hasSymbol and symbolNames read
// the same table.
const std::map<std::string, Drawing, std::less<>>& drawings() {
    static const std::map<std::string, Drawing, std::less<>> table = {
        {"snowflake", [](Pen& p) { p.stroke(snowflakePath(50, 50, 44), 7); }},
        {"snowflake.slash",
         [](Pen& p) {
             p.stroke(snowflakePath(50, 50, 44), 7);
             // The erased band is 20 wide and the slash drawn into it 7, which leaves a gap of 6.5
             // on either side. Without the gap the slash would merge with the flake.
             p.clearStroke(line({10, 90}, {90, 10}), 20);
             p.stroke(line({12, 88}, {88, 12}), 7);
         }},
        {"snowflake.circle.fill",
         [](Pen& p) {
             p.fill(circle(50, 50, 48));
             p.clearStroke(snowflakePath(50, 50, 32), 7);
         }},
        {"arrow.left",
         [](Pen& p) {
             p.stroke(line({14, 50}, {86, 50}), 9);
             // The middle corner of the head is the end of the shaft, so the two strokes meet in
             // one tip.
             p.stroke(poly({{42, 78}, {14, 50}, {42, 22}}, false), 9);
         }},
        {"arrow.right",
         [](Pen& p) {
             p.stroke(line({14, 50}, {86, 50}), 9);
             p.stroke(poly({{58, 78}, {86, 50}, {58, 22}}, false), 9);
         }},
        {"photo",
         [](Pen& p) {
             p.stroke(rrect(6, 16, 88, 68, 10), 7);
             p.fill(poly({{16, 26}, {42, 56}, {58, 38}, {68, 48}, {84, 26}}));
             p.fill(circle(70, 66, 7));
         }},
        {"photo.artframe",
         [](Pen& p) {
             p.stroke(rrect(6, 6, 88, 88, 6), 7);
             p.stroke(rrect(20, 20, 60, 60, 3), 4);
             p.fill(poly({{26, 26}, {44, 52}, {56, 38}, {64, 46}, {74, 26}}));
             p.fill(circle(64, 64, 6));
         }},
        {"star.fill", [](Pen& p) { p.fill(starPath(50, 48, 48, 20)); }},
        {"star", [](Pen& p) { p.stroke(starPath(50, 48, 44, 18), 7); }},
        {"crown.fill",
         [](Pen& p) {
             p.fill(poly({{10, 30}, {4, 78}, {30, 54}, {50, 88}, {70, 54}, {96, 78}, {90, 30}}));
             // The band ends at y 24 and the crown above starts at 30; the gap of 6 keeps them
             // apart in a single colour.
             p.fill(rrect(12, 10, 76, 14, 4));
             p.fill(circle(4, 80, 6));
             p.fill(circle(50, 90, 6));
             p.fill(circle(96, 80, 6));
         }},
        {"figure.stand",
         [](Pen& p) { figure(p, {50, 86}, {{{50, 72}, {50, 40}}, {{30, 50}, {36, 68}, {64, 68}, {70, 50}}, {{40, 6}, {44, 40}, {56, 40}, {60, 6}}}); }},
        {"figure.wave",
         [](Pen& p) { figure(p, {46, 84}, {{{46, 70}, {46, 40}}, {{30, 48}, {36, 66}, {58, 66}, {72, 92}}, {{36, 6}, {40, 40}, {52, 40}, {56, 6}}}); }},
        {"figure.skating",
         [](Pen& p) {
             figure(p, {58, 88}, {{{54, 74}, {44, 46}}, {{24, 70}, {52, 68}, {82, 74}}, {{44, 46}, {36, 22}, {38, 12}}, {{44, 46}, {70, 34}, {90, 40}}});
             // The blade covers y 2.5 to 8.5 with its round edge close to it, and the foot at (38,
             // 12) reaches down to 6.5, so they join.
             p.stroke(line({22, 6}, {54, 6}), 5);
         }},
        {"figure.skiing.downhill",
         [](Pen& p) {
             figure(p, {36, 84}, {{{40, 70}, {52, 46}}, {{26, 60}, {44, 64}, {68, 58}}, {{52, 46}, {40, 32}, {50, 18}}, {{52, 46}, {66, 36}, {70, 22}}});
             p.stroke(line({14, 30}, {92, 2}), 5);
             p.stroke(line({70, 58}, {84, 20}), 4);
         }},
        {"hand.raised.fill",
         [](Pen& p) {
             p.fill(rrect(24, 6, 56, 52, 22));
             // The fingers start inside the palm, which reaches up to y 58, and stand 2 units
             // apart, so they join below and read as separate above.
             p.fill(rrect(26, 40, 12, 44, 6));
             p.fill(rrect(40, 44, 12, 50, 6));
             p.fill(rrect(54, 42, 12, 48, 6));
             p.fill(rrect(68, 36, 12, 40, 6));
             Path thumb = line({26, 30}, {8, 52});
             p.stroke(thumb, 13);
         }},
        {"staroflife.fill",
         [](Pen& p) {
             for (int i = 0; i < 3; ++i) {
                 // Each pass strokes a whole diameter, so three of them turned by 60 degrees give
                 // six arms.
                 const double a = kPi / 2 + i * kPi / 3;
                 p.stroke(line({50 - 44 * std::cos(a), 50 - 44 * std::sin(a)}, {50 + 44 * std::cos(a), 50 + 44 * std::sin(a)}), 18);
             }
         }},
        {"scribble.variable",
         [](Pen& p) {
             Path s;
             s.moveTo({6, 30});
             // At the joint (40, 50) the control points before and after lie opposite each other,
             // at (-6, +40) and (+6, -40) from it, so the line passes through without a corner.
             // Keep this symmetry when moving a point.
             s.cubicTo({20, 90}, {34, 90}, {40, 50});
             s.cubicTo({46, 10}, {60, 10}, {64, 50});
             s.cubicTo({68, 90}, {84, 90}, {94, 60});
             p.stroke(s, 9);
         }},
        {"birthday.cake.fill",
         [](Pen& p) {
             p.fill(rrect(8, 6, 84, 34, 6));
             p.fill(rrect(16, 36, 68, 22, 6));
             // A candle ends at y 76 and its flame starts at 80, so the flame floats free of the
             // wick end.
             for (const double x : {30.0, 50.0, 70.0}) {
                 p.fill(rrect(x - 3, 58, 6, 18, 2));
                 p.fill(ellipse(x - 5, 80, 10, 16));
             }
         }},
        {"leaf.fill",
         [](Pen& p) {
             p.fill(leafPath(52, 52, 40));
             p.clearStroke(line({20, 20}, {70, 70}), 5);
             // The stem is wider than the vein cut before it, 7 against 5, so it closes the lower
             // end of the cut. Drawn earlier, it would be split by the vein.
             p.stroke(line({12, 12}, {24, 24}), 7);
         }},
        {"leaf.circle.fill",
         [](Pen& p) {
             p.fill(circle(50, 50, 48));
             p.clear(leafPath(52, 52, 26));
         }},
        {"headphones",
         [](Pen& p) {
             Path band;
             // The band ends at (12, 46) and (88, 46), inside the two ear cups, which hide its
             // ends.
             band.addArc({50, 46}, 38, kPi, 0, true);
             p.stroke(band, 8);
             p.fill(rrect(6, 10, 22, 40, 9));
             p.fill(rrect(72, 10, 22, 40, 9));
         }},
        {"cup.and.saucer.fill",
         [](Pen& p) {
             Path cup;
             cup.moveTo({12, 84});
             cup.lineTo({72, 84});
             cup.lineTo({68, 40});
             cup.quadTo({66, 26}, {52, 26});
             cup.lineTo({32, 26});
             cup.quadTo({18, 26}, {16, 40});
             cup.close();
             p.fill(cup);
             Path handle;
             handle.addArc({74, 62}, 12, kPi / 2, -kPi / 2, true);
             p.stroke(handle, 7);
             p.fill(rrect(4, 10, 88, 10, 5));
         }},
        {"bell.fill",
         [](Pen& p) {
             Path b;
             b.moveTo({10, 24});
             b.quadTo({22, 32}, {22, 56});
             b.cubicTo({22, 96}, {78, 96}, {78, 56});
             b.quadTo({78, 32}, {90, 24});
             b.close();
             p.fill(b);
             p.fill(circle(50, 14, 10));
             // The dome peaks at y 86, not at its control points' 96, so a knob covering 84 to 96
             // sits joined to it.
             p.fill(circle(50, 90, 6));
         }},
        {"circle.fill", [](Pen& p) { p.fill(circle(50, 50, 48)); }},
        {"circle.circle.fill",
         [](Pen& p) {
             p.fill(circle(50, 50, 48));
             // Erases radii 22 to 30, leaving a disc inside a separate ring.
             p.clearStroke(circle(50, 50, 26), 8);
         }},
        {"hare.fill",
         [](Pen& p) {
             p.fill(ellipse(8, 8, 62, 46));
             p.fill(circle(72, 54, 18));
             p.fill(ellipse(62, 64, 12, 34));
             p.fill(ellipse(76, 62, 12, 32));
             p.fill(circle(8, 34, 8));
         }},
        {"lightbulb.fill",
         [](Pen& p) {
             Path bulb;
             bulb.moveTo({34, 30});
             bulb.cubicTo({34, 44}, {16, 50}, {16, 66});
             // Control points may lie outside the box: these are at y 104, but the curve peaks at
             // 94.5.
             bulb.cubicTo({16, 104}, {84, 104}, {84, 66});
             bulb.cubicTo({84, 50}, {66, 44}, {66, 30});
             bulb.close();
             p.fill(bulb);
             p.fill(rrect(34, 14, 32, 10, 4));
             p.fill(rrect(40, 2, 20, 10, 4));
         }},
        {"flame.fill",
         [](Pen& p) {
             Path f;
             f.moveTo({50, 4});
             f.cubicTo({20, 4}, {12, 30}, {20, 50});
             f.cubicTo({26, 66}, {44, 74}, {46, 96});
             f.cubicTo({64, 84}, {70, 70}, {66, 56});
             f.cubicTo({74, 60}, {78, 66}, {80, 72});
             f.cubicTo({92, 50}, {88, 4}, {50, 4});
             f.close();
             p.fill(f);
         }},
        {"sparkle", [](Pen& p) { p.fill(sparklePath(50, 50, 48)); }},
        {"sparkles",
         [](Pen& p) {
             p.fill(sparklePath(40, 42, 38));
             p.fill(sparklePath(80, 82, 16));
             p.fill(sparklePath(82, 18, 12));
         }},
        {"party.popper.fill",
         [](Pen& p) {
             p.fill(poly({{4, 4}, {26, 64}, {64, 26}}));
             p.stroke(line({44, 62}, {60, 90}), 6);
             p.stroke(line({62, 44}, {90, 60}), 6);
             p.fill(circle(76, 80, 6));
             p.fill(circle(90, 90, 5));
             p.fill(circle(40, 86, 5));
             p.fill(circle(86, 40, 5));
         }},
        {"gift.fill",
         [](Pen& p) {
             p.fill(giftBox());
             p.stroke(giftBow(), 6);
             // A ribbon in the box's own colour would vanish, so a strip 10 wide is erased and one
             // 8 wide drawn into it, leaving a slit of 1 on either side. The cut comes after the
             // bow because it also parts the bow's lower edge.
             p.clear(rrect(45, 4, 10, 72, 0));
             p.fill(rrect(46, 8, 8, 66, 0));
         }},
        {"gift",
         [](Pen& p) {
             p.stroke(rrect(14, 8, 72, 50, 5), 6);
             p.stroke(rrect(8, 58, 84, 16, 5), 6);
             p.stroke(line({50, 8}, {50, 74}), 6);
             p.stroke(giftBow(), 6);
         }},
        {"tree.fill",
         [](Pen& p) {
             p.fill(treePath());
             p.fill(rrect(42, 2, 16, 16, 2));
         }},
        {"tree",
         [](Pen& p) {
             p.stroke(treePath(), 6);
             p.stroke(line({50, 14}, {50, 2}), 10);
         }},
        {"checkmark.circle.fill",
         [](Pen& p) {
             p.fill(circle(50, 50, 48));
             p.clearStroke(checkPath(50, 50, 24), 10);
         }},
        {"exclamationmark.triangle",
         [](Pen& p) {
             p.stroke(poly({{50, 92}, {94, 10}, {6, 10}}), 7);
             p.stroke(line({50, 64}, {50, 38}), 8);
             p.fill(circle(50, 24, 5));
         }},
        {"lock.fill",
         [](Pen& p) {
             Path shackle;
             shackle.moveTo({28, 50});
             shackle.lineTo({28, 66});
             shackle.addArc({50, 66}, 22, kPi, 0, true);
             shackle.lineTo({72, 50});
             p.stroke(shackle, 9);
             p.fill(rrect(14, 4, 72, 50, 8));
             // The round hole and the slot below it overlap between y 25 and 30 and form one
             // keyhole. Both cuts must follow the fill of the body.
             p.clear(circle(50, 32, 7));
             p.clear(rrect(47, 14, 6, 16, 2));
         }},
        {"pause.circle",
         [](Pen& p) {
             p.stroke(circle(50, 50, 44), 7);
             p.fill(rrect(34, 30, 10, 40, 3));
             p.fill(rrect(56, 30, 10, 40, 3));
         }},
        {"questionmark",
         [](Pen& p) {
             Path q;
             q.addArc({50, 70}, 22, kPi * 0.95, -kPi * 0.35, true);
             // Continues from the end of the arc, near (60, 50.4), and bends to the middle line
             // above the dot.
             q.quadTo({50, 44}, {50, 34});
             p.stroke(q, 10);
             p.fill(circle(50, 12, 7));
         }},
        {"shuffle",
         [](Pen& p) {
             Path a;
             a.moveTo({6, 26});
             a.cubicTo({40, 26}, {52, 74}, {86, 74});
             Path b;
             b.moveTo({6, 74});
             b.cubicTo({40, 74}, {52, 26}, {86, 26});
             p.stroke(a, 8);
             p.stroke(b, 8);
             p.stroke(poly({{74, 88}, {90, 74}, {74, 60}}, false), 8);
             p.stroke(poly({{74, 40}, {90, 26}, {74, 12}}, false), 8);
         }},
        {"square.grid.2x2",
         [](Pen& p) {
             for (const double x : {8.0, 56.0})
                 for (const double y : {8.0, 56.0}) p.stroke(rrect(x, y, 36, 36, 7), 6);
         }},
        {"gearshape",
         [](Pen& p) {
             Path teeth;
             for (int i = 0; i < 8; ++i) {
                 const double a = i * kPi / 4;
                 teeth.moveTo({50 + 30 * std::cos(a), 50 + 30 * std::sin(a)});
                 teeth.lineTo({50 + 44 * std::cos(a), 50 + 44 * std::sin(a)});
             }
             p.stroke(teeth, 14);
             p.fill(circle(50, 50, 34));
             // The round inner ends of the teeth reach in to radius 23, so this cut at 24 must
             // come after them to leave a clean ring. The small ring is drawn last, inside the
             // hole.
             p.clear(circle(50, 50, 24));
             p.stroke(circle(50, 50, 12), 6);
         }},
        {"calendar",
         [](Pen& p) {
             p.stroke(rrect(8, 6, 84, 80, 10), 7);
             p.fill(rrect(8, 62, 84, 24, 10));
             // Squares off the lower corners of the header: they are rounded over 10 units, from y
             // 62 to 72, exactly the height of this strip.
             p.fill(rrect(8, 62, 84, 10, 0));
             for (const double x : {24.0, 44.0, 64.0})
                 for (const double y : {20.0, 40.0}) p.fill(rrect(x, y, 12, 10, 2));
         }},
        {"cloud",
         [](Pen& p) {
             p.fill(cloudPath(0));
             // Erasing a cloud 7 smaller leaves an outline. Stroking the path instead would also
             // show the edges of the circles where they overlap.
             p.clear(cloudPath(7));
         }},
        {"moon.stars",
         [](Pen& p) {
             p.fill(circle(42, 42, 38));
             p.clear(circle(62, 56, 32));
             // Both sparkles are centred inside the disc erased for the crescent, so they have to
             // be drawn after that cut.
             p.fill(sparklePath(76, 84, 12));
             p.fill(sparklePath(90, 52, 8));
         }},
        {"dock.rectangle",
         [](Pen& p) {
             p.stroke(rrect(6, 12, 88, 76, 10), 7);
             p.fill(rrect(18, 20, 64, 12, 4));
         }},
        {"cursorarrow",
         [](Pen& p) { p.stroke(poly({{22, 94}, {22, 16}, {40, 34}, {54, 6}, {66, 12}, {52, 40}, {78, 40}}), 7); }},
        {"info.circle",
         [](Pen& p) {
             p.stroke(circle(50, 50, 44), 7);
             p.fill(circle(50, 72, 6));
             p.stroke(poly({{42, 54}, {50, 54}, {50, 26}}, false), 8);
             p.stroke(line({40, 26}, {60, 26}), 7);
         }},
    };
    return table;
}

// Draws the symbol's design box into `rect` (points) of ctx.
void drawSymbol(BitmapContext& ctx, const Drawing& drawing, Color color, const Rect& rect) {
    ctx.save();
    // Moving before scaling keeps the offset in points. The scale applies to line widths too: at
    // 20 points a stroke of 7 becomes 1.4 points wide.
    ctx.translate(rect.minX(), rect.minY());
    ctx.scaleBy(rect.width() / 100, rect.height() / 100);
    ctx.setFillColor(color);
    ctx.setStrokeColor(color);
    Pen pen(ctx);
    drawing(pen);
    ctx.restore();
}

Color usable(Color c) {
    // A colour that cannot be drawn takes the system red.
    if (!(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a)))
        return Color::rgba(1, 0.231, 0.188);
    // Only NaN and infinity are replaced; a finite component outside 0...1 passes through
    // unchanged.
    return c;
}

}  // namespace

bool hasSymbol(std::string_view symbol) { return drawings().find(symbol) != drawings().end(); }

// The names come in the map's sorted order, so "gift" precedes "gift.fill".
std::vector<std::string> symbolNames() {
    std::vector<std::string> names;
    for (const auto& [name, drawing] : drawings()) names.push_back(name);
    return names;
}

Image symbolGlyph(const std::string& symbol, Color color, double pointSize, double scale) {
    const auto it = drawings().find(symbol);
    // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes.
    if (it == drawings().end() || !(pointSize > 0) || !(scale > 0)) return {};
    BitmapContext ctx = BitmapContext::withSize({pointSize, pointSize}, scale);
    if (!ctx.isValid()) return {};
    drawSymbol(ctx, it->second, usable(color), {0, 0, pointSize, pointSize});
    return ctx.makeImage();
}

Image symbolImage(const std::string& symbol, Color color, int side) {
    // Asked first because symbolGlyph returns the null image both for an unknown name and for a
    // bitmap that could not be made; just the former should get the placeholder.
    if (!hasSymbol(symbol)) return fallbackImage(AssetName(symbol));
    side = std::max(side, 1);
    const double glyphSide = 0.62 * side;
    const Image glyph = symbolGlyph(symbol, color, glyphSide, 1);
    BitmapContext ctx(side, side, 1);
    if (!ctx.isValid() || glyph.isNull()) return Image::create(side, side, 1);
    // The glyph is drawn apart and placed as one image so that the shadow follows its finished
    // outline. Set while the Pen works, it would fall from every single stroke.
    ctx.setShadow({0, 0}, 0.08 * side, Color::white(1, 0.95));
    const double w = glyph.size().width, h = glyph.size().height;
    // Centres by the glyph's actual size. For side 100 a glyph of 62 lands at 19.
    ctx.drawImage(glyph, {(side - w) / 2, (side - h) / 2, w, h});
    return ctx.makeImage();
}

}  // namespace tevra
