// Figures and blobs in line with the windows: riding, hiding, waiting and being knocked off.

#include <gtest/gtest.h>

#include <set>

#include "companions/FigureFixture.h"
#include "platform/render/Layer.h"

using namespace tevra;
using tevra::test::FigureAccess;
using tevra::test::FigureFixture;
using tevra::test::openWindow;

namespace {

class Layout : public FigureFixture {
protected:
    Layout() {
        figures.windowExists = [this](uint32_t n) { return existing.count(n) > 0; };
        figures.burst = [](Point, double, Point) {};
        addScreen(1, {0, 0, 1000, 800});
        enable();
    }
    // A snowman of three balls standing on window 7 (x 100...500, top 500) 150 pt from its left.
    std::shared_ptr<FigureNode> snowmanOnWindow(Rect frame = {100, 300, 400, 200}) {
        show({openWindow(7, frame)});
        Figure& f = place(1, frame.minX() + 150, {20, 14, 10}, Rest::onWindow(7, 150), frame.maxY());
        figures.pop(spec, f.radii, PileFigureController::Motion::immediate, *f.node);
        figures.layoutFigures();
        return f.node;
    }
    size_t shedding() const {
        size_t n = 0;
        for (const auto& layer : overlays.at(1)->interactive()->sublayers())
            if (layer->animation("shed")) ++n;
        return n;
    }
    std::set<uint32_t> existing;
};

// A window moved carries its figures with it at once; a narrower window holds them at its right
// edge and keeps their place for when it widens again.
TEST_F(Layout, FiguresRideTheirWindow) {
    const auto node = snowmanOnWindow();
    show({openWindow(7, {200, 300, 400, 200})});
    const Figure* f = find(1, node);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->x, 350);
    EXPECT_EQ(f->y, 500);
    EXPECT_EQ(node->root->position(), (Point{350, 500}));
    EXPECT_FALSE(node->root->hasAnimations());

    show({openWindow(7, {200, 300, 100, 200})});
    EXPECT_EQ(find(1, node)->x, 300);
    EXPECT_EQ(find(1, node)->rest, Rest::onWindow(7, 150));
    show({openWindow(7, {200, 350, 400, 200})});
    EXPECT_EQ(find(1, node)->x, 350);
    EXPECT_EQ(find(1, node)->y, 550);
}

struct CoverCase {
    std::string name;
    std::vector<TrackedWindow> others;  // beside window 7 (z 1)
    std::vector<TrackedWindow> own;
    std::optional<IntervalSet> top;  // window 7's visible top, when not all of it
    bool hidden;
};

class Covering : public Layout, public testing::WithParamInterface<CoverCase> {};

// A figure on a window (x 250, one ball of 20: box x 218...282, y 500...558) hides when a window
// in front reaches into its box shrunk by 3 pt, or where its window's top is out of sight.
TEST_P(Covering, HidesBehindWindowsInFront) {
    const CoverCase& c = GetParam();
    TrackedWindow w = openWindow(7, {100, 300, 400, 200}, 1);
    if (c.top) w.visibleTop = *c.top;
    std::vector<TrackedWindow> list{w};
    list.insert(list.end(), c.others.begin(), c.others.end());
    Figure& f = place(1, 250, {20}, Rest::onWindow(7, 150), 500);
    show(list, c.own);
    EXPECT_EQ(f.node->root->isHidden(), c.hidden);
}

TrackedWindow widget(uint32_t id, Rect frame, int z) {
    TrackedWindow w = openWindow(id, frame, z);
    w.isWidget = true;
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Covering,
    testing::Values(CoverCase{"a window in front over the shrunk box", {openWindow(8, {278, 400, 300, 200}, 0)}, {},
                              std::nullopt, true},
                    CoverCase{"a window in front only over the margin", {openWindow(8, {280, 400, 300, 200}, 0)}, {},
                              std::nullopt, false},
                    CoverCase{"a window behind", {openWindow(8, {270, 400, 300, 200}, 2)}, {}, std::nullopt, false},
                    CoverCase{"a widget in front", {widget(8, {270, 400, 300, 200}, 0)}, {}, std::nullopt, false},
                    CoverCase{"our own window", {}, {openWindow(9, {270, 400, 300, 200}, 5)}, std::nullopt, true},
                    CoverCase{"its spot of the top out of sight", {}, {},
                              IntervalSet{{{100, 240}, {260, 500}}}, true},
                    CoverCase{"the top in sight around it", {}, {}, IntervalSet{{{240, 260}}}, false}),
    test::caseName);

// A figure on the ground hides behind any application window over it, but not behind a widget.
TEST_F(Layout, GroundFiguresHideBehindApplicationWindows) {
    Figure& f = place(1, 500, {20});
    show({widget(8, {400, 0, 300, 30}, 0)});
    EXPECT_FALSE(f.node->root->isHidden());
    show({openWindow(9, {400, 0, 300, 30}, 0)});
    EXPECT_TRUE(f.node->root->isHidden());
}

