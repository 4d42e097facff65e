/*
 * Draws simple vector pictures in code for assets whose image file is not there. fallbackImage
 * logs the name once, then tests it against a chain of name patterns and calls the drawing
 * function of the first that fits, passing on the name or a frame number where the picture depends
 * on it. Each drawing function hands render a size and a closure; render owns the bitmap, runs the
 * closure and returns the image. Later shapes cover earlier ones, so the order of calls within a
 * drawing is its depth order.
 */
#include "state/FallbackArt.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

#include "platform/BitmapContext.h"
#include "platform/Log.h"

namespace tevra {

namespace {

// All drawings are in the bitmap's pixels, origin bottom left, y up.
using Draw = std::function<void(BitmapContext&)>;

// Runs draw before returning, which is why the closures below may capture locals and parameters by
// reference. If the context is invalid or gives no image, control falls through to the blank
// picture.
Image render(int width, int height, const Draw& draw) {
    BitmapContext ctx(width, height, 1);
    if (ctx.isValid()) {
        draw(ctx);
        if (Image image = ctx.makeImage()) return image;
    }
    // Never absent: a transparent picture of the same size.
    return Image::create(width, height, 1);
}

Color rgb(double r, double g, double b, double a = 1) { return Color::rgba(r, g, b, a); }

struct Stop {
    Color color;
    double location;
};

// The gradient runs from the centre to half the side, so location 1 lies on the circle that
// touches the picture's edges. With no extension the corners outside it stay transparent.
Image softDisc(int side, std::initializer_list<Stop> stops) {
    return render(side, side, [&](BitmapContext& ctx) {
        Gradient g;
        for (const Stop& s : stops) {
            g.colors.push_back(s.color);
            g.locations.push_back(s.location);
        }
        const double c = side / 2.0;
        ctx.drawRadialGradient(g, {c, c}, 0, {c, c}, c, GradientExtend::None);
    });
}

// Leaves its colour as the context's fill colour. Code that fills a path afterwards has to set its
// own colour first.
void fillEllipse(BitmapContext& ctx, Color color, Rect r) {
    ctx.setFillColor(color);
    ctx.fillEllipse(r);
}

void fillRect(BitmapContext& ctx, Color color, Rect r) {
    ctx.setFillColor(color);
    ctx.fillRect(r);
}

// Every pair starts with its own moveTo, so the lines stay unconnected and one strokePath call
// draws them all with the current width, colour and caps.
Path segments(std::initializer_list<std::pair<Point, Point>> lines) {
    Path p;
    for (const auto& [a, b] : lines) {
        p.moveTo(a);
        p.lineTo(b);
    }
    return p;
}

// Closes the outline itself, so the first point need not be repeated at the end.
Path polygon(std::initializer_list<Point> points) {
    Path p;
    bool first = true;
    for (const Point& pt : points) {
        if (first) p.moveTo(pt);
        else p.lineTo(pt);
        first = false;
    }
    p.close();
    return p;
}

Image leaf(const std::string& name) {
    return render(40, 40, [&](BitmapContext& ctx) {
        Path p;
        p.moveTo({4, 20});
        // A quadratic curve reaches only halfway to its control point: the edges peak at y 29 and
        // 11, not 38 and 2, which makes the leaf 18 px thick at its middle.
        p.quadTo({20, 38}, {36, 20});
        p.quadTo({20, 2}, {4, 20});
        ctx.setFillColor(name.ends_with("1") ? rgb(0.85, 0.42, 0.12) : rgb(0.8, 0.65, 0.15));
        ctx.fillPath(p);
    });
}

// Picks the piece by the first matching part of the name. The canvas size differs from piece to
// piece, and a name that matches none gets the bow.
Image garlandPiece(const std::string& name) {
    const Color green = rgb(0.18, 0.49, 0.29), red = rgb(0.85, 0.23, 0.23), gold = rgb(0.95, 0.7, 0.24);
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    if (has("_tuft")) return render(164, 86, [&](BitmapContext& ctx) { fillEllipse(ctx, green, {4, 6, 156, 74}); });
    if (has("_bauble"))
        return render(84, 100, [&](BitmapContext& ctx) {
            // Drawn before the ball, whose top at y 82 hides the cap's lowest 6 px.
            fillRect(ctx, gold, {32, 76, 20, 18});  // the cap
            // The colour is read from the end of the name; any ending but gold and green gives
            // red.
            const Color ball = name.ends_with("gold") ? gold : name.ends_with("green") ? rgb(0.31, 0.66, 0.4) : red;
            fillEllipse(ctx, ball, {2, 2, 80, 80});
        });
    if (has("_pinecone"))
        return render(82, 100, [&](BitmapContext& ctx) { fillEllipse(ctx, rgb(0.54, 0.35, 0.23), {4, 2, 74, 86}); });
    if (has("_holly"))
        return render(164, 62, [&](BitmapContext& ctx) {
            fillEllipse(ctx, green, {2, 8, 82, 46});
            fillEllipse(ctx, green, {80, 8, 82, 46});
            // Drawn last and centred on x 82, where the two leaves overlap between 80 and 84.
            fillEllipse(ctx, red, {68, 17, 28, 28});
        });
    // A bow: two loops over two tails, at 0.35 and 0.6 of the height.
    return render(132, 112, [&](BitmapContext& ctx) {
        const double h = 112;
        // The loops span y 39.2 to 106.4 and meet between x 64 and 68. The tails end at 69.2, well
        // inside the loops, so no gap shows between them.
        fillEllipse(ctx, red, {2, h * 0.35, 66, h * 0.6});
        fillEllipse(ctx, red, {64, h * 0.35, 66, h * 0.6});
        fillRect(ctx, red, {48, 2, 14, h * 0.6});
        fillRect(ctx, red, {70, 2, 14, h * 0.6});
    });
}

// The countdown card's pictures: a holly sprig beside the title, a garland across the top-right corner.
Image countdownPiece(const std::string& name) {
    // Only a name ending in "_holly" gives the sprig; any other countdown name gives the garland.
    const Color green = rgb(0.16, 0.45, 0.26), red = rgb(0.86, 0.16, 0.18), gold = rgb(0.96, 0.74, 0.3);
    if (name.ends_with("_holly"))
        return render(48, 38, [&](BitmapContext& ctx) {
            fillEllipse(ctx, green, {2, 10, 26, 14});
            fillEllipse(ctx, green, {20, 14, 26, 14});
            for (const Rect& berry : {Rect{16, 4, 10, 10}, Rect{24, 8, 10, 10}, Rect{18, 14, 10, 10}})
                fillEllipse(ctx, red, berry);
        });
    return render(182, 60, [&](BitmapContext& ctx) {
        // A swag hanging from the top edge, with baubles along it.
        Path swag;
        swag.moveTo({8, 56});
        // With both ends at y 56 and the control point at 0, the swag's lowest point is y 28,
        // halfway down.
        swag.quadTo({91, 0}, {174, 56});
        ctx.setStrokeColor(green);
        ctx.setLineWidth(11);
        ctx.setLineCap(LineCap::Round);
        ctx.strokePath(swag);
        const std::pair<double, Color> baubles[] = {{0.2, red}, {0.5, gold}, {0.8, red}};
        for (const auto& [t, colour] : baubles) {
            // On the quadratic curve at t.
            const double x = (1 - t) * (1 - t) * 8 + 2 * (1 - t) * t * 91 + t * t * 174;
            // The middle term is missing because the control point's y is 0; it must come back if
            // the swag's control point moves. At t 0.5 the point is (91, 28), and the bauble below
            // it spans y 12 to 26, so it hangs from the garland.
            const double y = (1 - t) * (1 - t) * 56 + t * t * 56;
            fillEllipse(ctx, colour, {x - 7, y - 16, 14, 14});
        }
    });
}

void snowball(BitmapContext& ctx, double w, double h) {
    // The clip stays on the context for whatever is drawn next, so the snowball has to be the last
    // thing drawn there. At 160 px it cuts the gradient's radius from 80 to 79.
    ctx.clip(Path::ellipse({1, 1, w - 2, h - 2}));
    ctx.drawRadialGradient({{Color::white(1), rgb(0.96, 0.97, 1), rgb(0.84, 0.89, 0.97)}, {0, 0.6, 1}},
                           {w / 2, h / 2}, 0, {w / 2, h / 2}, w / 2);
    // Speckles from a fixed-seed LCG, so every run shows the same snowball.
    uint32_t s = 7;
    auto draw = [&s] {
        // Unsigned arithmetic wraps at 2^32, which the generator relies on. The result uses bits 8
        // to 23 and lies in 0...1 with both ends possible: from seed 7 the first value is 27733 /
        // 65535, about 0.42.
        s = s * 1103515245u + 12345u;
        return double((s >> 8) % 65536) / 65535;
    };
    for (int i = 0; i < 26; ++i) {
        // Each speckle takes five values in this order, in separate statements. Adding, dropping
        // or swapping a draw changes the look of the snowball from there on.
        const double angle = 2 * std::numbers::pi * draw();
        // The square root spreads the speckles evenly over the area; without it they would crowd
        // at the centre. They stay within 0.42 of the width from it.
        const double distance = std::sqrt(draw()) * w * 0.42;
        const double size = 2 + 4 * draw();
        const double opacity = 0.35 + 0.3 * draw();
        const double squash = 0.6 + 0.4 * draw();
        ctx.setFillColor(rgb(0.72, 0.8, 0.92, opacity));
        // The rectangle's lower edge stays put while squash shrinks its height, so a flattened
        // speckle loses its top.
        ctx.fillEllipse({w / 2 + distance * std::cos(angle) - size, h / 2 + distance * std::sin(angle) - size,
                         2 * size, 2 * size * squash});
    }
}

// Picks the part by the ending of the name. Each part has its own canvas size and is drawn alone,
// not in place on a body.
Image snowmanPiece(const std::string& name) {
    const Color coal = rgb(0.13, 0.13, 0.16), red = rgb(0.82, 0.17, 0.2), darkRed = rgb(0.6, 0.1, 0.14);
    if (name.ends_with("_ball")) return render(160, 160, [](BitmapContext& ctx) { snowball(ctx, 160, 160); });
    if (name.ends_with("_face"))
        return render(120, 100, [&](BitmapContext& ctx) {
            fillEllipse(ctx, coal, {30, 58, 13, 15});
            fillEllipse(ctx, coal, {66, 58, 13, 15});
            // Lower left corners of five 8 px dots. The y values sink from 20 to 11 and rise
            // again, which makes a smile since y points up; the ones between are 20 − 9 × sin 45°,
            // about 13.64.
            for (const Point o : {Point{30, 20}, Point{41, 13.63603896932107}, Point{52, 11},
                                  Point{63, 13.63603896932107}, Point{74, 20}})
                fillEllipse(ctx, coal, {o.x, o.y, 8, 8});
            ctx.setFillColor(rgb(0.96, 0.52, 0.13));
            ctx.fillPath(polygon({{52, 56}, {112, 44}, {54, 40}}));
            ctx.setStrokeColor(rgb(0.78, 0.36, 0.08));
            ctx.setLineWidth(2);
            // Creases on the carrot nose. Both start 4 px below its upper edge: at x 70 the edge
            // is at 52.4 and the line starts at 48.4. They have to move along with the nose's
            // corners.
            ctx.strokePath(segments({{{70, 48.4}, {73, 42.28}}, {{86, 45.2}, {89, 41.64}}}));
        });
    if (name.ends_with("_buttons"))
        return render(36, 120, [&](BitmapContext& ctx) {
            for (const double y : {14.0, 54.0, 94.0}) fillEllipse(ctx, coal, {9, y, 18, 17});
        });
    if (name.ends_with("_arm"))
        return render(160, 90, [&](BitmapContext& ctx) {
            ctx.setStrokeColor(rgb(0.42, 0.27, 0.16));
            ctx.setLineCap(LineCap::Round);
            ctx.setLineWidth(7);
            Path limb;
            limb.moveTo({6, 16});
            limb.quadTo({70, 30}, {140, 66});
            ctx.strokePath(limb);
            ctx.setLineWidth(5);
            // Twigs in the limb's colour but thinner. They start close to the limb's curve, which
            // passes about (112, 52.5) near the first twig's start, so a change to the curve means
            // moving them too.
            ctx.strokePath(segments({{{112, 54}, {128, 82}}, {{124, 59}, {154, 54}}, {{70, 32}, {84, 14}}}));
        });
    if (name.ends_with("_scarf"))
        return render(200, 150, [&](BitmapContext& ctx) {
            const double w = 200;
            ctx.setFillColor(darkRed);
            // The hanging end comes first, because its top at y 116 has to disappear under the
            // neck band, which covers y 100 to 140.
            ctx.fillPath(polygon({{112, 116}, {150, 116}, {160, 22}, {126, 18}}));
            Path stripes = polygon({{130.8, 44}, {158.48, 44}, {158.58, 34}, {130.3, 34}});
            stripes.addPath(polygon({{126.3, 74}, {155.78, 74}, {155.88, 64}, {125.8, 64}}));
            ctx.setFillColor(rgb(0.98, 0.94, 0.9));
            ctx.fillPath(stripes);
            ctx.setStrokeColor(darkRed);
            ctx.setLineWidth(3);
            ctx.setLineCap(LineCap::Round);
            ctx.strokePath(segments({{{128, 20}, {129, 8}},
                                     {{135.5, 20}, {136.5, 8}},
                                     {{143, 20}, {144, 8}},
                                     {{150.5, 20}, {151.5, 8}},
                                     {{158, 20}, {159, 8}}}));
            ctx.setFillColor(red);
            ctx.fillRoundedRect({10, 100, w - 20, 40}, 18);
            Path band;
            // Gives five slanted stripes, at x 40, 70, 100, 130 and 160; the next, 190, is past
            // the limit of 180. Each leans 6 px to the left at its top.
            for (double x = 40; x < w - 20; x += 30) {
                band.moveTo({x, 104});
                band.lineTo({x - 6, 136});
            }
            ctx.strokePath(band);  // still dark red, width 3, round caps
        });
    // Anything else is the hat.
    return render(150, 150, [&](BitmapContext& ctx) {
        // The crown goes down first, then the rounded top and the brim. The red band follows the
        // brim because they share y 30 to 34, and a faint white strip on top gives a shine.
        fillRect(ctx, coal, {32, 20, 86, 122});
        fillEllipse(ctx, coal, {32, 132, 86, 16});
        fillEllipse(ctx, coal, {4, 4, 142, 30});
        fillRect(ctx, red, {32, 30, 86, 20});
        fillRect(ctx, Color::white(1, 0.12), {42, 54, 10, 82});
    });
}

Image tree() {
    return render(360, 500, [](BitmapContext& ctx) {
        const double cx = 180;
        ctx.setFillColor(rgb(0.45, 0.28, 0.16));
        // The trunk reaches up to y 76 and is drawn before the tiers, so the lowest one covers its
        // top.
        ctx.fillRect({cx - 24, 6, 48, 70});
        ctx.setStrokeColor(rgb(0.27, 0.16, 0.09));
        ctx.setLineWidth(5);
        ctx.strokeRect({cx - 24, 6, 48, 70});
        struct Tier {
            double top, half, base, g;
        };
        // Bottom tier first, so that each higher one overlaps the tip of the one below: the middle
        // tier's base is at 202, the lowest tip at 260. g is the green part of the fill, which
        // brightens towards the top.
        static constexpr Tier kTiers[] = {{260, 170, 72, 0.46}, {390, 135, 202, 0.52}, {494, 98, 322, 0.58}};
        ctx.setLineWidth(6);
        ctx.setStrokeColor(rgb(0.08, 0.22, 0.13));
        for (const Tier& t : kTiers) {
            Path p;
            p.moveTo({cx, t.top});
            p.lineTo({cx + t.half, t.base});
            // The control point 30 px below the base makes the lower edge sag by 15 px at the
            // middle.
            p.quadTo({cx, t.base - 30}, {cx - t.half, t.base});
            p.close();
            ctx.setFillColor(rgb(0.13, t.g, 0.22));
            ctx.fillPath(p);
            ctx.strokePath(p);
        }
    });
}

// The elf, 59 × 97 pt drawn at 2×, feet at (0.5, 0.18) of the picture, facing +x. The pose follows
// the clip in the name ("winter_elf_run_07") and moves with the frame number.
Image elfFrame(const std::string& clip, int frame) {
    return render(118, 194, [&](BitmapContext& ctx) {
        // The movement repeats every 12 frames: swing is 0 at frame 0, 1 at frame 3 and −1 at
        // frame 9.
        const double phase = 2 * std::numbers::pi * frame / 12.0;
        const double swing = std::sin(phase);
        // Only the first five frames of a turn face the viewer; from frame 5 on the elf is drawn
        // from the side.
        const bool front = clip == "turn" && frame < 5;
        const bool sit = clip == "sit";
        const bool hanging = clip == "rope" || clip == "swing";
        const bool climbing = clip == "climb";
        const Color tunic = rgb(0.13, 0.55, 0.22), hat = rgb(0.82, 0.1, 0.12), boot = rgb(0.16, 0.1, 0.07);
        const Color skin = rgb(0.98, 0.8, 0.66), trim = rgb(0.97, 0.97, 0.95);
        const double cx = 59, foot = 35;
        // Everything above is stacked on the hip, so a seated elf sinks by 24 px as a whole.
        // Standing, the hip is at 73, the shoulder at 119 and the head at 139; the hat's pompom
        // then ends at 193, just inside the 194 px picture.
        const double hip = sit ? foot + 14 : foot + 38;
        const double shoulder = hip + 46;
        const double headY = shoulder + 20;

        ctx.setLineCap(LineCap::Round);
        // Legs: alternating strides in run and climb, forward when seated, dangling when hanging.
        auto leg = [&](double angle, double alpha) {
            const Point h{cx, hip};
            // Angle 0 points straight down and puts the boot at foot level, since the leg is 38
            // long, the same as the hip's height. A positive angle goes towards +x: 0.55 moves the
            // boot about 20 px forward. Seated, the angle is ignored and the leg lies flat.
            const Point k = sit ? Point{cx + 26, hip} : Point{cx + 38 * std::sin(angle), hip - 38 * std::cos(angle)};
            ctx.setAlpha(alpha);
            ctx.setStrokeColor(tunic.withAlpha(1));
            ctx.setLineWidth(10);
            ctx.strokePath(segments({{h, k}}));
            ctx.setFillColor(boot);
            ctx.fillEllipse({k.x - 8, k.y - 1, 18, 12});
            // The alpha stays on the context, so without this reset the tunic and head would be
            // drawn with the last leg's alpha.
            ctx.setAlpha(1);
        };
        // A clip with no case of its own keeps this slight stride and, further down, the single
        // resting arm, so an unknown clip name still gives a whole elf.
        double stride = 0.1;
        if (clip == "run") stride = 0.55 * swing;
        else if (climbing || hanging) stride = 0.35 * swing;
        else if (clip == "air" || clip == "jump" || clip == "fall") stride = 0.3;
        if (front) {
            leg(-0.15, 1);
            leg(0.15, 1);
        } else {
            // The far leg goes first and is fainter, so the near one passes in front of it. Their
            // angles are opposite, and as swing changes sign the legs trade places.
            leg(-stride, 0.8);
            leg(stride, 1);
        }

        // Tunic with a white hem and belt.
        ctx.setFillColor(tunic);
        ctx.fillPath(polygon({{cx - 17, hip - 4}, {cx + 17, hip - 4}, {cx + 12, shoulder}, {cx - 12, shoulder}}));
        // Covers the tunic's lower edge at hip − 4, so it has to come after the tunic.
        fillRect(ctx, trim, {cx - 17, hip - 6, 34, 5});
        fillRect(ctx, boot, {cx - 14, hip + 16, 28, 4});

        // Arms: up in wave and throw, one hand up holding the rope, both up while climbing.
        auto arm = [&](double angle) {
            const Point s{cx, shoulder - 4};
            // As with the legs, 0 hangs straight down and a positive angle goes towards +x; pi
            // points straight up. The hand is 30 px from the shoulder point.
            const Point hnd{cx + 30 * std::sin(angle), shoulder - 4 - 30 * std::cos(angle)};
            ctx.setStrokeColor(tunic);
            ctx.setLineWidth(8);
            ctx.strokePath(segments({{s, hnd}}));
            fillEllipse(ctx, skin, {hnd.x - 5, hnd.y - 5, 10, 10});
        };
        if (clip == "wave") {
            arm(std::numbers::pi * (0.8 + 0.12 * swing));
            arm(-0.2);
        } else if (clip == "throw") {
            // Rises with the frame number instead of swing: 0.6 pi at frame 0, straight up at
            // frame 20.
            arm(std::numbers::pi * (0.6 + 0.4 * frame / 20.0));
            arm(-0.3);
        } else if (hanging) {
            arm(std::numbers::pi * 0.95);
            arm(0.4 + 0.2 * swing);
        } else if (climbing) {
            // The opposite signs make the hands take turns: at frame 3 one is at 0.95 pi and the
            // other at 0.75 pi.
            arm(std::numbers::pi * (0.85 + 0.1 * swing));
            arm(std::numbers::pi * (0.85 - 0.1 * swing));
        } else if (clip == "run") {
            // One arm only, swinging against the near leg, whose stride has the opposite sign.
            arm(-0.6 * swing);
        } else {
            arm(front ? -0.4 : 0.15 + 0.05 * swing);
            if (front) arm(0.4);
        }

        // Head, ears and face: both eyes to the front, else one eye and the nose towards +x.
        fillEllipse(ctx, skin, {cx - 15, headY - 15, 30, 30});
        ctx.setFillColor(rgb(0.1, 0.1, 0.12));
        if (front) {
            ctx.fillEllipse({cx - 8, headY, 5, 5});
            ctx.fillEllipse({cx + 3, headY, 5, 5});
        } else {
            ctx.fillEllipse({cx + 5, headY, 5, 5});
            fillEllipse(ctx, rgb(0.95, 0.6, 0.5), {cx + 12, headY - 5, 6, 6});
        }
        // The pointed hat, its tip nodding with the frame, and its white brim.
        const double tip = (front ? 0 : -12) + 6 * swing;
        ctx.setFillColor(hat);
        ctx.fillPath(polygon({{cx - 17, headY + 8}, {cx + 17, headY + 8}, {cx + tip, headY + 48}}));
        fillEllipse(ctx, trim, {cx + tip - 5, headY + 44, 10, 10});
        fillRect(ctx, trim, {cx - 18, headY + 5, 36, 6});

    });
}

// The plough: a yellow truck driving right, its grey blade at 0.88 of the width and the
// beacon's lamp on the cab roof at (0.388, 0.951) of the picture.
Image ploughTruck() {
    return render(240, 144, [](BitmapContext& ctx) {
        const Color yellow = rgb(0.98, 0.78, 0.12), dark = rgb(0.16, 0.16, 0.18), grey = rgb(0.62, 0.64, 0.67);
        // Wheels.
        for (double x : {38.0, 140.0}) {
            // The wheels are 44 px high and the body starts at y 26, so the body drawn next hides
            // their tops.
            fillEllipse(ctx, dark, {x - 22, 0, 44, 44});
            fillEllipse(ctx, grey, {x - 9, 13, 18, 18});
        }
        // Body and cab, with a window facing the way it drives.
        ctx.setFillColor(yellow);
        ctx.fillRoundedRect({4, 26, 196, 44}, 6);
        ctx.fillRoundedRect({64, 66, 60, 64}, 6);
        fillRect(ctx, rgb(0.55, 0.78, 0.92), {96, 86, 22, 34});
        fillRect(ctx, rgb(0.85, 0.62, 0.06), {4, 26, 196, 6});
        // The beacon's lamp.
        fillRect(ctx, dark, {85, 128, 16, 4});
        // Its centre is (93, 137), which over 240 × 144 gives the (0.388, 0.951) stated above.
        // Moving the lamp or resizing the picture changes that point.
        fillEllipse(ctx, rgb(1, 0.62, 0.1), {86, 130, 14, 14});
        // The arm and the blade, low in front.
        fillRect(ctx, dark, {196, 30, 14, 8});
        ctx.setFillColor(grey);
        ctx.fillPath(polygon({{206, 2}, {224, 2}, {226, 62}, {210, 58}}));
        fillRect(ctx, rgb(0.4, 0.42, 0.45), {206, 2, 18, 5});
    });
}

// The sleigh facing right: a red sleigh drawn by two brown reindeer. `legs` swings their legs
// (−1...1); `reins` lifts the reins in a flick (0 slack ... 1 high).
Image sleighFrame(double legs, double reins) {
    return render(360, 120, [&](BitmapContext& ctx) {
        const Color red = rgb(0.78, 0.08, 0.1), gold = rgb(0.95, 0.76, 0.2), brown = rgb(0.45, 0.27, 0.13);
        const Color dark = rgb(0.25, 0.14, 0.06);
        ctx.setLineCap(LineCap::Round);
        // Runners.
        ctx.setStrokeColor(gold);
        ctx.setLineWidth(4);
        ctx.strokePath(segments({{{12, 10}, {140, 10}}, {{40, 10}, {40, 30}}, {{110, 10}, {110, 30}}}));
        Path curl;
        curl.moveTo({140, 10});
        curl.quadTo({160, 10}, {156, 30});
        ctx.strokePath(curl);
        // The sleigh body with its gold trim.
        ctx.setFillColor(red);
        ctx.fillPath(polygon({{8, 30}, {140, 30}, {150, 58}, {60, 58}, {52, 88}, {8, 88}}));
        fillRect(ctx, gold, {8, 54, 140, 5});
        // Two reindeer, one behind the other.
        auto deer = [&](double x, double phase, Color coat) {
            ctx.setStrokeColor(dark);
            ctx.setLineWidth(5);
            // The outer two legs move one way and the inner two the other, by up to 14 px at the
            // hoof. With legs at 1 and phase 1 the rearmost hoof lands at x + 22 and the next at x
            // + 2.
            const double swing = 14 * legs * phase;
            ctx.strokePath(segments({{{x + 8, 44}, {x + 8 + swing, 16}},
                                     {{x + 16, 44}, {x + 16 - swing, 16}},
                                     {{x + 52, 44}, {x + 52 - swing, 16}},
                                     {{x + 60, 44}, {x + 60 + swing, 16}}}));
            // Covers the upper ends of the legs at y 44, so it follows them.
            fillEllipse(ctx, coat, {x, 38, 70, 30});
            ctx.setFillColor(coat);
            ctx.fillPath(polygon({{x + 58, 56}, {x + 70, 84}, {x + 80, 82}, {x + 70, 52}}));
            fillEllipse(ctx, coat, {x + 68, 76, 26, 16});
            fillEllipse(ctx, rgb(0.1, 0.05, 0.02), {x + 88, 80, 7, 7});
            ctx.setStrokeColor(dark);
            ctx.setLineWidth(3);
            ctx.strokePath(segments({{{x + 74, 90}, {x + 70, 110}}, {{x + 71, 102}, {x + 62, 108}},
                                     {{x + 80, 90}, {x + 86, 110}}, {{x + 84, 102}, {x + 94, 108}}}));
        };
        // The opposite phases put the two animals out of step. The second is drawn later and has a
        // lighter coat, so it stands out where the first one's muzzle reaches it.
        deer(170, 1, brown);
        deer(258, -1, rgb(0.52, 0.32, 0.16));
        // The reins from the driver's seat to the harness, lifted by a flick.
        ctx.setStrokeColor(dark);
        ctx.setLineWidth(2);
        Path rein;
        rein.moveTo({60, 80});
        // Only the control points move with reins; the three fixed points keep the reins attached.
        // The curve follows by half, so a full flick lifts the middle of the first stretch by 20
        // px, from 70.5 to 90.5.
        rein.quadTo({150, 70 + 40 * reins}, {250, 62});
        rein.quadTo({300, 70 + 20 * reins}, {335, 78});
        ctx.strokePath(rein);
    });
}

// A red present with a gold ribbon and bow.
Image present() {
    return render(48, 48, [](BitmapContext& ctx) {
        const Color gold = rgb(0.97, 0.78, 0.22);
        ctx.setFillColor(rgb(0.8, 0.1, 0.12));
        ctx.fillRoundedRect({4, 2, 40, 34}, 3);
        fillRect(ctx, gold, {21, 2, 6, 34});
        fillRect(ctx, gold, {4, 16, 40, 6});
        // The two loops meet at x 24, the middle of the upright ribbon, and dip 2 px into the box
        // so that the bow sits on it.
        fillEllipse(ctx, gold, {10, 34, 14, 12});
        fillEllipse(ctx, gold, {24, 34, 14, 12});
    });
}

// A Santa hat, 120 × 112 px: a red cone that bends over to the right into a white pompom, on a
// white fur brim whose middle lies at (0.4, 0.15) of the picture, the point that sits on a
// window's corner.
Image santaHat() {
    return render(120, 112, [](BitmapContext& ctx) {
        const Color red = rgb(0.78, 0.08, 0.1), dark = rgb(0.55, 0.03, 0.06);
        const Color fur = rgb(0.98, 0.98, 0.97), furShade = rgb(0.84, 0.86, 0.9);
        Path cone;
        cone.moveTo({14, 24});
        cone.cubicTo({20, 62}, {40, 96}, {70, 100});
        cone.cubicTo({88, 102}, {100, 90}, {104, 70});
        cone.cubicTo({94, 80}, {82, 84}, {76, 72});
        cone.cubicTo({74, 56}, {80, 40}, {84, 24});
        cone.close();
        ctx.setFillColor(red);
        ctx.fillPath(cone);
        // A darker fold along the cone's right side.
        Path fold;
        fold.moveTo({84, 24});
        // Runs back along the cone's last curve with its control points swapped, so the fold's
        // outer edge matches the cone's exactly. A change to one curve needs the same change in
        // the other.
        fold.cubicTo({80, 40}, {74, 56}, {76, 72});
        fold.cubicTo({70, 56}, {68, 40}, {70, 24});
        fold.close();
        ctx.setFillColor(dark);
        ctx.fillPath(fold);
        // The shade is drawn first and the smaller white ball slightly to its left, which leaves a
        // shaded rim at the right. Together they hide the cone's tip at (104, 70).
        fillEllipse(ctx, furShade, {91, 55, 26, 26});
        fillEllipse(ctx, fur, {90, 57, 23, 23});
        ctx.setFillColor(furShade);
        ctx.fillRoundedRect({6, 5, 84, 24}, 11);
        ctx.setFillColor(fur);
        // Starts 3 px higher than the shade but ends at the same top, so only the lower edge looks
        // shaded. The brim comes last to cover the open base of the cone at y 24.
        ctx.fillRoundedRect({6, 8, 84, 21}, 10);
    });
}

// The picture for names that fit no pattern, in a colour that stands out on the screen.
Image magentaSquare() {
    return render(64, 64, [](BitmapContext& ctx) {
        ctx.setFillColor(rgb(1, 0, 0.8, 0.35));
        ctx.fillRoundedRect({2, 2, 60, 60}, 64.0 / 6);
    });
}

}  // namespace

Image fallbackImage(const AssetName& assetName) {
    const std::string& name = assetName.rawValue;
    // Once per name, so a run shows which pictures are missing from an install.
    logOnce("placeholder:" + name, LogLevel::Notice, "assets",
            "placeholder drawn for " + name + ": no " + name + "@2x.png in the resource folder");
    // The patterns are tried from top to bottom and the first hit wins, so a name that contains
    // two of them gets the earlier picture. A new pattern has to go above any broader one that
    // would also match.
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    const Color white = Color::white(1);
    if (has("particle_flake_01"))
        return softDisc(16, {{white, 0}, {white.withAlpha(0.9), 0.55}, {white.withAlpha(0), 1}});
    if (has("particle_flake_02"))
        return softDisc(32, {{white, 0}, {white.withAlpha(0.6), 0.45}, {white.withAlpha(0), 1}});
    // Unlike the flakes this disc is translucent even at its centre. It stays nearly even to half
    // the radius and fades mostly towards the rim, like a light out of focus.
    if (has("particle_bokeh_01"))
        return softDisc(64, {{white.withAlpha(0.75), 0},
                             {white.withAlpha(0.6), 0.5},
                             {white.withAlpha(0.25), 0.8},
                             {white.withAlpha(0), 1}});
    if (has("_clump")) return softDisc(20, {{white, 0}, {rgb(0.93, 0.96, 1, 0.95), 0.6}, {white.withAlpha(0), 1}});
    if (has("_leaf")) return leaf(name);
    if (has("_countdown_")) return countdownPiece(name);
    if (has("_garland_")) return garlandPiece(name);
    if (has("_snowman_")) return snowmanPiece(name);
    if (has("_tree_")) return tree();
    if (name == "winter_plough_truck") return ploughTruck();
    if (name == "winter_sky_present") return present();
    if (name.starts_with("winter_sky_sleigh_run_") || name.starts_with("winter_sky_sleigh_snap_")) {
        const bool snap = name.starts_with("winter_sky_sleigh_snap_");
        // Both prefixes contain '_', so rfind finds one. atoi reads "07" as 7 and gives 0 when no
        // digits follow.
        const int frame = std::atoi(name.c_str() + name.rfind('_') + 1);
        // Legs swing once over the 20 running frames; the reins flick up and back over the 50.
        if (!snap) return sleighFrame(std::sin(2 * std::numbers::pi * frame / 20.0), 0);
        // The reins are at 0 at frame 0, at 1 at frame 25 and back at 0 at frame 50. The legs keep
        // the 20-frame rhythm of the run meanwhile, two and a half swings in all.
        return sleighFrame(std::sin(2 * std::numbers::pi * frame / 20.0), std::sin(std::numbers::pi * frame / 50.0));
    }
    if (has("_window_hat_")) return santaHat();
    if (name.starts_with("winter_elf_")) {
        // "winter_elf_<clip>_NN"
        const size_t cut = name.rfind('_');
        // The prefix is 11 characters long. "winter_elf_run_07" has its last '_' at 14, which
        // gives the clip "run" and frame 7. "winter_elf_run" has it at 10 and so no clip; such a
        // name, like one ending in '_', gets the magenta square.
        if (cut > 11 && cut + 1 < name.size()) {
            const std::string clip = name.substr(11, cut - 11);
            const int frame = std::atoi(name.c_str() + cut + 1);
            return elfFrame(clip, frame);
        }
    }
    return magentaSquare();
}

}  // namespace tevra
