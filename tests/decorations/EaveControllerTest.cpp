/*
 * Exercises the icicle rows that hang from window tops, with a fake window server, scripted pile
 * heights and a virtual clock instead of a real desktop. The usual path is update() with a window
 * list, then tick() to create and grow rows, then checks of growth, layers and paths through test
 * access. Many tests overwrite a row's spots and redraw, so that drawing is checked apart from
 * growth. Falls are checked as separate named layers that share the screen's interactive layer
 * with the rows. The layout and shape functions are static and are tested without a controller
 * where possible.
 */
#include "decorations/EaveController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "platform/Defaults.h"
#include "platform/render/Compositor.h"
#include "platform/render/ShapeLayer.h"
#include "stage/OverlayWindow.h"
#include "snow/SettlingFixture.h"
#include "state/EaveHangers.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using test::screenAt;
using test::windowAt;

// A Move element starts a new contour, so icicles joined into one outline count once and separate
// ones count one by one.
size_t subpaths(const Path& path) {
    return size_t(std::count_if(path.elements().begin(), path.elements().end(),
                                [](const Path::Element& e) { return e.kind == Path::Kind::Move; }));
}

// The arguments come in the order tests vary them, while EaveSpot itself is laid out as dx,
// length, width, rate, growth. The braces must keep that member order, since all five are doubles
// and a swap would still compile.
EaveSpot spotAt(double dx, double growth, double length = 10, double width = 4, double rate = 1) {
    return {dx, length, width, rate, growth};
}

