// The services that toys and the pointer use to change the piles: the plough's scrape, a
// snowball's take, a broken snowman's burst, the companion's steps and the pointer's sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "SettlingFixture.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// Ground piles of both screens filled evenly; nothing grows, melts or is waiting to be drawn.
class Services : public SettlingFixture {
protected:
    void fillGround(double height) {
        settling->particlesLand = true;
        reconfigure([](auto& c) { c.melts = false; });
        settling->rebuildSurfaces();
        for (uint32_t display : {1u, 2u}) {
            DriftHeightMap& ground = map(SurfaceID::ground(display));
            std::fill(ground.heights.begin(), ground.heights.end(), height);
        }
        settling->dirty = true;
        settling->render();
    }
    std::optional<ClosedRange<int>> sweeperHold(uint32_t display) const {
        auto it = settling->sweeperHolds().find(SurfaceID::ground(display));
        if (it == settling->sweeperHolds().end()) return std::nullopt;
        return it->second;
    }
};

// MARK: - The plough

TEST_F(Services, ScrapeClearsUpToTheBladeAndHoldsTheLastThreeColumns) {
    const struct {
        uint32_t display;
        double from, to;
        double removed;
        int firstCleared, lastCleared;   // local columns, first > last: none
        std::optional<ClosedRange<int>> hold;
    } cases[] = {
        {1, 0, 10, 5 * 2 * 10, 0, 4, ClosedRange<int>{2, 4}},   // centres 1 to 9
        {1, 0, 3, 2 * 10, 0, 0, ClosedRange<int>{0, 0}},
        {1, 0, 1, 0, 1, 0, std::nullopt},                        // no centre in [0, 1), no column held
        {1, 400, 431, 15 * 2 * 10, 200, 214, ClosedRange<int>{212, 214}},  // 431 is column 215's centre
        {1, 990, 1100, 5 * 2 * 10, 495, 499, std::nullopt},      // the hold would lie past the end
        {2, 1000, 1010, 5 * 2 * 10, 0, 4, ClosedRange<int>{2, 4}},  // the second screen's own columns
    };
    for (const auto& c : cases) {
        fillGround(10);
        settling->releaseScrape(c.display);
        EXPECT_DOUBLE_EQ(settling->scrapeGround(c.display, c.from, c.to), c.removed) << c.from << "..." << c.to;
        const DriftHeightMap& ground = map(SurfaceID::ground(c.display));
        for (int i = 0; i < ground.columnCount(); ++i) {
            const bool cleared = i >= c.firstCleared && i <= c.lastCleared;
            ASSERT_EQ(ground.heights[size_t(i)], cleared ? 0 : 10) << c.from << "..." << c.to << " column " << i;
        }
        EXPECT_EQ(sweeperHold(c.display), c.hold) << c.from << "..." << c.to;
        EXPECT_FALSE(settling->dirty) << "drawn at once";
    }
}

// Outside the ground, over bare ground or without a ground the blade removes nothing; only a blade
// past the left end or beyond the right end leaves the hold as it was.
TEST_F(Services, ScrapeThatRemovesNothing) {
    const struct {
        uint32_t display;
        double from, to;
        bool keepsHold;
        std::optional<ClosedRange<int>> hold;
    } cases[] = {
        {1, -20, 0, true, {}},
        {1, -20, -5, true, {}},
        {1, 1000, 1010, true, {}},
        {1, 0, 10, false, ClosedRange<int>{2, 4}},  // already bare: the hold still follows the blade
        {3, 0, 10, true, {}},                        // no such screen
    };
    for (const auto& c : cases) {
        fillGround(10);
        settling->scrapeGround(1, 0, 10);
        settling->scrapeGround(1, 100, 110);  // holds 52...54
        settling->dirty = true;               // stays set unless a render runs
        EXPECT_EQ(settling->scrapeGround(c.display, c.from, c.to), 0) << c.from << "..." << c.to;
        EXPECT_EQ(sweeperHold(1), c.keepsHold ? ClosedRange<int>({52, 54}) : c.hold) << c.from << "..." << c.to;
        EXPECT_TRUE(settling->dirty) << "nothing to draw";
    }
    settling->releaseScrape(1);
    EXPECT_EQ(sweeperHold(1), std::nullopt);
}

