// The garland pieces, their stringing along paths, the bitmap render and the Dock garland's layout
// and redraw key. Layouts take a fixed aspect (2, or as a case says) unless they test the real art.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "decorations/DockDrapeLayer.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "platform/SplitMix64.h"
#include "state/WinterContent.h"

using namespace tevra;
using Piece = DockDrapeLayer::Piece;

namespace {

constexpr double kPi = std::numbers::pi;

double aspectTwo(const AssetName&) { return 2; }

// Sprites only where the test wants them: a strand of one variant, 10 units wide at unit 1.
DockDrape bareSpec() {
    DockDrape spec;
    spec.strand = {"s"};
    spec.strandWidth = 10;
    spec.strandStep = 0.5;
    spec.swagSpan = 10;
    spec.sag = 1;
    spec.hangerHeight = 4;
    spec.knotWidth = 4;
    spec.endWidth = 4;
    return spec;
}

// --- stringing strands along a path -------------------------------------------------------------

struct StrandCase {
    const char* name;
    double strandStep;            // in strand widths (width 2 at unit 1)
    std::vector<double> lengths;  // lines along x, each with its own normal
    size_t sprites;
    int lastSegment;              // the segment the last sprite lies on
    double lastX;                 // its centre's x before the offset along the normal
};

class PlaceStrands : public testing::TestWithParam<StrandCase> {};

TEST_P(PlaceStrands, SpacesByArcLengthOverTheWholePath) {
    const StrandCase c = GetParam();
    DockDrape spec = bareSpec();
    spec.strandWidth = 2;
    spec.strandStep = c.strandStep;
    DockDrapeLayer::StrandPath path;
    double x = 0;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
        // Normals up, down, up…: a sprite shows by its angle which segment it lies on.
        DockDrapeLayer::addLine(path, {x, 0}, {x + c.lengths[i], 0}, {0, i % 2 ? -1.0 : 1.0});
        x += c.lengths[i];
    }
    SplitMix64 rng(7);
    const auto pieces = DockDrapeLayer::placeStrands(spec, path, rng, aspectTwo, 1);
    ASSERT_EQ(pieces.size(), c.sprites);
    if (pieces.empty()) return;
    const Piece& last = pieces.back();
    EXPECT_NEAR(last.center.x, c.lastX, 1e-9);
    // Up (angle about 0) on even segments, down (about ±π) on odd ones; jitter is within 0.14.
    EXPECT_EQ(std::abs(last.angle) > kPi / 2, c.lastSegment % 2 == 1) << last.angle;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceStrands,
    testing::Values(
        // step 1: sprites at 0, 1 … 4; s = 4 is the end of the first segment (t = 1), not the
        // start of the second, and s = total = 8 is the last sprite, exactly at the end
        StrandCase{"exactMultipleEndsOnTheLastPoint", 0.5, {4, 4}, 9, 1, 8},
        StrandCase{"aJoinBelongsToTheSegmentBefore", 0.5, {4}, 5, 0, 4},
        // 0.1 × 2 = 0.2 pt is raised to 1 pt: eleven sprites on 10 pt, not fifty-one
        StrandCase{"aStepUnderOnePointIsOnePoint", 0.1, {10}, 11, 0, 10},
        StrandCase{"noSegmentsNoSprites", 0.5, {}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockDrapeSprites, AJoinAtTheWinterStepStaysOnTheSegmentBefore) {
    // The winter garland on a 48-pt tile: a first segment exactly one step long (the width first,
    // then the step in widths) ends on the second sprite, which must not pass onto the next segment
    // by rounding the three factors in another order.
    DockDrape spec = bareSpec();
    spec.strandWidth = 0.85;
    spec.strandStep = 0.35;
    const double unit = 48, w = spec.strandWidth * unit, step = spec.strandStep * w;
    DockDrapeLayer::StrandPath path;
    DockDrapeLayer::addLine(path, {0, 0}, {step, 0}, {0, 1});
    DockDrapeLayer::addLine(path, {step, 0}, {2 * step, 0}, {0, -1});
    SplitMix64 rng(7);
    const auto pieces = DockDrapeLayer::placeStrands(spec, path, rng, aspectTwo, unit);
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_LT(std::abs(pieces[1].angle), kPi / 2) << "the join's sprite turned onto the next segment";
}

TEST(DockDrapeSegments, ArcsAndCurvesPointTheirNormalsAsTheirSignSays) {
    // A left-to-right curve's normal points down with sign 1; an arc's is the radius times its sign.
    const auto q = DockDrapeLayer::quadPoint({0, 0}, {5, -4}, {10, 0}, 0.5);
    EXPECT_NEAR(q.p.x, 5, 1e-12);
    EXPECT_NEAR(q.p.y, -2, 1e-12);
    EXPECT_NEAR(q.n.x, 0, 1e-12);
    EXPECT_NEAR(q.n.y, -1, 1e-12);
    const auto a = DockDrapeLayer::arcPoint({0, 0}, 2, kPi / 2, kPi, -1, 1);
    EXPECT_NEAR(a.p.x, -2, 1e-12);
    EXPECT_NEAR(a.n.x, 1, 1e-12);  // pointing inwards
    DockDrapeLayer::StrandPath path;
    EXPECT_EQ(DockDrapeLayer::addLine(path, {0, 0}, {0.5, 0}, {0, 1}), 0.5);
    DockDrapeLayer::addArc(path, {0, 0}, 0.5, 0, kPi / 2, 1);
    EXPECT_TRUE(path.empty());  // neither a half-point line nor a half-point arc is kept
}

TEST(DockDrapeSprites, ANarrowPictureCountsAsAspectOneTenth) {
    DockDrape spec = bareSpec();
    DockDrapeLayer::StrandPath path;
    DockDrapeLayer::addLine(path, {0, 0}, {20, 0}, {0, 1});
    for (double aspect : {0.05, 0.1, 0.5}) {
        SplitMix64 rng(1);
        const auto pieces =
            DockDrapeLayer::placeStrands(spec, path, rng, [&](const AssetName&) { return aspect; }, 1);
        ASSERT_FALSE(pieces.empty());
        for (const Piece& p : pieces) EXPECT_NEAR(p.size.height, p.size.width / std::max(0.1, aspect), 1e-9);
    }
}

// --- rendering ----------------------------------------------------------------------------------

// The drawn bauble's gold cap is at its top: where it ends up shows how the piece was turned.
struct TurnCase {
    const char* name;
    double angle;
    bool flipped;
    bool capLeft;  // else right
};

class RenderTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(RenderTurn, FlipsAboutTheSpritesOwnAxisBeforeTurning) {
    const TurnCase c = GetParam();
    auto layer = Layer::make();
    DockDrapeLayer::render({{"winter_garland_bauble_red", {50, 50}, {40, 40}, c.angle, c.flipped}}, *layer, 1);
    const Image& image = layer->contents();
    ASSERT_FALSE(image.isNull());
    // The cap is gold (much green), the ball red (little green); probe 15 pt either side of the centre.
    const Rect frame = layer->frame();
    auto greenAt = [&](double x) { return image.colorAtYUp(int(x - frame.minX()), int(50 - frame.minY())).g; };
    const bool left = greenAt(50 - 15) > 0.5 && greenAt(50 + 15) < 0.4;
    const bool right = greenAt(50 + 15) > 0.5 && greenAt(50 - 15) < 0.4;
    EXPECT_EQ(left, c.capLeft);
    EXPECT_EQ(right, !c.capLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTurn,
    testing::Values(TurnCase{"quarterTurnLiesOnItsLeftSide", kPi / 2, false, true},
                    // mirrored first, the vertical cap stays on top and the turn still takes it left
                    TurnCase{"flippedThenTurned", kPi / 2, true, true},
                    TurnCase{"threeQuarterTurn", -kPi / 2, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockDrapeRender, FramesTheIntegralBoundsOfTheTurnedPiecesAndClearsOnNothing) {
    auto layer = Layer::make();
    // A 30 × 40 piece at (10.5, 20.25): its square of side 50 grown by 2, floor and ceiling.
    DockDrapeLayer::render({{"winter_garland_holly", {10.5, 20.25}, {30, 40}, 0.3, false}}, *layer, 2);
    EXPECT_EQ(layer->frame(), Rect::fromEdges(-17, -7, 38, 48));
    EXPECT_EQ(layer->contents().pixelWidth(), 110);
    EXPECT_EQ(layer->contentsScale(), 2);
    DockDrapeLayer::render({}, *layer, 2);
    EXPECT_TRUE(layer->contents().isNull());
    // Far too wide for a bitmap: no contents either, and nothing thrown.
    DockDrapeLayer::render({{"winter_garland_holly", {0, 0}, {1e6, 10}, 0, false}}, *layer, 1);
    EXPECT_TRUE(layer->contents().isNull());
}

// --- the Dock layout ----------------------------------------------------------------------------

TEST(DockDrapeLayout, NoGarlandWithoutRoomOrStrands) {
    const DockDrape spec = bareSpec();
    const CornerShape square{0, 2};
    EXPECT_TRUE(DockDrapeLayer::layout(spec, false, true, {0, 0, 40, 40}, 40, square, aspectTwo).empty());  // one tile
    EXPECT_TRUE(DockDrapeLayer::layout(spec, false, true, {0, 0, 400, 40}, 0, square, aspectTwo).empty());
    EXPECT_TRUE(DockDrapeLayer::layout(spec, false, true, {0, 0, 44, 40}, 40, {50, 2}, aspectTwo).empty());  // insets meet
    DockDrape none = spec;
    none.strand.clear();
    EXPECT_TRUE(DockDrapeLayer::layout(none, true, false, {0, 0, 400, 40}, 1, square, aspectTwo).empty());
    EXPECT_FALSE(DockDrapeLayer::layout(spec, false, false, {0, 0, 41, 40}, 40, square, aspectTwo).empty());
}

struct SwagCase {
    const char* name;
    double barWidth;  // tile 1: inset 0.3 each side
    double swagSpan;
    int swags;
    int perSwag;      // m
};

class DockSwags : public testing::TestWithParam<SwagCase> {};

TEST_P(DockSwags, TheFirstSwagHasOneSpriteMoreThanTheOthers) {
    const SwagCase c = GetParam();
    DockDrape spec = bareSpec();
    spec.strandWidth = 1;
    spec.strandStep = 1;
    spec.swagSpan = c.swagSpan;
    spec.hangers = {"h"};
    const auto pieces = DockDrapeLayer::layout(spec, false, false, {0, 0, c.barWidth, 1}, 1, {0, 2}, aspectTwo);
    const auto hangers = std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.name == "h"; });
    EXPECT_EQ(hangers, c.swags);
    EXPECT_EQ(long(pieces.size()) - hangers, long(c.swags) * c.perSwag + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockSwags,
    testing::Values(
        // 9.4 pt of line: round(9.4 / 3) = 3 swags of 3.13, m = ceil(3.13) = 4
        SwagCase{"threeSwags", 10, 3, 3, 4},
        // a span shorter than half a swag still makes one (m at least 2)
        SwagCase{"shortSpanOneSwag", 1.6, 10, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct HangerCase {
    const char* name;
    std::vector<AssetName> hangers;
    AssetName leftTail, rightTail;
    std::vector<AssetName> top;  // the first top hangers
};

class DockHangers : public testing::TestWithParam<HangerCase> {};

TEST_P(DockHangers, TailsAndSwagsPickTheirHangers) {
    const HangerCase c = GetParam();
    DockDrape spec = bareSpec();
    spec.hangers = c.hangers;
    const auto pieces = DockDrapeLayer::layout(spec, false, true, {0, 0, 400, 40}, 10, {0, 2}, aspectTwo);
    // Drawing order: the two tail hangers, then the top hangers.
    ASSERT_GE(pieces.size(), 2 + c.top.size());
    EXPECT_EQ(pieces[0].name, c.leftTail);
    EXPECT_EQ(pieces[1].name, c.rightTail);
    EXPECT_LT(pieces[0].center.x, pieces[1].center.x);
    for (size_t i = 0; i < c.top.size(); ++i) EXPECT_EQ(pieces[2 + i].name, c.top[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockHangers,
    testing::Values(HangerCase{"oneHanger", {"a"}, "a", "a", {"a", "a", "a"}},
                    HangerCase{"twoHangers", {"a", "b"}, "b", "a", {"a", "b", "a"}},
                    HangerCase{"fiveHangers", {"a", "b", "c", "d", "e"}, "b", "e", {"a", "b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockDrapeLayout, WrapsWinOverTails) {
    const DockDrape spec = winterDockDrape();
    const Rect bar{100, 4, 600, 56};
    const auto wrapped = DockDrapeLayer::layout(spec, true, true, bar, 56, {12, 4}, aspectTwo);
    EXPECT_EQ(wrapped, DockDrapeLayer::layout(spec, true, false, bar, 56, {12, 4}, aspectTwo));
    EXPECT_NE(wrapped, DockDrapeLayer::layout(spec, false, true, bar, 56, {12, 4}, aspectTwo));
    // The wrap reaches under the bar; tails end half-way down it.
    auto lowest = [](const std::vector<Piece>& pieces) {
        double y = 1e9;
        for (const Piece& p : pieces) y = std::min(y, p.center.y);
        return y;
    };
    EXPECT_LT(lowest(wrapped), bar.minY());
    EXPECT_GT(lowest(DockDrapeLayer::layout(spec, false, true, bar, 56, {12, 4}, aspectTwo)), bar.minY());
}

TEST(DockDrapeLayout, TheWrapHasAtLeastOneBottomSwag) {
    DockDrape spec = bareSpec();
    spec.hangers = {"h"};
    spec.strandWidth = 0.5;
    spec.sag = 0.2;
    spec.hangerHeight = 0.4;
    // Tile 10, swag span 100 pt: the underside of a 30-pt bar is far shorter than half a swag.
    for (const auto& [width, swags] : {std::pair{30.0, 1L}, std::pair{400.0, 4L}}) {
        const Rect bar{0, 0, width, 20};
        const auto pieces = DockDrapeLayer::layout(spec, true, false, bar, 10, {0, 2}, aspectTwo);
        // Bottom hangers stand up from the underside's bulges, below the bar's middle.
        const auto bottom = std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
            return p.name == "h" && p.center.y < bar.midY();
        });
        EXPECT_EQ(bottom, swags) << width;
    }
}

// Sprites on the wrap's corner arcs lean between the four axis directions; square corners have none.
struct CornerCase {
    const char* name;
    double extent;
    double strandHeight;  // 2·o: with extent 0, r = 0.35·o
    bool arcs;
};

class WrapCorners : public testing::TestWithParam<CornerCase> {};

TEST_P(WrapCorners, ArcsOnlyAboveHalfAPoint) {
    const CornerCase c = GetParam();
    DockDrape spec = bareSpec();
    spec.strandWidth = 0.5;  // at unit 10: 5 pt wide, so an aspect of 5 / height
    spec.sag = 0;            // straight bottom swags: every sprite not on an arc lies along an axis
    const double aspect = 5 / c.strandHeight;
    const auto wrap = DockDrapeLayer::layout(spec, true, false, {0, 0, 200, 30}, 10, {c.extent, 2},
                                             [&](const AssetName&) { return aspect; });
    const auto leaning = std::count_if(wrap.begin(), wrap.end(), [](const Piece& p) {
        const double off = std::remainder(p.angle, kPi / 2);
        return std::abs(off) > 0.2;  // beyond the jitter
    });
    EXPECT_EQ(leaning > 0, c.arcs) << leaning;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapCorners,
    testing::Values(CornerCase{"zeroExtentStillRoundsByTheStrand", 0, 20, true},  // r = 3.5
                    CornerCase{"radiusHalfAPointIsSquare", 0, 2.8, false},        // r = 0.49
                    CornerCase{"roundedBar", 8, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first sprites of the winter Dock garland over a 1000-pt bar of 56-pt icons, with the drawn
// placeholder art: the order of the random draws decides them, so they are pinned.
TEST(DockDrapeGolden, FirstSpritesOfTheWinterGarland) {
    const DockDrape& spec = winterDockDrape();
    const auto pieces =
        DockDrapeLayer::layout(spec, false, true, {140, 0, 1000, 56}, 56, {10, 4}, &DockDrapeLayer::aspect);
    struct Golden {
        size_t index;
        const char* name;
        double x, y, w, h, angle;
        bool flipped;
    };
    // In drawing order: the two tail hangers, the eight top hangers, the tail strands (the first
    // at x0, running left), then the top line's strands from x0 to the right.
    const std::vector<Golden> golden = {
        {0, "winter_garland_bauble_gold", 135.631829268, 1.455914634, 17.8752, 21.28, 0.072699934, false},
        {1, "winter_garland_bauble_red", 1144.368170732, 1.455914634, 17.8752, 21.28, 0.034001616, false},
        {2, "winter_garland_bauble_red", 217.2, 31.903780488, 17.8752, 21.28, 0.071032417, false},
        {10, "winter_garland_tuft_03", 156.8, 57.569055235, 47.596043590, 24.958900907, 0.094881509, true},
        {11, "winter_garland_tuft_03", 141.012833547, 53.724730654, 48.061137051, 25.202791380, 0.698267992, false},
        {16, "winter_garland_tuft_03", 156.8, 58.494587004, 47.337590400, 24.823370576, -0.216298380, true},
        {17, "winter_garland_tuft_01", 171.9, 54.438310692, 49.622101637, 26.021345980, -0.242309552, true},
        {18, "winter_garland_tuft_02", 187.0, 51.137046897, 44.666020473, 23.422425370, -0.246704699, false},
    };
    ASSERT_EQ(pieces.size(), 90u);
    for (const Golden& g : golden) {
        const size_t i = g.index;
        const Piece& p = pieces[i];
        EXPECT_EQ(p.name.rawValue, g.name) << i;
        EXPECT_NEAR(p.center.x, g.x, 1e-6) << i;
        EXPECT_NEAR(p.center.y, g.y, 1e-6) << i;
        EXPECT_NEAR(p.size.width, g.w, 1e-6) << i;
        EXPECT_NEAR(p.size.height, g.h, 1e-6) << i;
        EXPECT_NEAR(p.angle, g.angle, 1e-6) << i;
        EXPECT_EQ(p.flipped, g.flipped) << i;
    }
    EXPECT_EQ(pieces, DockDrapeLayer::layout(spec, false, true, {140, 0, 1000, 56}, 56, {10, 4},
                                             &DockDrapeLayer::aspect));
}

// --- the layer and its key ----------------------------------------------------------------------

struct KeyCase {
    const char* name;
    void (*change)(DockDrape& spec, Rect& bar, double& scale, bool& wraps);
    bool relayout;
};

class DockDrapeKey : public testing::TestWithParam<KeyCase> {};

TEST_P(DockDrapeKey, OnlyAKeyChangeDrawsAgain) {
    const KeyCase c = GetParam();
    DockDrape spec = winterDockDrape();
    Rect bar{100, 0, 600, 48};
    double scale = 1;
    bool wraps = false;
    DockDrapeLayer drape;
    drape.update(spec, wraps, true, bar, 48, {10, 4}, scale);
    const void* first = drape.layer()->contents().identity();
    ASSERT_NE(first, nullptr);
    c.change(spec, bar, scale, wraps);
    drape.update(spec, wraps, true, bar, 48, {10, 4}, scale);
    EXPECT_EQ(drape.layer()->contents().identity() != first, c.relayout);
    EXPECT_FALSE(drape.layer()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockDrapeKey,
    testing::Values(
        KeyCase{"nothing", [](DockDrape&, Rect&, double&, bool&) {}, false},
        KeyCase{"onlyTheNumbers",
                [](DockDrape& s, Rect&, double&, bool&) {
                    s.strandWidth *= 2;
                    s.sag = 0;
                },
                false},
        KeyCase{"anAssetName", [](DockDrape& s, Rect&, double&, bool&) { s.knots = {"winter_garland_bow"}; }, true},
        KeyCase{"theEndBowGone", [](DockDrape& s, Rect&, double&, bool&) { s.end.reset(); }, true},
        KeyCase{"theScale", [](DockDrape&, Rect&, double& scale, bool&) { scale = 2; }, true},
        KeyCase{"theBar", [](DockDrape&, Rect& bar, double&, bool&) { bar.origin.x += 1; }, true},
        KeyCase{"wraps", [](DockDrape&, Rect&, double&, bool& wraps) { wraps = true; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockDrapeLayerUpdate, HidesWithoutContentsAndKeepsTheKey) {
    DockDrapeLayer drape;
    EXPECT_TRUE(drape.layer()->isHidden());
    drape.update(winterDockDrape(), false, true, {0, 0, 48, 48}, 48, {10, 4}, 1);  // one tile
    EXPECT_TRUE(drape.layer()->isHidden());
    EXPECT_TRUE(drape.layer()->contents().isNull());
    ASSERT_TRUE(drape.drawn());
    EXPECT_EQ(drape.drawn()->drape, DockDrapeLayer::names(winterDockDrape()));
    drape.update(winterDockDrape(), false, true, {0, 0, 480, 48}, 48, {10, 4}, 1);
    EXPECT_FALSE(drape.layer()->isHidden());
}

// A pixel probe of the drawn Dock garland in its panel: the bauble under the first swag and a
// strand tuft on the line show in their colours, the sky above the garland stays clear.
class DockDrapePixels : public testing::TestWithParam<double> {};

TEST_P(DockDrapePixels, TheGarlandShowsWhereItsPiecesLie) {
    const double scale = GetParam();
    const DockDrape& spec = winterDockDrape();
    const Rect bar{140, 0, 1000, 56};
    const CornerShape corner{10, 4};
    DockDrapeLayer drape;
    drape.update(spec, false, true, bar, 56, corner, scale);
    auto root = Layer::make();
    root->setFrame({0, 0, 1280, 200});
    root->addSublayer(drape.layer());
    Compositor compositor;
    const Image shot = compositor.render(*root, 0, {1280, 200}, scale);
    auto at = [&](Point p) { return shot.colorAtYUp(int(p.x * scale), int(p.y * scale)); };

    const auto top = DockDrapeLayer::topLine(spec, bar, 56, corner, DockDrapeLayer::aspect(spec.strand[0]));
    ASSERT_TRUE(top);
    const auto pieces = DockDrapeLayer::layout(spec, false, true, bar, 56, corner, &DockDrapeLayer::aspect);
    // pieces[2]: the first top hanger, a red bauble, drawn before the strands that may cover its cap.
    ASSERT_EQ(pieces[2].name, AssetName("winter_garland_bauble_red"));
    const Color bauble = at({pieces[2].center.x, pieces[2].center.y - pieces[2].size.height * 0.25});
    EXPECT_GT(bauble.r, 0.7);
    EXPECT_LT(bauble.g, 0.35);
    // On the first swag's curve at t = 0.35, clear of its bauble and of the end bow.
    const double sw = (top->x1 - top->x0) / top->count;
    const Color tuft = at({top->x0 + 0.35 * sw, top->lineY - 4 * top->sag * 0.35 * 0.65});
    EXPECT_GT(tuft.a, 0.9);
    EXPECT_GT(tuft.g, tuft.r);
    EXPECT_EQ(at({640, 190}).a, 0);  // well above the garland
}

INSTANTIATE_TEST_SUITE_P(Scales, DockDrapePixels, testing::Values(1.0, 2.0));

}  // namespace