// Two 1000-pt screens side by side with their overlays, a window server that says which windows
// still exist, and scripted pile heights (`depth` everywhere). The
// test hangers put icicles every 20 pt, all 10 pt long and 4 pt wide, grown fully in one 8-s tick.
class EaveFixture : public testing::Test {
protected:
    // Both ends of a range are equal, which takes the chance out of spacing, length and width. The
    // rate still differs between spots: growth per second is rate / growTime, so an 8-s tick adds
    // 2 × rate and fills a spot whose rate is at least 0.5.
    EaveFixture() {
        spec.spacing = {20, 20};
        spec.length = {10, 10};
        spec.width = {4, 4};
        spec.growTime = 4;
        spec.meltTime = 4;
        for (const ScreenInfo& s : {screenAt(1, 0), screenAt(2, 1000)})
            overlays[s.id] = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
        // The callbacks capture this and read the fixture's members when called, so a test can
        // change depth or own later and the existing controller sees it.
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.windowPileFn = [this](uint32_t, double) { return depth; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        controller = make();
    }
    // The configuration holds a pointer to spec, not a copy. Tests rely on this when they edit
    // spec after the controller is made, for instance to slow growth.
    std::unique_ptr<EaveController> make() {
        auto c = std::make_unique<EaveController>(services, &server, &defaults);
        c->configure({.hangers = &spec, .enabled = true});
        return c;
    }
    // A window of the server, listed with that frame.
    TrackedWindow open(Rect frame, int z = 0) { return windowAt(server.add(frame), frame, z); }
    // A window whose row has grown fully and been drawn.
    TrackedWindow grownWindow(Rect frame = {100, 300, 200, 200}) {
        TrackedWindow w = open(frame);
        // Listing a window does not create its row; that happens in a tick, so update() has to
        // come first.
        controller->update({w});
        controller->tick(8);
        controller->tick(8);
        EXPECT_TRUE(controller->eaves().contains(w.id));
        return w;
    }
    // Gives direct access to the live row, so writes change the controller's own state. Using at()
    // makes a missing row fail the test instead of adding an empty one.
    EaveController::Eave& eave(uint32_t window) { return EaveControllerTestAccess::eaves(*controller).at(window); }
    // Replaces the window's row and redraws.
    void script(const TrackedWindow& w, std::vector<EaveSpot> spots) {
        // No time passes here: the scripted growth values reach the picture exactly as given,
        // without a tick growing or melting them first.
        eave(w.id).spots = std::move(spots);
        controller->redraw();
    }
    const std::shared_ptr<Layer>& interactive(uint32_t screen) { return overlays.at(screen)->interactive(); }
    // The falling copies in a screen's interactive layer.
    size_t falling(uint32_t screen = 1) {
        // Row layers and falling copies are sublayers of the same parent, so only the name tells
        // them apart.
        const auto& subs = interactive(screen)->sublayers();
        return size_t(std::count_if(subs.begin(), subs.end(), [](const auto& l) { return l->name() == "falling icicles"; }));
    }
    std::vector<double> growths(uint32_t window) {
        std::vector<double> g;
        for (const EaveSpot& s : eave(window).spots) g.push_back(s.growth);
        return g;
    }

    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    test::FakeWindowServer server;
    MemoryDefaults defaults;
    WinterSeason winter;
    // Copied from winter, so winter must stay declared above it: members are initialised in
    // declaration order.
    EaveHangers spec = *winter.eaveHangers();
    OverlayMap overlays;
    std::vector<TrackedWindow> own;
    // Height reported for every window at every position. The default is deep enough for rows to
    // grow.
    double depth = 10;
    test::FakeSceneServices services;
    // Declared last so that it is destroyed first, while the server, defaults, services and
    // overlays it was given still exist.
    std::unique_ptr<EaveController> controller;
};

// MARK: - Rows

struct LayoutCase {
    const char* name;
    double width;  // negative: the first spot's position plus keepClear, plus this
    size_t spots;
};

TEST_F(EaveFixture, NarrowWindowsAndAFirstSpotPastTheEndGetNoRow) {
    const EaveHangers winterSpec = *winter.eaveHangers();
    // The first position does not depend on the width, so it can be read from a wide layout and
    // used to build the boundary widths below. A spot fits when dx + keepClear is at most the
    // width, end included.
    const double first = EaveController::layoutSpots(7, winterSpec, 1000).at(0).dx;
    ASSERT_GT(first, winterSpec.keepClear);
    const LayoutCase cases[] = {
        {"narrower than twice keepClear", 2 * winterSpec.keepClear - 0.01, 0},
        {"first spot just past the end", first + winterSpec.keepClear - 0.01, 0},
        {"first spot exactly at the end", first + winterSpec.keepClear, 1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EaveController::layoutSpots(7, winterSpec, c.width).size(), c.spots);
    }
    // On a deep pile such windows never keep an eave.
    spec = winterSpec;
    // Only the two cases with no spots are run through the controller. The pile is deep and the
    // tick long, so a lack of room is what keeps the row away.
    for (const LayoutCase& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.name);
        const TrackedWindow w = windowAt(7, {100, 300, c.width, 100});
        controller->update({w});
        controller->tick(8);
        EXPECT_TRUE(controller->eaves().empty());
    }
}

TEST_F(EaveFixture, ARowDependsOnlyOnTheWindowNumberTheHangersAndTheWidth) {
    const EaveHangers s = *winter.eaveHangers();
    EXPECT_EQ(EaveController::layoutSpots(0x400001, s, 300), EaveController::layoutSpots(0x400001, s, 300));
    EXPECT_NE(EaveController::layoutSpots(0x400001, s, 300), EaveController::layoutSpots(0x400002, s, 300));
    // A golden row: the draws and their order are fixed, so a window keeps its icicles for good.
    const std::vector<EaveSpot> row = EaveController::layoutSpots(0x400001, s, 120);
    // Columns are dx, length, width, rate and growth. An added, removed or reordered random draw
    // would shift the values after it and change the icicles of existing windows.
    const std::vector<EaveSpot> golden = {
        {19.64114115204886, 11.593732940935208, 6.1608437953021271, 0.77641333884118724, 0},
        {35.885365369625205, 15.688341637293115, 3.861983732280466, 1.1085679007230458, 0},
        {60.102929622599326, 11.640547712336158, 4.8857816266947811, 1.1468972177642971, 0},
        {87.904158894257023, 21.965684172675637, 5.2663045486329132, 0.78891683160349291, 0},
        {101.30330619528098, 5.0854913558532653, 3.4622991127478659, 0.9430744582483801, 0},
    };
    ASSERT_EQ(row.size(), golden.size());
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(row[i].dx, golden[i].dx, 1e-9);
        EXPECT_NEAR(row[i].length, golden[i].length, 1e-9);
        EXPECT_NEAR(row[i].width, golden[i].width, 1e-9);
        EXPECT_NEAR(row[i].rate, golden[i].rate, 1e-9);
        EXPECT_EQ(row[i].growth, 0);
    }
}