// The plough's hold keeps relaxation from sliding the heap back into the scraped columns.
TEST_F(Services, ScrapedEdgeStaysPutUntilReleased) {
    fillGround(10);
    settling->scrapeGround(1, 0, 10);
    settling->tick(0.5);
    EXPECT_EQ(map(SurfaceID::ground(1)).heights[4], 0) << "held";
    settling->releaseScrape(1);
    settling->tick(0.5);
    EXPECT_GT(map(SurfaceID::ground(1)).heights[4], 0);
}

// MARK: - Snowballs and snowmen

TEST_F(Services, TakeClearsAStretchAndDrawsOnlyWhenItRemovedSnow) {
    const struct {
        SurfaceID surface;
        double from, to;
        double removed;
    } cases[] = {
        {SurfaceID::ground(1), 100, 110, 5 * 2 * 10},
        {SurfaceID::ground(2), 1100, 1104, 2 * 2 * 10},
        {SurfaceID::ground(1), 600, 610, 0},  // bare already
        {SurfaceID::ground(1), 110, 100, 0},  // empty stretch
        {SurfaceID::window(9), 100, 110, 0},  // no such pile
    };
    for (const auto& c : cases) {
        fillGround(10);
        std::fill_n(map(SurfaceID::ground(1)).heights.begin() + 300, 5, 0.0);
        const double before = volume(map(SurfaceID::ground(1))) + volume(map(SurfaceID::ground(2)));
        settling->dirty = true;  // stays set unless a render runs
        EXPECT_DOUBLE_EQ(settling->take(c.surface, c.from, c.to), c.removed) << c.surface << ' ' << c.from;
        EXPECT_DOUBLE_EQ(volume(map(SurfaceID::ground(1))) + volume(map(SurfaceID::ground(2))), before - c.removed);
        EXPECT_EQ(settling->dirty, c.removed == 0) << c.surface << ' ' << c.from;
    }
}

// A snowman of radius 10 falls as 10 columns along its lower edge, 0.6 × the chord deep.
TEST(SettlingBurst, ColumnsFollowTheDiscsLowerEdge) {
    const Point centre{500, 300};
    const auto columns = SettlingController::burstColumns(centre, 10);
    ASSERT_EQ(columns.size(), 10u);
    for (size_t i = 0; i < columns.size(); ++i) {
        const double x = 491 + 2 * double(i);
        const double half = std::sqrt(100 - (x - 500) * (x - 500));
        EXPECT_DOUBLE_EQ(columns[i].x, x);
        EXPECT_DOUBLE_EQ(columns[i].bed, 300 - half);
        EXPECT_DOUBLE_EQ(columns[i].height, 1.2 * half);
    }
    EXPECT_TRUE(SettlingController::burstColumns(centre, 0).empty());
}

// MARK: - The companion

// The foot cuts only snow deeper than 1.5 pt, presses 40 % of it in 4 pt + half a foot behind and
// kicks the rest backwards and up. At time 0 no spray has been shown yet, so the kick stays pending.
TEST_F(Services, TrampleScoopsPacksBehindAndKicksBack) {
    const struct {
        double depth, x, direction, width;
        bool moves;
    } cases[] = {
        {1.5, 500, 1, 6, false},   // not deeper than 1.5 pt
        {2, 500, 1, 6, true},
        {2, 500, -1, 6, true},
        {8, 301, 1, 4, true},
        {2, 500, 1, 0.08, false},  // moves 0.16 pt²: not worth a step
        {2, 0, 1, 6, false},       // on the ground's left end
        {2, 1000, 1, 6, false},    // past its right end
    };
    for (const auto& c : cases) {
        makeController();  // no kick pending
        fillGround(c.depth);
        DriftHeightMap expected = map(SurfaceID::ground(1));
        const double lx = c.x;  // the ground of screen 1 starts at 0, its line at 0
        const auto scooped = expected.scoop(lx, 0.35 * c.depth + c.width / 2, c.width / 2, c.width);
        double t = 0;
        for (const auto& piece : scooped.pieces) t += piece.volume;
        const double over = expected.pack(0.4 * t, lx - (4 + c.width / 2) * c.direction);

        settling->trample(SurfaceID::ground(1), c.x, c.direction, c.width);
        const auto& sprays = settling->pendingSprays();
        if (!c.moves) {
            EXPECT_EQ(map(SurfaceID::ground(1)).heights, std::vector<double>(500, c.depth)) << c.depth << ' ' << c.x;
            EXPECT_FALSE(sprays.contains(SurfaceID::ground(1))) << c.depth << ' ' << c.x;
            continue;
        }
        EXPECT_GT(t, 0.2);
        EXPECT_EQ(map(SurfaceID::ground(1)).heights, expected.heights) << c.depth << ' ' << c.direction;
        EXPECT_GT(map(SurfaceID::ground(1)).height(lx - 7 * c.direction), c.depth) << "packed behind the foot";
        ASSERT_TRUE(sprays.contains(SurfaceID::ground(1)));
        const auto& kick = sprays.at(SurfaceID::ground(1));
        EXPECT_EQ(kick.point, (Point{c.x - c.width / 2 * c.direction, c.depth}));
        EXPECT_EQ(kick.velocity, (Point{-150 * c.direction, 170}));
        EXPECT_DOUBLE_EQ(kick.volume, 0.6 * t + over);
    }
}

