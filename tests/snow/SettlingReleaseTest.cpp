// Snow leaving the piles: debris releases, puffs, settling below, spill off open ends, and what
// window motion does to a window's pile.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "snow/DebrisRenderer.h"
#include "snow/DiscPainter.h"
#include "snow/DriftLayer.h"
#include "support/TestAccess.h"
#include "SettlingFixture.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// Adds up the snow carried by airborne pieces in pt², the unit that volume() gives for a height
// map (2-pt columns times height). The two can therefore be added or compared to check that snow
// changes place without being lost or created.
double fallingVolume(const std::vector<Debris>& pieces) {
    return std::accumulate(pieces.begin(), pieces.end(), 0.0, [](double sum, const Debris& p) { return sum + p.volume; });
}

// Works on a copy, so the fixture's constant window stays as it was and can be passed again later
// to stand for the same window at rest.
TrackedWindow moving(TrackedWindow w, MotionKind motion, Point velocity = {}) {
    w.motion = motion;
    w.velocity = velocity;
    return w;
}

// Shown overlays on both screens whose debris lands on the controller's piles; `withDebris` false
// makes the overlay of screen 2 without a debris renderer, as without a disc painter.
class Release : public SettlingFixture {
protected:
    // Works on the controller that is current at the time of the call, because both the screens
    // and the overlay callback belong to it. A test that replaces the controller has to call this
    // afterwards.
    void showOverlays(bool withDebris = true) {
        for (const ScreenInfo& s : settling->screens) {
            // The switch is set for one construction only and cleared right after it. Left on, it
            // would also take the debris renderer from overlays built later.
            DiscPainterTestAccess::setUnavailable(!withDebris && s.id == 2);
            auto overlay = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
            DiscPainterTestAccess::setUnavailable(false);
            overlay->setActive(Active::Yes, DockShown::No);
            if (DebrisRenderer* debris = overlay->debris()) {
                const uint32_t display = s.id;
                // Both callbacks reach the controller through the fixture when they run, so they
                // follow a replaced controller. The display number and the screen are captured by
                // value, since the loop's reference ends with the iteration.
                debris->landingField = [this, display] { return settling->landingField(display); };
                debris->deliver = [this, s](std::span<const Landing> l) { settling->absorbLandings(l, s); };
            }
            overlays[s.id] = overlay;
        }
        // Hands out the fixture's own map by reference, so a later overlays.clear() takes effect
        // for the controller without setting the callback again.
        settling->overlays = [this]() -> const OverlayMap& { return overlays; };
        settling->rebuildSurfaces();
        settling->render();
    }
    // Needs an overlay with a debris renderer. After showOverlays(false) that holds for screen 1
    // only; asking for screen 2 would go through a null pointer.
    std::vector<Debris>& pieces(uint32_t display) { return overlays.at(display)->debris()->simulation().pieces; }
    size_t puffs(uint32_t display) { return overlays.at(display)->drifts().bursts()->sublayers().size(); }
    // Sets every column to the same height, which makes the volume width times height: 3 pt on the
    // 200-pt window is 100 columns × 3 × 2 = 600 pt², the figure many tests below expect.
    void fill(SurfaceID id, double height) {
        DriftHeightMap& m = map(id);
        std::fill(m.heights.begin(), m.heights.end(), height);
    }
    // Lies wholly on screen 1, with its top from x 100 to 300 at a height of 400 pt.
    const TrackedWindow window = windowAt(1, {100, 300, 200, 100});
};

// MARK: - Release