// A window off the list that still exists (minimised, on another desktop) hides its figures; when
// it is gone they are knocked off without sideways speed.
TEST_F(Layout, AWindowAwayHidesItsFiguresAndAClosedOneKnocksThemOff) {
    const auto node = snowmanOnWindow();
    existing.insert(7);
    show({});
    ASSERT_TRUE(find(1, node));
    EXPECT_TRUE(node->root->isHidden());
    show({openWindow(7, {100, 300, 400, 200})});
    EXPECT_FALSE(node->root->isHidden());

    existing.clear();
    show({});
    EXPECT_FALSE(find(1, node));
    ASSERT_EQ(on(1).size(), 3u);
    const double expected[3][2] = {{0, 120}, {-80, 160}, {110, 200}};
    for (size_t j = 0; j < 3; ++j) {
        const Point v = launchVelocity(flightPath(*on(1)[j].node));
        EXPECT_NEAR(v.x, expected[j][0], 1e-6) << "ball " << j;
        EXPECT_NEAR(v.y, expected[j][1], 1e-6) << "ball " << j;
        EXPECT_TRUE(on(1)[j].flying);
    }
    loop.advance(5);
    for (const Figure& f : on(1)) {
        EXPECT_FALSE(f.flying);
        EXPECT_EQ(f.radii.size(), 1u);
        EXPECT_EQ(f.rest, Rest::ground());
        EXPECT_EQ(f.y, 0);
    }
}

struct KnockCase {
    std::string name;
    double windowSpeed;
    double vx;
};

class Knocks : public Layout, public testing::WithParamInterface<KnockCase> {};

// A shaking window throws each ball with 0.3 of its speed (at most 300 pt/s) and 120 pt/s up, the
// upper balls 80 left and 110 right of that and higher; the dressing slides off and is gone later.
TEST_P(Knocks, AShakingWindowThrowsTheBallsApart) {
    const auto node = snowmanOnWindow();
    const size_t dressing = node->dressing.size();
    ASSERT_GT(dressing, 0u);
    TrackedWindow w = openWindow(7, {100, 300, 400, 200});
    w.motion = MotionKind::shaking;
    w.velocity = {GetParam().windowSpeed, 0};
    show({w});
    ASSERT_EQ(on(1).size(), 3u);
    const double dvx[3] = {0, -80, 110};
    for (size_t j = 0; j < 3; ++j) {
        const Point v = launchVelocity(flightPath(*on(1)[j].node));
        EXPECT_NEAR(v.x, GetParam().vx + dvx[j], 1e-6) << "ball " << j;
        EXPECT_NEAR(v.y, 120 + 40.0 * double(j), 1e-6) << "ball " << j;
    }
    EXPECT_EQ(shedding(), dressing);
    EXPECT_TRUE(node->dressing.empty());
    EXPECT_EQ(node->root->superlayer(), nullptr);
    loop.advance(0.8);
    EXPECT_EQ(shedding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Knocks,
                         testing::Values(KnockCase{"fast to the right", 2000, 300}, KnockCase{"slow", 200, 60},
                                         KnockCase{"fast to the left", -2000, -300}),
                         test::caseName);

// With calm on, or for a figure out of sight, nothing slides: the dressing is gone at once and the
// balls are where their fall ends straight away, each standing apart.
TEST_F(Layout, CalmOrHiddenFiguresLoseTheirDressingAtOnce) {
    for (const bool calm : {true, false}) {
        SCOPED_TRACE(calm ? "calm" : "hidden");
        FigureAccess::placed(figures)[1].clear();
        figures.calm = calm;
        const auto node = snowmanOnWindow();
        if (!calm) {
            existing.insert(7);
            show({});
            ASSERT_TRUE(node->root->isHidden());
            existing.clear();
            figures.layoutFigures();
        } else {
            show({});
        }
        EXPECT_EQ(shedding(), 0u);
        EXPECT_EQ(node->root->superlayer(), nullptr);
        ASSERT_EQ(on(1).size(), 3u);
        for (const Figure& f : on(1)) {
            EXPECT_FALSE(f.flying);
            EXPECT_EQ(f.rest, Rest::ground());
            EXPECT_FALSE(f.node->root->animation("fly"));
        }
        // Balls of one figure land spaced apart on the ground.
        EXPECT_GE(std::abs(on(1)[0].x - on(1)[1].x), 20 + 14);
        EXPECT_GE(std::abs(on(1)[1].x - on(1)[2].x), 14 + 10);
        for (const Figure& f : on(1)) f.node->root->removeFromSuperlayer();
    }
}

// A blob on a window face keeps its spot of the window, hides while another window is in front of
// it or our own window covers it, and goes with its window.
TEST_F(Layout, BlobsRideHideAndGoWithTheirWindow) {
    const TrackedWindow w = openWindow(7, {100, 300, 400, 200}, 1);
    show({w});
    figures.leaveSplat(*overlays.at(1), w, 300, 400, 10);
    ASSERT_EQ(FigureAccess::splats(figures).size(), 1u);
    const auto layer = FigureAccess::splats(figures).begin()->second.layer;
    EXPECT_EQ(layer->position(), (Point{300, 400}));

    show({openWindow(7, {150, 280, 400, 200}, 1)});
    EXPECT_EQ(layer->position(), (Point{350, 380}));
    EXPECT_FALSE(layer->isHidden());
    show({openWindow(8, {300, 300, 100, 100}, 0), openWindow(7, {150, 280, 400, 200}, 1)});
    EXPECT_TRUE(layer->isHidden());
    show({openWindow(7, {150, 280, 400, 200}, 1)}, {openWindow(9, {340, 370, 20, 20}, 0)});
    EXPECT_TRUE(layer->isHidden());
    show({openWindow(7, {150, 280, 400, 200}, 1)});
    EXPECT_FALSE(layer->isHidden());

    show({});
    EXPECT_TRUE(FigureAccess::splats(figures).empty());
    EXPECT_EQ(layer->superlayer(), nullptr);
}

}  // namespace