// Kicks that arrive before the sprays are shown add up into one.
TEST_F(Services, TrampleKicksAddUpWhileNoSprayIsShown) {
    fillGround(4);
    settling->trample(SurfaceID::ground(1), 500, 1, 6);
    const double first = settling->pendingSprays().at(SurfaceID::ground(1)).volume;
    settling->trample(SurfaceID::ground(1), 540, -1, 6);
    const auto& kick = settling->pendingSprays().at(SurfaceID::ground(1));
    EXPECT_GT(kick.volume, 1.5 * first);
    EXPECT_EQ(kick.velocity, (Point{150, 170}));
    settling->trample(SurfaceID::window(4), 500, 1, 6);  // no such pile
    EXPECT_EQ(settling->pendingSprays().size(), 1u);
}

// MARK: - The pointer

// The pointer acts 3 pt right of and 7 pt below its hot spot.
Point pointerFor(double sx, double sy) { return {sx - 3, sy + 7}; }

// A move is swept in steps of at most 4.5 pt, the step's length cutting as deep; a jump over 400 pt
// only where it ends. Moves this fast fling all their snow, so the pile keeps nothing pushed aside
// and shows exactly the scoops.
TEST_F(Services, SweepStepsAlongTheMove) {
    const struct {
        double depth, sy;            // pile depth, scoop centre above the ground line
        double from, to;             // scoop x of the two samples
        std::vector<double> samples;  // scoop x of each step
        double strength;
    } cases[] = {
        {20, 0, 300, 309, {303, 306, 309}, 3},  // buried: each step takes a sixth of its chord
        {10, 5, 300, 309, {303, 306, 309}, 3},  // shallow: the disc rests on the columns it clears
        {20, 0, 300, 304.4, {304.4}, 4.4},
        {20, 0, 300, 304.5, {302.25, 304.5}, 2.25},
        {20, 0, 200, 700, {700}, 500},           // a jump
        {20, 0, 300, 700, [] {
             std::vector<double> xs;
             for (int j = 1; j <= 89; ++j) xs.push_back(300 + 400.0 * j / 89);
             return xs;
         }(), 400.0 / 89},
    };
    for (const auto& c : cases) {
        makeController();  // no kick pending
        fillGround(c.depth);
        DriftHeightMap expected = map(SurfaceID::ground(1));
        std::optional<ClosedRange<int>> hold;
        for (double x : c.samples) hold = expected.scoop(x, c.sy, 9, c.strength).touched;
        expected.relax(8, hold, 0);

        const double start = loop.time();
        settling->sweepCursor(pointerFor(c.from, c.sy), start);
        settling->sweepCursor(pointerFor(c.to, c.sy), start + 0.01);
        const DriftHeightMap& ground = map(SurfaceID::ground(1));
        for (int i = 0; i < ground.columnCount(); ++i)
            ASSERT_NEAR(ground.heights[size_t(i)], expected.heights[size_t(i)], 1e-9)
                << c.from << "->" << c.to << " column " << i;
        auto held = settling->cursorHolds().find(SurfaceID::ground(1));
        EXPECT_EQ(held == settling->cursorHolds().end() ? std::nullopt : std::optional(held->second), hold)
            << c.from << "->" << c.to;
        EXPECT_EQ(volume(map(SurfaceID::ground(2))), 2 * c.depth * 500) << "the other screen's ground is not crossed";
        loop.advance(1);  // the next case starts a new stroke
    }
}