// Each column falls on the overlay whose screen holds it, in that overlay's points; past 3000
// falling pieces, or on an overlay that is not shown, the snow lands at once.
TEST_F(Release, ColumnsFallOnTheirOwnScreenUpToTheCap) {
    const struct {
        const char* name;
        size_t alreadyFalling;
        bool shown;
    } cases[] = {{"room", 0, true}, {"nearly full", 2990, true}, {"hidden", 0, false}};
    for (const auto& c : cases) {
        showOverlays();
        if (!c.shown) overlays.at(1)->setActive(Active::No, DockShown::No);
        // 2990 pieces leave room for just ten more under the cap of 3000. They are given no
        // volume, so the sums below count only the released snow.
        pieces(1).assign(c.alreadyFalling, Debris{.x = 10, .y = 700, .size = 2, .alpha = 1});
        DriftHeightMap pile(1000, 20);
        std::fill(pile.heights.begin(), pile.heights.end(), 2.0);
        // The pile is 1000 pt wide and starts at x 500, so it straddles the screen border at 1000.
        // Its 2000 pt² split into 1000 for each screen.
        const auto columns = SettlingController::pileColumns(pile, {}, 500, 400);
        ASSERT_TRUE(settling->releaseAsDebris(columns, std::nullopt, 0, 0, 0, 0)) << c.name;

        const double landed = volume(map(SurfaceID::ground(1)));
        const size_t falling = pieces(1).size();
        EXPECT_LE(falling, DebrisSimulation::maxPieces) << c.name;
        // Half the pile lies over each screen; what lands fills the ground up to its capacity.
        EXPECT_LE(fallingVolume(pieces(1)) + landed, 1000 + 1e-6) << c.name;
        // Snow may reach the ground during the call only if screen 1 is nearly full or hidden.
        // With room for it, everything has to stay in the air.
        EXPECT_EQ(landed > 0, c.alreadyFalling > 0 || !c.shown) << c.name;
        if (c.shown && c.alreadyFalling == 0) {
            EXPECT_NEAR(fallingVolume(pieces(1)), 1000, 1e-6) << c.name;
        }
        if (!c.shown) {
            EXPECT_EQ(falling, 0u) << c.name;
        }
        if (c.alreadyFalling > 0) {
            EXPECT_EQ(falling, DebrisSimulation::maxPieces) << c.name;
        }
        // Screen 2 gets its full half in every case, which shows that the cap and the shown state
        // count per overlay and not for the release as a whole.
        EXPECT_NEAR(fallingVolume(pieces(2)), 1000, 1e-6) << c.name;
        for (const Debris& p : pieces(2)) EXPECT_TRUE(p.x > -10 && p.x < 510) << c.name << ": local to screen 2";
        // Both have to be emptied: snow left on the ground would count as landed in the next case,
        // and the next overlays have to start without pieces.
        overlays.clear();
        settling->clear();
    }
}

// Checks the two conditions one at a time. Bursts are switched on again before the overlays go, so
// the second refusal can come only from the missing overlays.
TEST_F(Release, NothingFallsWithoutDebrisOrBursts) {
    showOverlays();
    reconfigure([](auto& c) { c.showBursts = false; });
    const PileColumn column{100, 300, 4};
    EXPECT_FALSE(settling->releaseAsDebris({&column, 1}, std::nullopt, 0, 0, 0, 0));
    reconfigure([](auto& c) { c.showBursts = true; });
    overlays.clear();
    EXPECT_FALSE(settling->releaseAsDebris({&column, 1}, std::nullopt, 0, 0, 0, 0)) << "no overlay";
}

// MARK: - Puffs and settling