TEST_F(EaveFixture, AResizeKeepsTheGrowthOfSpotsThatMovedLessThanTwelvePoints) {
    spec.spacing = {40, 40};  // neighbours far enough apart that only a spot's own old place counts
    const TrackedWindow w = windowAt(9, {0, 0, 300, 100});
    // The limit is exclusive in both directions. With a shift of 11.9, a spot's own old place is
    // 11.9 away and the nearest neighbour's is 28.1, so a kept value can only come from the spot
    // itself.
    for (const auto& [shift, kept] : {std::pair{11.9, true}, {-11.9, true}, {12.0, false}, {-12.0, false}}) {
        SCOPED_TRACE(shift);
        std::vector<EaveSpot> old = EaveController::layoutSpots(9, spec, 300);
        for (size_t i = 0; i < old.size(); ++i) {
            old[i].dx += shift;
            // Each spot gets a different growth (0.1, 0.2, 0.3 and so on), so taking over a
            // neighbour's value would show as a mismatch.
            old[i].growth = 0.1 + 0.1 * double(i);
        }
        const std::vector<EaveSpot> now = EaveController::relayoutSpots(old, w, spec);
        ASSERT_EQ(now.size(), old.size());
        for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].growth, kept ? old[i].growth : 0) << i;
    }
}

TEST_F(EaveFixture, APileOfExactlyMinPileFeedsGrowth) {
    const TrackedWindow w = grownWindow();
    for (const auto& [h, grows] : {std::pair{spec.minPile - 0.001, false}, {spec.minPile, true}, {spec.minPile + 5, true}}) {
        SCOPED_TRACE(h);
        // Starting half grown leaves room to move both ways; a full row could not show growth
        // because it stops at 1.
        for (EaveSpot& s : eave(w.id).spots) s.growth = 0.5;
        depth = h;
        controller->tick(1);
        for (double g : growths(w.id)) EXPECT_EQ(g > 0.5, grows);
    }
}

TEST_F(EaveFixture, ANonPositiveStepDoesNothingNotEvenARedraw) {
    const TrackedWindow w = grownWindow();
    // This window is listed but has no row yet, so a step that did any work would give it one.
    const TrackedWindow fresh = open({500, 300, 200, 200}, 1);
    controller->update({w, fresh});
    ASSERT_FALSE(eave(w.id).layer->isHidden());
    own = {windowAt(999, {0, 0, 1000, 800})};  // would hide every icicle at the next redraw
    depth = 0;
    // NaN fails every ordered comparison, so a guard written as dt <= 0 would let it through; the
    // step has to be rejected unless dt > 0 holds.
    for (double dt : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(dt);
        controller->tick(dt);
        EXPECT_FALSE(eave(w.id).layer->isHidden());
        EXPECT_EQ(growths(w.id), std::vector<double>(eave(w.id).spots.size(), 1.0));
        EXPECT_FALSE(controller->eaves().contains(fresh.id));
    }
    // The counter-check: one real step does hide the row, which proves that the set-up above would
    // have revealed an earlier redraw.
    controller->tick(1);
    EXPECT_TRUE(eave(w.id).layer->isHidden());
}

