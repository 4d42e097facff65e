/*
 * Feeds tracked windows to the debug outlines and checks both the resulting paths and the rendered
 * pixels. Windows arrive in global coordinates and are drawn relative to the overlay, with one
 * layer per kind of motion and a separate one for open top edges. Each update replaces what the
 * previous one drew, so the tests reuse one object across several updates.
 */
#include <gtest/gtest.h>

#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "stage/DebugOutlines.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// A 400 x 300 overlay whose screen starts at x = 1000, with a 20 pt menu-bar strip.
ScreenInfo overlayScreen() {
    ScreenInfo s;
    s.id = 2;
    s.frame = {1000, 0, 400, 320};
    s.overlayFrame = {1000, 0, 400, 300};
    return s;
}

// Leaving out the last argument means no part of the top is visible, so such a window adds no
// green edge.
TrackedWindow window(uint32_t id, Rect frame, MotionKind motion, IntervalSet top = {}) {
    TrackedWindow w;
    w.id = id;
    w.frame = frame;
    w.motion = motion;
    w.visibleTop = std::move(top);
    return w;
}

class OutlinesFixture : public testing::Test {
protected:
    // Sized to match the overlay frame of overlayScreen(), so local coordinates run to 400 and
    // 300.
    OutlinesFixture() { outlines.resize(400, 300); }
    bool drawn(MotionKind k) { return !outlines.frameLayer(k)->path().isEmpty(); }

    // Declared before the outlines so that it exists when they are built and outlives them.
    test::VirtualMainLoop loop;
    DebugOutlines outlines;
};

}  // namespace

TEST_F(OutlinesFixture, OnlyWindowsOnOrNearThisOverlayAreDrawn) {
    const struct {
        const char* name;
        Rect frame;
        bool drawn;
    } cases[] = {
        {"inside", {1100, 50, 100, 80}, true},
        {"otherScreen", {200, 50, 100, 80}, false},
        {"justLeftWithin2pt", {899, 50, 100, 80}, true},     // ends 1 pt left of the overlay
        {"leftBeyond2pt", {890, 50, 100, 80}, false},        // ends 10 pt left
        {"aboveWithin2pt", {1100, 301.5, 100, 80}, true},
    };
    for (const auto& c : cases) {
        // The outlines are not reset between rows, so a row expecting nothing after a drawn one
        // also shows that an update clears the old path.
        outlines.update({window(1, c.frame, MotionKind::still)}, overlayScreen());
        EXPECT_EQ(drawn(MotionKind::still), c.drawn) << c.name;
    }
}

TEST_F(OutlinesFixture, EdgesFollowOpenTopsAndMotionLayersEmptyWhenStill) {
    // The interval is in global x and covers the left half of the first window's top. The second
    // window has none, so the bounding box of the edges comes from the first alone.
    outlines.update({window(1, {1100, 50, 100, 80}, MotionKind::dragging, {{{1100, 1150}}}),
                     window(2, {1220, 50, 100, 80}, MotionKind::shaking)},
                    overlayScreen());
    EXPECT_TRUE(drawn(MotionKind::dragging));
    EXPECT_TRUE(drawn(MotionKind::shaking));
    const Rect edge = outlines.edges()->path().boundingBox();
    EXPECT_NEAR(edge.minX(), 100, 1e-9);  // local x: global minus the overlay's origin
    EXPECT_NEAR(edge.maxX(), 150, 1e-9);
    EXPECT_NEAR(edge.midY(), 132, 1e-9);  // 2 pt above the top
    // The frame outline is inset by 1 pt: 1100 − 1000 + 1 = 101. The green edge is not inset and
    // starts at 100.
    EXPECT_NEAR(outlines.frameLayer(MotionKind::dragging)->path().boundingBox().minX(), 101, 1e-9);

    // The same two windows come to rest, so their outlines must leave the motion layers and appear
    // in the still one.
    outlines.update({window(1, {1100, 50, 100, 80}, MotionKind::still), window(2, {1220, 50, 100, 80}, MotionKind::still)},
                    overlayScreen());
    EXPECT_TRUE(outlines.edges()->path().isEmpty());  // empty visible tops: no green
    EXPECT_TRUE(drawn(MotionKind::still));
    for (auto k : {MotionKind::sliding, MotionKind::dragging, MotionKind::shaking}) EXPECT_FALSE(drawn(k)) << k;
}

TEST_F(OutlinesFixture, RendersColouredOutlinesOnTop) {
    outlines.layer()->setHidden(false);
    outlines.update({window(1, {1100, 50, 100, 80}, MotionKind::shaking, {{{1100, 1200}}})}, overlayScreen());
    Compositor compositor;
    const Image img = compositor.render(*outlines.layer(), 0, {400, 300}, 1);
    const Color side = img.colorAtYUp(101, 90);  // left edge of the outline, inset 1 pt
    EXPECT_GT(side.r, 0.9);
    EXPECT_LT(side.g, 0.4);
    const Color edge = img.colorAtYUp(150, 132);  // green open-edge line
    EXPECT_GT(edge.g, 0.6);
    EXPECT_LT(edge.r, 0.4);
    EXPECT_EQ(img.colorAtYUp(150, 90).a, 0);  // inside the window: nothing
    // The window spans local y from 50 to 130. Upside down in a 300 pt overlay it would span 170
    // to 250, and the sample at 90 would land at 300 − 90 = 210.
    EXPECT_EQ(img.colorAtYUp(101, 210).a, 0);  // where a flipped drawing would put the outline
}