TEST_F(Release, PuffsShowAboveTheWindowAndSettleAfterTheFallTime) {
    const struct {
        double volume;
        double birthRate;  // 0: no puff at all
        double settled;
    } cases[] = {{1, 0, 0}, {1.5, 25, 0.9}, {600, 20 / 0.12, 360}};
    for (const auto& c : cases) {
        showOverlays();
        // The 10-pt drop is shorter than the minimum fall on purpose. Timed by its real height,
        // the snow would land after sqrt(10 × 2 / 900) + 0.12 ≈ 0.27 s and fail the check at 0.32
        // s.
        const TrackedWindow low = windowAt(1, {100, 0, 100, 10});  // its top 10 pt above the ground
        settling->puff(low.visibleTop.ranges, false, c.volume, low.frame);
        const auto& bursts = overlays.at(1)->drifts().bursts()->sublayers();
        ASSERT_EQ(bursts.size(), c.birthRate > 0 ? 1u : 0u) << c.volume;
        if (c.birthRate > 0) {
            const auto* emitter = dynamic_cast<const EmitterLayer*>(bursts[0].get());
            ASSERT_NE(emitter, nullptr);
            EXPECT_NEAR(emitter->cells().at(0).birthRate, c.birthRate, 1e-9) << c.volume;
        }
        // The 20-pt minimum fall: sqrt(20 × 2 / 900) + 0.12 ≈ 0.33 s.
        loop.advance(0.32);
        EXPECT_EQ(volume(map(SurfaceID::ground(1))), 0) << c.volume;
        loop.advance(0.02);
        EXPECT_NEAR(volume(map(SurfaceID::ground(1))), c.settled, 1e-6) << c.volume;
        settling->clear();
        overlays.clear();
        // Moves the clock well past this case's delays, so that nothing it scheduled is still due
        // while the next case is being timed.
        loop.advance(5);
    }
}