TEST_F(EaveFixture, TheFortyFoldSwitchSpeedsGrowthAndMelt) {
    for (const auto& [on, factor] : {std::pair{false, 1.0}, {true, 40.0}}) {
        SCOPED_TRACE(on);
        // The switch is set before the controller is made, and each pass gets a new controller, so
        // no row or speed carries over.
        defaults.setBool("debug.icicles", on);
        controller = make();
        EXPECT_EQ(controller->speed(), factor);
        // Slow enough that growth stays far from its cap of 1: even at forty-fold speed two
        // seconds give rate × 0.08, and the exact product can be compared.
        spec.growTime = spec.meltTime = 1000;
        const TrackedWindow w = open({100, 300, 200, 200});
        controller->update({w});
        controller->tick(2);
        for (const EaveSpot& s : eave(w.id).spots) EXPECT_NEAR(s.growth, s.rate * 2 * factor / 1000, 1e-12);
    }
}

// MARK: - Knocks

TEST_F(EaveFixture, DroppingAnUngrownRowDoesNothing) {
    const TrackedWindow w = grownWindow();
    const Path before = eave(w.id).layer->path();
    // Growth is cleared without a redraw, so the layer still shows the old icicles. drop() has to
    // decide by growth, not by what is on screen, and must leave the picture as it was.
    for (EaveSpot& s : eave(w.id).spots) s.growth = 0;
    controller->drop(w.id);
    EXPECT_FALSE(eave(w.id).layer->isHidden());
    EXPECT_EQ(eave(w.id).layer->path(), before);
    EXPECT_EQ(falling(), 0u);
    controller->drop(12345);  // no eave at all
}

// Switching icicles off, or a season without hangers, takes every row away at once and without a
// fall; the same configuration again or calm alone leaves them.
TEST_F(EaveFixture, ConfiguringIciclesAwayRemovesThemWithoutAFall) {
    // Either condition alone is enough to remove the rows, so each entry turns off just one of
    // them.
    const EaveController::Config offs[] = {{.hangers = &spec, .enabled = false}, {.hangers = nullptr, .enabled = true}};
    for (const EaveController::Config& off : offs) {
        controller->configure({.hangers = &spec, .enabled = true});
        const TrackedWindow w = grownWindow();
        // Held separately because the row is gone after the switch-off, and eave() could no longer
        // reach its layer.
        const auto layer = eave(w.id).layer;
        controller->configure({.hangers = &spec, .enabled = true});
        controller->configure({.hangers = &spec, .calm = true, .enabled = true});
        ASSERT_TRUE(controller->eaves().contains(w.id));
        EXPECT_NE(layer->superlayer(), nullptr);
        controller->configure(off);
        EXPECT_TRUE(controller->eaves().empty());
        EXPECT_EQ(layer->superlayer(), nullptr);
        EXPECT_EQ(falling(), 0u);
    }
}

TEST_F(EaveFixture, KnockedIciclesFallUnlessCalm) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm);
        // Removes the row left by the previous pass, so the counts below concern one window only.
        controller->clear();
        controller->configure({.hangers = &spec, .calm = calm, .enabled = true});
        const TrackedWindow w = grownWindow();
        // Taken before the knock, which empties the row's own path; the falling copy must carry
        // this same outline.
        const Path body = eave(w.id).layer->path();
        controller->knockAll();
        EXPECT_TRUE(eave(w.id).layer->isHidden());
        EXPECT_TRUE(eave(w.id).layer->path().isEmpty());
        EXPECT_TRUE(eave(w.id).drawn.empty());
        EXPECT_EQ(growths(w.id), std::vector<double>(eave(w.id).spots.size(), 0.0));
        ASSERT_EQ(falling(), calm ? 0u : 1u);
        if (!calm) {
            const auto& copy = *std::find_if(interactive(1)->sublayers().begin(), interactive(1)->sublayers().end(),
                                             [](const auto& l) { return l->name() == "falling icicles"; });
            EXPECT_EQ(static_cast<const ShapeLayer&>(*copy).path(), body);
            ASSERT_NE(copy->animation("fall"), nullptr);
            const double y0 = copy->position().y;
            // y points up, so falling subtracts: 700 × 0.45² is 141.75 pt after 0.45 s. The copy
            // is still fully opaque at that half-way point and fades to nothing by 0.9 s.
            EXPECT_NEAR(std::get<double>(copy->presentedValue("position.y", loop.time() + 0.45)), y0 - 700 * 0.45 * 0.45, 1e-6);
            EXPECT_NEAR(std::get<double>(copy->presentedValue("opacity", loop.time() + 0.45)), 1, 1e-9);
            EXPECT_NEAR(std::get<double>(copy->presentedValue("opacity", loop.time() + 0.9)), 0, 1e-9);
        }
        // Moving the virtual clock to the end of the fall lets the copy be removed; without that,
        // faded layers would pile up in the interactive layer.
        loop.advance(0.9);
        EXPECT_EQ(falling(), 0u);
    }
}

