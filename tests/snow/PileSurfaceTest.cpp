/*
 * Checks the picture that PileSurface paints for a pile in two ways. The parameterized test draws
 * the ground through the settling controller, changes some columns, draws again and compares the
 * partly repainted surface with a new one painted whole from the same paths; the count of painted
 * columns shows which way the repaint went. The second test compares PileSurface with the layered
 * PileLayers over the same backdrop and allows small differences in colour. The first comparison
 * is exact, because a partial repaint must leave no seam.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/render/Compositor.h"
#include "platform/render/SurfaceLayer.h"
#include "platform/render/Transaction.h"
#include "snow/DriftLayer.h"
#include "snow/PileLayers.h"
#include "snow/PileScene.h"
#include "snow/SettlingFixture.h"

namespace tevra {
namespace {

// How many pixels differ between two surfaces of one scale, where either lies on the overlay
// (transparent outside its frame).
long differingPixels(SurfaceLayer& a, SurfaceLayer& b) {
    const double s = a.drawableScale();
    const Image ia = a.drawable().makeImage(), ib = b.drawable().makeImage();
    const Rect fa = a.frame(), fb = b.frame(), all = fa.united(fb);
    auto at = [s, &all](const Image& image, const Rect& f, int x, int y) -> uint32_t {
        // Turns a pixel of the united frame into one of this image. If the frames start at x 10
        // and 8 with scale 2, united pixel 0 is −4 in the first, which reads as transparent, and 0
        // in the second.
        const int px = x - int(std::lround((f.minX() - all.minX()) * s));
        const int py = y - int(std::lround((f.minY() - all.minY()) * s));
        if (px < 0 || py < 0 || px >= image.pixelWidth() || py >= image.pixelHeight()) return 0;
        return image.pixelYUp(px, py);
    };
    long n = 0;
    for (int y = 0; y < int(std::lround(all.height() * s)); ++y)
        for (int x = 0; x < int(std::lround(all.width() * s)); ++x) n += at(ia, fa, x, y) != at(ib, fb, x, y);
    return n;
}

struct ColumnCase {
    const char* name;
    // Runs on the live ground map between two renders, so it sees the heights already drawn once.
    std::function<void(DriftHeightMap&)> change;
    bool columnsOnly;  // repainted in columns, not whole
};

// The ground pile of screen 1 after a change to some columns, as the settling controller redraws
// it, against the same outline painted whole on a new surface.
class PileColumnRepaint : public test::SettlingFixture, public testing::WithParamInterface<ColumnCase> {};

TEST_P(PileColumnRepaint, GivesThePixelsOfAWholeRepaint) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // A new controller for each scale, so that no painted state carries over from the first
        // pass.
        makeController();
        settling->screens[0].scale = settling->screens[1].scale = scale;
        addOverlays();
        settling->rebuildSurfaces();
        DriftHeightMap& ground = map(SurfaceID::ground(1));
        // Uneven snow that peaks at 12 pt in column 300, so that changes elsewhere keep its top.
        for (int i = 0; i < ground.columnCount(); ++i)
            ground.heights[size_t(i)] = i == 300 ? 12 : 6 + 2.5 * std::sin(i * 0.37);
        settling->dirty = true;
        settling->render();
        const PileSurface& shown = overlays.at(1)->drifts().shapes().at(SurfaceID::ground(1));
        // The counter keeps adding up over renders, so the difference taken later covers just the
        // second one.
        const int64_t before = shown.paintedColumns();
        const int width = shown.layer()->drawable().pixelWidth();

        GetParam().change(ground);
        settling->dirty = true;
        settling->render();
        const int64_t painted = shown.paintedColumns() - before;
        if (GetParam().columnsOnly)
            EXPECT_LT(painted, width / 4) << "columns only";
        else
            EXPECT_EQ(painted, width) << "whole";

        auto parent = Layer::make();
        PileSurface whole(settling->rule(), *parent, nullptr, scale);
        const auto& drawn = settling->drawnPiles().at(1).at(SurfaceID::ground(1)).paths;
        PilePaths outline;  // the same outline, made afresh: nothing kept from the slices
        outline.fill = drawn.fill;
        outline.crest = drawn.crest;
        whole.setPaths(outline);
        // The column count alone would not show a stale or shifted strip; equal pixels prove that
        // old and new columns join up.
        EXPECT_EQ(differingPixels(*shown.layer(), *whole.layer()), 0);
    }
}

// Adds a small bump: the full amount at the column and 0.6 of it on the two columns either side.
// Columns past an end are skipped, so a bump at column 0 touches columns 0 to 2.
void raise(DriftHeightMap& m, int column, double by) {
    for (int c = column - 2; c <= column + 2; ++c)
        if (c >= 0 && c < m.columnCount()) m.heights[size_t(c)] += by * (c == column ? 1 : 0.6);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PileColumnRepaint,
    testing::Values(ColumnCase{"LandingInTheMiddle", [](DriftHeightMap& m) { raise(m, 250, 0.8); }, true},
                    ColumnCase{"LandingAtTheLeftEnd", [](DriftHeightMap& m) { raise(m, 0, 0.8); }, true},
                    ColumnCase{"LandingAtTheRightEnd", [](DriftHeightMap& m) { raise(m, m.columnCount() - 1, 0.8); }, true},
                    ColumnCase{"TwoLandingsFarApart",
                               [](DriftHeightMap& m) {
                                   // Columns 40 and 420 lie 760 pt apart on a 1000-pt ground. One
                                   // span over both would break the limit of a quarter of the
                                   // width, so the two places must be painted separately.
                                   raise(m, 40, 0.7);
                                   raise(m, 420, 0.9);
                               },
                               true},
                    ColumnCase{"SmallChangesEverywhereOneColumnFar",
                               [](DriftHeightMap& m) {
                                   // A change of 0.3 pt is below what makes the controller rebuild
                                   // an outline (its render test keeps it at 0.375 pt and rebuilds
                                   // at 0.5). Column 120 falls 0.7 pt in all and forces the
                                   // rebuild, yet the repaint must stay narrow.
                                   for (double& h : m.heights) h -= 0.3;
                                   m.heights[120] -= 0.4;
                               },
                               true},
                    ColumnCase{"MeltingOverTheWholeWidth",
                               [](DriftHeightMap& m) {
                                   // Takes 0.35 to 0.85 pt off the ordinary columns and 1.2 pt off
                                   // the peak, so nearly the whole width changes and the pile's
                                   // top moves too.
                                   for (double& h : m.heights) h *= 0.9;
                               },
                               false},
                    ColumnCase{"TheTopRises", [](DriftHeightMap& m) { raise(m, 300, 1); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The pile's one picture against the three layers it replaces, over the dark sky of the pile
// scene: the same body, shading, rim and shadow to a few levels.
TEST(PileSurface, LooksLikeTheLayeredPile) {
    test::VirtualMainLoop loop;
    const test::PileScene scene;
    SettlingRule rule;
    rule.fill = Color::rgba(0.97, 0.98, 1.0, 0.98);
    rule.edge = Color::rgba(0.74, 0.81, 0.92, 0.96);
    const auto window = PilePaths::make(scene.window, scene.windowMap, scene.screen);
    const auto dock = PilePaths::make(scene.dock, scene.dockMap, scene.screen);
    ASSERT_TRUE(window && dock);
    for (double scale : {1.0, 2.0}) {
        auto layered = test::PileScene::backdrop();
        auto painted = test::PileScene::backdrop();
        // Both layered piles share one backdrop and both painted ones the other, so the two
        // pictures differ just in how the piles are made. The fill and edge colours are slightly
        // see-through, so the backdrop counts in the result.
        PileLayers a(rule, *layered), b(rule, *layered);
        a.setPaths(window->fill, window->crest);
        b.setPaths(dock->fill, dock->crest);
        PileSurface c(rule, *painted, nullptr, scale), d(rule, *painted, nullptr, scale);
        c.setPaths(*window);
        d.setPaths(*dock);
        Compositor ca, cb;
        const Image one = ca.render(*layered, 0, test::PileScene::size, scale);
        const Image two = cb.render(*painted, 0, test::PileScene::size, scale);
        int worst = 0;
        long off = 0;
        for (int y = 0; y < one.pixelHeight(); ++y)
            for (int x = 0; x < one.pixelWidth(); ++x) {
                const uint32_t p = one.pixel(x, y), q = two.pixel(x, y);
                int d = 0;
                // Takes the largest difference among the four 8-bit channels, so a shift in one
                // channel is not averaged away by the others.
                for (int shift : {0, 8, 16, 24}) d = std::max(d, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
                worst = std::max(worst, d);
                off += d > 2;
            }
        EXPECT_LE(worst, 6) << scale;
        // Fewer than one pixel in a thousand may be off by more than 2 levels: under 64 of 64,000
        // at scale 1 and under 256 of 256,000 at scale 2.
        EXPECT_LT(off, one.pixelWidth() * one.pixelHeight() / 1000) << scale;
    }
}

}  // namespace
}  // namespace tevra