TEST_F(Release, SettleSharesBetweenDockAndGround) {
    const struct {
        const char* name;
        double x0, x1;
        bool piles;
        double dock, ground;
    } cases[] = {
        {"over the dock", 450, 550, true, 60, 0},
        {"half over it", 300, 500, true, 30, 60},
        {"beside it", 100, 200, true, 0, 60},
        {"piles off", 450, 550, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The new controller is built from the old one's rule before the assignment destroys the
        // old one. Screens, dock and configuration have to be in place before showOverlays, which
        // reads the screens and builds the surfaces.
        settling = std::make_unique<SettlingController>(settling->rule());
        settling->screens = {screenAt(1, 0), screenAt(2, 1000)};
        settling->dock = dockOn(1, {400, 0, 200, 40});
        reconfigure([&](auto& config) { config.groundDrift = config.dockPile = c.piles; });
        overlays.clear();
        showOverlays();
        settling->settle(true, 100, c.x0, c.x1, 300);
        EXPECT_EQ(puffs(1), 1u) << c.name << ": the settle puff shows in every case";
        // Asks the controller directly because a surface may be absent here, for instance with
        // piles off. The fixture's map() would report that as a failure, while here a null map
        // counts as no snow.
        const DriftHeightMap* dock = settling->map(SurfaceID::dock(1));
        const DriftHeightMap* ground = settling->map(SurfaceID::ground(1));
        EXPECT_NEAR(dock ? volume(*dock) : 0, c.dock, 1e-6) << c.name;
        EXPECT_NEAR(ground ? volume(*ground) : 0, c.ground, 1e-6) << c.name;
    }
}

// MARK: - Spill

TEST_F(Release, SpillFallsOffTheEndOnceItReachesTheThreshold) {
    const struct {
        double left;
        double leftAfter;
        double falling;
    } cases[] = {{23, 23, 0}, {24, 0, 24}};
    for (const auto& c : cases) {
        showOverlays();
        // The window has to be known to the controller first, since the release looks up its
        // surface with at(), which throws for a missing key.
        settling->updateWindows({window}, 1);
        settling->addSpill(SurfaceID::window(1), {c.left, 5});
        settling->releaseSpill(settling->surfaces().at(SurfaceID::window(1)), 24);
        const DriftHeightMap::Spill& spill = settling->spill().at(SurfaceID::window(1));
        EXPECT_EQ(spill.left, c.leftAfter) << c.left;
        EXPECT_EQ(spill.right, 5) << c.left << ": under the threshold it keeps gathering";
        EXPECT_NEAR(fallingVolume(pieces(1)), c.falling, 1e-6) << c.left;
        // Position and speed are averaged by volume, so the checks hold for the snow as a whole
        // and a single scattered piece cannot fail them. The window's left edge is at 100, and a
        // negative vx points left, away from it.
        double x = 0, vx = 0;
        for (const Debris& p : pieces(1)) {
            x += p.x * p.volume;
            vx += p.vx * p.volume;
            EXPECT_EQ(p.source, SurfaceID::window(1));
        }
        if (c.falling > 0) {
            EXPECT_LT(x / c.falling, 100) << "falls from the strip left of the window";
            EXPECT_LT(vx / c.falling, -20) << "thrown away from the pile";
        }
        overlays.clear();
        settling->updateWindows({}, 2);
    }
}

// MARK: - Window motion

// Dragging sheds into a debt that falls in batches over 50 pt²; once the drag stops, a debt over
// 4 pt² falls and a smaller one is forgotten.
TEST_F(Release, DragDebtFallsInBatches) {
    const struct {
        double height;
        bool fallsWhileDragged;
        bool fallsWhenStill;
    } cases[] = {
        {0.1, false, false},  // 20 pt² sheds 2.6: forgotten
        {0.5, false, true},   // 100 pt² sheds 12.9: falls at the stop
        {10, true, false},    // 2000 pt² sheds 258.9: falls at once
    };
    // The pile keeps 2^-0.2 ≈ 87.1 % and sheds 12.9 %, the loss after 0.1 s if it halves every 0.5
    // s. A 100-pt² pile thus goes down to 87.1.
    const double shed = 1 - std::exp2(-0.2);  // 0.1 s of dragging
    for (const auto& c : cases) {
        showOverlays();
        settling->updateWindows({window}, 1);
        fill(SurfaceID::window(1), c.height);
        const double before = volume(map(SurfaceID::window(1)));
        settling->updateWindows({moving(window, MotionKind::dragging, {400, 0})}, 1.1);
        // The pile shrinks by the shed amount in every case, even where the debt is later
        // forgotten: that snow does not return to the window.
        EXPECT_NEAR(volume(map(SurfaceID::window(1))), before * (1 - shed), 1e-6) << c.height;
        EXPECT_NEAR(fallingVolume(pieces(1)), c.fallsWhileDragged ? before * shed : 0, 1e-6) << c.height;
        // Cleared so that the next check sees only what the stop releases. At height 10 that has
        // to be nothing, because the debt was already paid during the drag.
        pieces(1).clear();
        settling->updateWindows({window}, 1.2);
        EXPECT_NEAR(fallingVolume(pieces(1)), c.fallsWhenStill ? before * shed : 0, 1e-6) << c.height;
        EXPECT_EQ(puffs(1), 0u);
        // The overlays go before the window does, so the rest of its pile has no overlay to fall
        // on when the empty update removes it.
        overlays.clear();
        settling->updateWindows({}, 100);
        settling->clear();
    }
}

// A shaken window throws its whole pile, also where its top is covered.
TEST_F(Release, ShakeThrowsTheWholePile) {
    for (const bool covered : {false, true}) {
        showOverlays();
        settling->updateWindows({window}, 1);
        fill(SurfaceID::window(1), 3);
        TrackedWindow shaken = moving(window, MotionKind::shaking, {0, 200});
        // An empty set means that no part of the top is visible. The same 600 pt² are expected, so
        // the throw must not be limited to the visible stretch.
        if (covered) shaken.visibleTop = IntervalSet();
        settling->updateWindows({shaken}, 1.1);
        EXPECT_EQ(volume(map(SurfaceID::window(1))), 0) << covered;
        EXPECT_NEAR(fallingVolume(pieces(1)), 600, 1e-6) << covered;
        overlays.clear();
        settling->updateWindows({}, 100);
    }
}

// A resize by more than 2 pt in either direction drops the pile; its snow skips the window itself.
TEST_F(Release, ResizeOverTwoPointsDropsThePile) {
    const struct {
        double dw, dh;
        bool drops;
    } cases[] = {{2, 0, false}, {2.5, 0, true}, {0, 2, false}, {0, -2.5, true}};
    // The limit itself still keeps the pile: a change of 2 passes, 2.5 does not, and shrinking
    // counts like growing. At dw 2 the volume stays 600 although the top is now 202 pt wide, so a
    // small resize adds no snow.
    for (const auto& c : cases) {
        showOverlays();
        settling->updateWindows({window}, 1);
        fill(SurfaceID::window(1), 3);
        TrackedWindow resized = window;
        resized.frame.size = {window.frame.width() + c.dw, window.frame.height() + c.dh};
        // The visible top has to follow the new width; otherwise it would still describe the old
        // frame.
        resized.visibleTop = IntervalSet({{resized.frame.minX(), resized.frame.maxX()}});
        settling->updateWindows({resized}, 2);
        EXPECT_EQ(volume(map(SurfaceID::window(1))), c.drops ? 0 : 600) << c.dw << " " << c.dh;
        EXPECT_NEAR(fallingVolume(pieces(1)), c.drops ? 600 : 0, 1e-6) << c.dw << " " << c.dh;
        for (const Debris& p : pieces(1)) EXPECT_EQ(p.source, SurfaceID::window(1));
        overlays.clear();
        settling->updateWindows({}, 100);
    }
}

// A closed window's snow falls at once: as debris, or as a puff that settles below.
TEST_F(Release, ClosedWindowsDropTheirSnow) {
    // The window stands on screen 1, which has a debris renderer in both cases. The one missing on
    // screen 2 is enough to turn the whole drop into a puff.
    for (const bool withDebris : {true, false}) {
        showOverlays(withDebris);
        settling->updateWindows({window}, 1);
        fill(SurfaceID::window(1), 3);
        settling->updateWindows({}, 2);
        EXPECT_EQ(settling->map(SurfaceID::window(1)), nullptr);
        // A closed window must not stay in any of the three places that hold snow for a window
        // that may return.
        EXPECT_TRUE(settling->parked.empty() && settling->recallable.empty() && settling->vanishing.empty());
        EXPECT_NEAR(fallingVolume(pieces(1)), withDebris ? 600 : 0, 1e-6) << withDebris;
        EXPECT_EQ(puffs(1), withDebris ? 0u : 1u) << withDebris;
        if (!withDebris) {
            loop.advance(1.5);  // a heavy puff from 400 pt: sqrt(800 / 900) + 0.3 s
            EXPECT_NEAR(volume(map(SurfaceID::ground(1))), 360, 1e-6) << "60 % settles on the ground";
        }
        overlays.clear();
        settling->clear();
    }
}

// A window that slid away keeps its pile for 30 minutes.
TEST_F(Release, WindowsComeBackToTheirPilesWithinHalfAnHour) {
    // The limit is exclusive: after 1799 s the pile is still there, at exactly 1800 s it is gone.
    for (const double away : {1799.0, 1800.0}) {
        showOverlays();
        settling->updateWindows({window}, 1);
        fill(SurfaceID::window(1), 3);
        settling->updateWindows({moving(window, MotionKind::sliding, {800, 0})}, 1.1);
        settling->updateWindows({}, 1.2);
        EXPECT_TRUE(settling->parked.contains(1));
        EXPECT_TRUE(pieces(1).empty());
        // An update without the window at the moment of return lets the parked pile expire before
        // the window is seen again.
        settling->updateWindows({}, 1.2 + away);
        // Comes back 400 pt further right under the same id, so the pile has to be found by id and
        // not by place.
        TrackedWindow back = windowAt(1, {500, 300, 200, 100});
        settling->updateWindows({back}, 1.2 + away);
        EXPECT_EQ(volume(map(SurfaceID::window(1))), away < 1800 ? 600 : 0) << away;
        overlays.clear();
        settling->updateWindows({}, 5000);
        settling->clear();
    }
}

// A window that still exists falls with a recall tag; a desktop switch within 0.35 s takes the
// snow back out of the air and parks the pile.
TEST_F(Release, DesktopSwitchCallsBackAFreshDrop) {
    // Time runs on across the cases: the drops happen at 30 and 50, the desktop switches at 30.2
    // and 50.4.
    double t = 10;
    for (const double after : {0.2, 0.4}) {
        showOverlays();
        // Saying that the window still exists is what makes the drop recallable; a closed window's
        // snow falls for good.
        settling->windowExists = [](uint32_t) { return true; };
        settling->updateWindows({window}, t += 10);
        fill(SurfaceID::window(1), 3);
        settling->updateWindows({}, t += 10);
        ASSERT_TRUE(settling->recallable.contains(1));
        const uint32_t tag = settling->recallable.at(1).tag;
        EXPECT_NE(tag, 0u);
        ASSERT_FALSE(pieces(1).empty());
        for (const Debris& p : pieces(1)) EXPECT_EQ(p.tag, tag);
        settling->activeSpaceChanged(t + after);
        const bool back = after < 0.35;
        EXPECT_EQ(settling->parked.contains(1), back) << after;
        EXPECT_EQ(pieces(1).empty(), back) << after;
        overlays.clear();
        // An entry left over from the first case could pass for a pile parked in the second, where
        // none is expected.
        settling->parked.clear();
    }
}

// Starts at the largest 32-bit value, whose successor wraps to 0. The tag handed out has to be 1,
// since 0 is skipped.
TEST_F(Release, RecallTagsWrapPastZero) {
    showOverlays();
    settling->windowExists = [](uint32_t) { return true; };
    settling->lastTag = 4294967295u;
    settling->updateWindows({window}, 1);
    fill(SurfaceID::window(1), 3);
    settling->updateWindows({}, 2);
    EXPECT_EQ(settling->lastTag, 1u);
    ASSERT_FALSE(pieces(1).empty());
    EXPECT_EQ(pieces(1).front().tag, 1u);
}

// Without debris a window that still exists waits as vanishing, then puffs 0.37 s later.
TEST_F(Release, VanishingPilesPuffOnceDue) {
    showOverlays(false);
    settling->windowExists = [](uint32_t) { return true; };
    settling->updateWindows({window}, 1);
    fill(SurfaceID::window(1), 3);
    // The loop's clock and the time passed to updateWindows have to agree, because the delayed
    // puff runs on the loop. Dropped at 2, the pile is due at 2.37, between the two checks.
    loop.advanceTo(2);
    settling->updateWindows({}, loop.time());
    ASSERT_TRUE(settling->vanishing.contains(1));
    loop.advanceTo(2.36);
    EXPECT_EQ(puffs(1), 0u);
    loop.advanceTo(2.38);
    EXPECT_TRUE(settling->vanishing.empty());
    EXPECT_EQ(puffs(1), 1u);
}

// Shaking is all or nothing: with the renderer missing on screen 2 alone, the 5000 pt² on screen 1
// stay put as well. Only screen 1's pieces are counted, as screen 2 may have no renderer to ask.
TEST_F(Release, ShakeAllNeedsDebrisOnEveryScreen) {
    for (const bool withDebris : {true, false}) {
        showOverlays(withDebris);
        fill(SurfaceID::ground(1), 5);
        fill(SurfaceID::ground(2), 5);
        settling->shakeAll();
        EXPECT_EQ(volume(map(SurfaceID::ground(1))), withDebris ? 0 : 5000) << withDebris;
        EXPECT_EQ(volume(map(SurfaceID::ground(2))), withDebris ? 0 : 5000) << withDebris;
        EXPECT_NEAR(fallingVolume(pieces(1)), withDebris ? 5000 : 0, 1e-6) << withDebris;
        overlays.clear();
        settling->clear();
    }
}

}  // namespace