// A sample 0.25 s or more after the last one starts a new stroke: nothing is swept and the
// velocity starts again from rest. Velocities are halfway smoothed towards the move's, capped at
// 3000 pt/s, and tiny moves leave them alone.
TEST_F(Services, SweepStrokesAndVelocity) {
    const struct {
        double gap, dx;
        bool sweeps;
        Point velocity;  // after a first move of 10 pt in 0.01 s (500 pt/s once smoothed)
    } cases[] = {
        {0.3, 30, false, {0, 0}},
        {0.25, 30, false, {0, 0}},
        {0.2, 30, true, {500 + (150 - 500) * 0.5, 0}},
        {0.001, 30, true, {500 + (3000 - 500) * 0.5, 0}},  // counted as 1/240 s, capped
        {0.05, 0.05, false, {500, 0}},
    };
    for (const auto& c : cases) {
        fillGround(10);
        const double t = loop.time();
        settling->sweepCursor(pointerFor(100, 5), t);
        settling->sweepCursor(pointerFor(110, 5), t + 0.01);
        ASSERT_NEAR(settling->cursorVelocity().x, 500, 1e-6);
        const double before = volume(map(SurfaceID::ground(1)));
        settling->sweepCursor(pointerFor(110 + c.dx, 5), t + 0.01 + c.gap);
        EXPECT_EQ(volume(map(SurfaceID::ground(1))) < before, c.sweeps) << c.gap;
        EXPECT_NEAR(settling->cursorVelocity().x, c.velocity.x, 1e-6) << c.gap;
        EXPECT_NEAR(settling->cursorVelocity().y, c.velocity.y, 1e-6) << c.gap;
        loop.advance(1);
    }
}

// Only piles near the pointer's path are scooped, and only where they can be seen.
TEST_F(Services, SweepLeavesPilesOffThePathAlone) {
    settling->updateWindows({windowAt(5, {100, 300, 200, 100}), windowAt(6, {600, 300, 200, 100})}, 0);
    fillGround(10);
    for (uint32_t n : {5u, 6u})
        std::fill(map(SurfaceID::window(n)).heights.begin(), map(SurfaceID::window(n)).heights.end(), 10.0);
    const double ground = volume(map(SurfaceID::ground(1)));
    settling->sweepCursor(pointerFor(120, 405), 1);  // along the top of window 5
    settling->sweepCursor(pointerFor(160, 405), 1.05);
    EXPECT_LT(volume(map(SurfaceID::window(5))), 2 * 10 * 100) << "swept";
    EXPECT_EQ(volume(map(SurfaceID::window(6))), 2 * 10 * 100);
    EXPECT_EQ(volume(map(SurfaceID::ground(1))), ground);
    EXPECT_FALSE(settling->cursorHolds().contains(SurfaceID::window(6)));
}

// Sweeping at 10 moves a frame redraws at most every 1/30 s, and once more after the last move.
// Renders are seen at the end of the loop step they ran in, so gaps may look one step short.
TEST_F(Services, SweepRedrawsAtMostThirtyTimesASecond) {
    addOverlays();
    fillGround(10);
    auto pass = [&] { return settling->drawnPiles().at(1).at(SurfaceID::ground(1)).pass; };
    std::vector<double> renders;
    uint64_t last = pass();
    auto note = [&] {
        if (pass() != last) renders.push_back(loop.time());
        last = pass();
    };
    const double dt = 1.0 / 600;
    double lastMove = 0;
    for (int i = 0; i <= 120; ++i) {
        loop.advance(dt);
        note();
        settling->sweepCursor(pointerFor(100 + i, 8), loop.time());
        lastMove = loop.time();
        note();
    }
    for (int i = 0; i < 120; ++i) {
        loop.advance(dt);
        note();
    }
    ASSERT_GE(renders.size(), 6u);
    EXPECT_LE(renders.size(), 8u);
    for (size_t i = 1; i < renders.size(); ++i) EXPECT_GE(renders[i] - renders[i - 1], 1.0 / 30 - dt - 1e-9) << i;
    EXPECT_GE(renders.back(), lastMove - 1e-9);
    EXPECT_LE(renders.back(), lastMove + 1.0 / 30 + dt);
    EXPECT_FALSE(settling->dirty) << "the last change is drawn";
}

}  // namespace