TEST_F(EaveFixture, ShakingDropsTheRowWhichRegrowsOnlyUnderADeepPile) {
    TrackedWindow w = grownWindow();
    w.motion = MotionKind::shaking;
    // The row drops during the update itself, without waiting for a tick. Its entry stays with all
    // growth at zero.
    controller->update({w});
    EXPECT_EQ(growths(w.id), std::vector<double>(eave(w.id).spots.size(), 0.0));
    EXPECT_EQ(falling(), 1u);
    w.motion = MotionKind::still;
    controller->update({w});
    depth = spec.minPile - 1;
    // A shallow pile gives the empty row nothing to grow from, so this tick discards it. The
    // window remains listed, which is why the later tick under a deep pile can build a new row.
    controller->tick(8);
    EXPECT_FALSE(controller->eaves().contains(w.id)) << "an ungrown, undrawn row goes";
    depth = spec.minPile;
    controller->tick(8);
    ASSERT_TRUE(controller->eaves().contains(w.id));
    for (double g : growths(w.id)) EXPECT_GT(g, 0);
}

TEST_F(EaveFixture, AWindowOnAnotherDesktopKeepsItsRowFrozenAndGoesWithoutAFallWhenClosed) {
    const TrackedWindow w = grownWindow();
    for (EaveSpot& s : eave(w.id).spots) s.growth = 0.5;
    controller->redraw();
    server.setOnScreen(w.id, false);  // another desktop: still exists
    // The list no longer holds the window but the server still knows it, and that difference marks
    // the row as away instead of closed.
    controller->update({});
    ASSERT_TRUE(controller->eaves().contains(w.id));
    EXPECT_TRUE(eave(w.id).away);
    EXPECT_TRUE(eave(w.id).layer->isHidden());
    controller->tick(8);
    EXPECT_EQ(growths(w.id), std::vector<double>(eave(w.id).spots.size(), 0.5)) << "frozen while away";
    controller->update({w});
    EXPECT_FALSE(eave(w.id).away);
    EXPECT_FALSE(eave(w.id).layer->isHidden());

    // The order matters: the row is already away and hidden when the window closes, so the next
    // tick removes it silently. Closing a window that is still listed lets the icicles fall
    // instead.
    controller->update({});
    server.close(w.id);
    controller->tick(8);
    EXPECT_FALSE(controller->eaves().contains(w.id));
    EXPECT_EQ(interactive(1)->sublayers().size(), 0u) << "no row and no fall";
}

TEST_F(EaveFixture, AWindowClosedWhileListedLetsItsIciclesFall) {
    const TrackedWindow w = grownWindow();
    server.close(w.id);
    // The server has already lost the window when it drops off the list, so it counts as closed,
    // not as moved to another desktop. The row's layer goes and only the falling copy remains.
    controller->update({});
    EXPECT_FALSE(controller->eaves().contains(w.id));
    EXPECT_EQ(falling(), 1u);
    EXPECT_EQ(interactive(1)->sublayers().size(), 1u);
}

// MARK: - Drawing

TEST_F(EaveFixture, AnIcicleShowsFromOnePointTwoPointsLong) {
    const TrackedWindow w = grownWindow();
    // 4.8 × 0.25 is exactly 1.2 in doubles.
    for (const auto& [growth, shown] : {std::pair{0.25, true}, {0.2499, false}}) {
        SCOPED_TRACE(growth);
        script(w, {spotAt(50, growth, 4.8)});
        EXPECT_EQ(!eave(w.id).layer->isHidden(), shown);
        EXPECT_EQ(eave(w.id).drawn.empty(), !shown);
    }
}

struct VisibleCase {
    const char* name;
    std::vector<ClosedRange<double>> visibleTop;  // window x 100 ... 300; the icicle spans 148 ... 152
    std::optional<Rect> inFront;                  // a window in front
    std::optional<Rect> ownWindow;
    bool shown;
};

TEST_F(EaveFixture, AnIcicleShowsOnlyWithBothEndsOnTheVisibleTopAndNothingInFront) {
    // The window top is at y 500 and the icicle reaches down to 490. The window over its tip
    // covers y 400 to 495 from x 151, overlapping the lowest 5 pt; the one beside it starts at
    // 153, past the right end at 152.
    const VisibleCase cases[] = {
        {"whole top visible", {{100, 300}}, {}, {}, true},
        {"ends exactly on the range ends", {{148, 152}}, {}, {}, true},
        {"ends in two ranges", {{100, 149}, {151, 300}}, {}, {}, true},
        {"left end under a window", {{148.5, 300}}, {}, {}, false},
        {"right end off the screen", {{100, 151.5}}, {}, {}, false},
        {"a window in front over its tip", {{100, 300}}, Rect{151, 400, 50, 95}, {}, false},
        {"a window in front beside it", {{100, 300}}, Rect{153, 400, 50, 95}, {}, true},
        {"one of ours over it", {{100, 300}}, {}, Rect{140, 480, 20, 20}, false},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clear();
        own.clear();
        TrackedWindow w = grownWindow();
        // A higher zIndex lies further back. The covering window gets 0 and is put at the front of
        // the list, so order and index agree.
        w.zIndex = 1;
        w.visibleTop = IntervalSet(c.visibleTop);
        std::vector<TrackedWindow> list{w};
        if (c.inFront) list.insert(list.begin(), windowAt(777, *c.inFront, 0));
        if (c.ownWindow) own = {windowAt(888, *c.ownWindow)};
        controller->update(list);
        script(w, {spotAt(50, 1)});
        EXPECT_EQ(!eave(w.id).layer->isHidden(), c.shown);
    }
}

struct JoinCase {
    const char* name;
    double joinGap;
    std::vector<ClosedRange<double>> visibleTop;  // window x 100 ... 300; centres at 130 and 150
    std::optional<Rect> inFront;
    bool joined;
};

TEST_F(EaveFixture, NeighboursJoinOnlyCloseOnOneStretchAndWithAClearStrip) {
    // The icicles span 128 to 132 and 148 to 152, so the obstacles at 139 to 141 hide neither and
    // affect only the join. Tops at 497.5 and 497 pin the lower edge of the strip that must be
    // clear: 3 pt below the window top at 500.
    const JoinCase cases[] = {
        {"close, open, clear", 26, {{100, 300}}, {}, true},
        {"exactly joinGap apart", 20, {{100, 300}}, {}, true},
        {"farther than joinGap", 19.9, {{100, 300}}, {}, false},
        {"a gap in the visible top", 26, {{100, 139}, {141, 300}}, {}, false},
        {"a window in front reaching into the strip", 26, {{100, 300}}, Rect{139, 400, 2, 97.5}, false},
        {"a window in front ending under the strip", 26, {{100, 300}}, Rect{139, 400, 2, 97}, true},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clear();
        spec.joinGap = c.joinGap;
        TrackedWindow w = grownWindow();
        w.zIndex = 1;
        w.visibleTop = IntervalSet(c.visibleTop);
        std::vector<TrackedWindow> list{w};
        if (c.inFront) list.insert(list.begin(), windowAt(777, *c.inFront, 0));
        controller->update(list);
        script(w, {spotAt(30, 1), spotAt(50, 1)});
        const Path& fill = eave(w.id).layer->path();
        EXPECT_EQ(subpaths(fill), c.joined ? 1u : 2u);
        // In the drawn record ~0, which is -1, marks a join; it cannot be confused with a spot
        // index or a length.
        EXPECT_EQ(std::count(eave(w.id).drawn.begin(), eave(w.id).drawn.end(), ~0), c.joined ? 1 : 0);
        // Path coordinates start at the window's top left with y up, so this point is midway
        // between the centres and half a point below the edge.
        EXPECT_EQ(fill.contains({40, -0.5}), c.joined) << "the web fills the gap under the edge";
    }
}

TEST_F(EaveFixture, AHiddenIcicleBetweenTwoKeepsThemApart) {
    // Wide enough that the outer two, 40 pt apart, would join by distance alone; the undrawn spot
    // between them is what prevents it.
    spec.joinGap = 100;
    const TrackedWindow w = grownWindow();
    script(w, {spotAt(30, 1), spotAt(50, 0), spotAt(70, 1)});
    EXPECT_EQ(subpaths(eave(w.id).layer->path()), 2u);
    // Pairs of spot index and twice the drawn length, rounded: 10 pt gives 20. Index 1 is skipped
    // and no ~0 appears.
    EXPECT_EQ(eave(w.id).drawn, (std::vector<int>{0, 20, 2, 20}));
}

TEST_F(EaveFixture, ThreeJoinedIciclesAreOneOutlineWithTwoWebs) {
    const TrackedWindow w = grownWindow();
    script(w, {spotAt(30, 1), spotAt(50, 1), spotAt(70, 1)});
    const Path& fill = eave(w.id).layer->path();
    EXPECT_EQ(subpaths(fill), 1u);
    EXPECT_TRUE(fill.contains({40, -0.5}));
    EXPECT_TRUE(fill.contains({60, -0.5}));
    EXPECT_FALSE(fill.contains({40, -4})) << "a web is shallow";
    // Only the fill merges; the shading keeps one contour per icicle.
    EXPECT_EQ(subpaths(eave(w.id).shade->path()), 3u);
}

TEST(IcicleShape, GlintAndRipplesNeedLength) {
    struct Case { double L; bool glint; double amplitude; };
    // Both limits are exclusive: the glint needs more than 4 pt and the ripples more than 8, so
    // exactly 8 still has smooth sides.
    for (const Case& c : {Case{4, false, 0}, Case{4.01, true, 0}, Case{8, true, 0}, Case{8.01, true, 0.12}}) {
        SCOPED_TRACE(c.L);
        const EaveSpot spot = spotAt(20, 1, c.L);
        EXPECT_EQ(EaveController::shape(spot).A, c.amplitude);
        EXPECT_EQ(EaveController::paths({spot}, {}).glint.isEmpty(), !c.glint);
    }
}

TEST(IcicleShape, FastGrowersLeanRightAndRateOneHangsStraight) {
    // The lean is a share of w0 and fits 0.8 × (rate − 1): a rate of 1.4 gives 0.32 to the right,
    // 0.6 the same to the left.
    for (const auto& [rate, lean] : {std::pair{1.0, 0.0}, {1.4, 0.32}, {0.6, -0.32}}) {
        SCOPED_TRACE(rate);
        const IcicleShape s = EaveController::shape(spotAt(20, 1, 16, 6, rate));
        const auto left = EaveController::leftEdge(s), right = EaveController::rightEdge(s);
        ASSERT_EQ(left.size(), size_t(s.n) + 1);
        EXPECT_NEAR(left.back().x, 20 + lean * s.w0, 1e-9);
        // Compared exactly, since the two edges must end in the same point for the outline to
        // close in a tip.
        EXPECT_EQ(left.back(), right.back()) << "a sharp tip";
        EXPECT_EQ(left.back().y, -16);
        EXPECT_EQ(left.front().y, 0);
    }
}

TEST_F(EaveFixture, ARowHangsOnTheScreenHoldingTheMiddleOfItsTop) {
    const TrackedWindow w = grownWindow({900, 300, 400, 200});  // middle at x 1100
    EXPECT_EQ(eave(w.id).layer->superlayer(), interactive(2).get());
    EXPECT_EQ(eave(w.id).screen, 2u);
    // Layer positions are relative to the screen: 900 − 1000 gives -100, and the top is 300 + 200.
    // A row may therefore start left of the screen it hangs on.
    EXPECT_EQ(eave(w.id).layer->position(), (Point{-100, 500}));
    TrackedWindow moved = windowAt(w.id, {700, 300, 400, 200});  // middle at x 900
    // The row moves to the other screen's layer; a copy left behind would keep screen 2 from being
    // empty.
    controller->update({moved});
    EXPECT_EQ(eave(w.id).layer->superlayer(), interactive(1).get());
    EXPECT_EQ(eave(w.id).layer->position(), (Point{700, 500}));
    EXPECT_TRUE(interactive(2)->sublayers().empty());
    // The middle is at x 2700, past the second screen's end at 2000.
    moved = windowAt(w.id, {2500, 300, 400, 200});  // on no screen: hidden, kept
    controller->update({moved});
    EXPECT_TRUE(eave(w.id).layer->isHidden());
}

TEST_F(EaveFixture, AnUnchangedPictureLeavesThePathsAlone) {
    const TrackedWindow w = grownWindow();
    script(w, {spotAt(50, 0.5)});  // 5 pt: twice its length rounds to 10
    // The version shows whether the paths were set again. Lengths are compared in half-point
    // steps, so slow growth does not rebuild the picture at every tick.
    const uint64_t version = eave(w.id).layer->contentVersion();
    script(w, {spotAt(50, 0.52)});  // still 10
    EXPECT_EQ(eave(w.id).layer->contentVersion(), version);
    script(w, {spotAt(50, 0.53)});  // 10.6 rounds to 11
    EXPECT_NE(eave(w.id).layer->contentVersion(), version);
}

TEST_F(EaveFixture, ADrawnEaveShowsIceUnderTheWindowTopAndFallsAway) {
    const TrackedWindow w = grownWindow({100, 300, 200, 200});  // top at y 500
    script(w, {spotAt(50, 1, 20, 6), spotAt(150, 1, 20, 6)});
    constexpr double scale = 2;
    Compositor compositor;
    auto colourAt = [&](double time, double x, double y) {
        // Sampling is in pixels, so points are multiplied by the scale: (150, 495) reads pixel
        // (300, 990) counted from the bottom.
        return compositor.render(*interactive(1), time, {1000, 776}, scale).colorAtYUp(int(x * scale), int(y * scale));
    };
    const double t = loop.time();
    const Color ice = colourAt(t, 150, 495);
    EXPECT_GT(ice.a, 0.8);
    EXPECT_GT(ice.b, 0.7);
    EXPECT_GT(ice.b, ice.r) << "bluish ice";
    EXPECT_EQ(colourAt(t, 150, 470).a, 0) << "below the tip";
    EXPECT_EQ(colourAt(t, 200, 495).a, 0) << "between two far icicles";
    controller->drop(w.id);
    // After 0.3 s the copy is 63 pt lower, spanning about y 417 to 437, so the old place is empty
    // and the ice shows at 432.
    EXPECT_EQ(colourAt(t + 0.3, 150, 495).a, 0);
    EXPECT_GT(colourAt(t + 0.3, 150, 495 - 700 * 0.09).a, 0.5) << "the copy has fallen 63 pt";

    // A winter row at various growths over a night sky, for a look.
    std::vector<EaveSpot> row = EaveController::layoutSpots(w.id, *winter.eaveHangers(), 200);
    // The factor 7 modulo 5 mixes the order: the first five growths are 0.35, 0.675, 1, 0.5125 and
    // 0.8375, then they repeat.
    for (size_t i = 0; i < row.size(); ++i) row[i].growth = 0.35 + 0.65 * double((i * 7) % 5) / 4;
    script(w, row);
    // Set only after the alpha checks above, because an opaque background would make the empty
    // places read as covered.
    interactive(1)->setBackgroundColor(Color::rgba(0.1, 0.14, 0.2, 1));
    std::filesystem::create_directories("test-artifacts");
    EXPECT_TRUE(compositor.render(*interactive(1), t + 1, {400, 520}, 4).writePNG("test-artifacts/icicles.png"));
}

}  // namespace
}  // namespace tevra
