#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/render/Compositor.h"
#include "platform/render/Damage.h"
#include "platform/render/Layer.h"
#include "platform/render/SurfaceLayer.h"
#include "snow/OnDemandSurface.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

class OnDemandSurfaceTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    DiscPainter painter;
    std::shared_ptr<Layer> container = Layer::make();
    OnDemandSurface surface{painter, container, 1};

    void SetUp() override { surface.resize(1000, 800, 1); }
    // One frame that needs `dirty`, drawn and shown.
    void frame(std::optional<Rect> dirty) {
        ASSERT_TRUE(surface.nextDrawable(dirty));
        surface.present({});
    }
};

struct GridCase {
    const char* name;
    std::optional<Rect> dirty;
    Rect expected;
};

class OnDemandGrid : public OnDemandSurfaceTest, public testing::WithParamInterface<GridCase> {};

TEST_P(OnDemandGrid, SnapsToThe128PointGridInsideTheArea) {
    const auto drawable = surface.nextDrawable(GetParam().dirty);
    ASSERT_TRUE(drawable);
    const Rect& want = GetParam().expected;
    EXPECT_EQ(surface.frame(), want);
    EXPECT_EQ(surface.surface()->frame(), want);
    EXPECT_EQ(drawable->pixels.width, int(want.width()));
    EXPECT_EQ(drawable->pixels.height, int(want.height()));
    EXPECT_EQ(drawable->uniforms.originX, float(want.minX()));
    EXPECT_EQ(drawable->uniforms.originY, float(want.minY()));
    ASSERT_EQ(container->sublayers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnDemandGrid,
                         testing::Values(GridCase{"Inside", Rect{130, 10, 20, 20}, {128, 0, 128, 128}},
                                         GridCase{"OutsideWithoutASurface", Rect{2000, 2000, 10, 10}, {0, 0, 128, 128}},
                                         GridCase{"AcrossTheEdge", Rect{900, 700, 200, 200}, {896, 640, 104, 160}},
                                         GridCase{"Whole", std::nullopt, {0, 0, 1000, 800}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OnDemandSurfaceTest, GrowsAtOnceToTheUnionAndRetiresTheOldSurfaceWithTheNewFirstFrame) {
    frame(Rect{130, 10, 20, 20});
    const auto first = surface.surface();
    ASSERT_TRUE(surface.nextDrawable(Rect{300, 300, 10, 10}));
    EXPECT_EQ(surface.frame(), (Rect{128, 0, 256, 384}));
    EXPECT_NE(surface.surface(), first);
    EXPECT_EQ(surface.retiring(), first);
    EXPECT_EQ(container->sublayers().size(), 2u);  // the old one shows until the new one has drawn
    surface.present({});
    EXPECT_EQ(surface.retiring(), nullptr);
    ASSERT_EQ(container->sublayers().size(), 1u);
    EXPECT_EQ(container->sublayers()[0], surface.surface());
}

TEST_F(OnDemandSurfaceTest, AThirdRebuildWhileOneRetiresDropsTheCurrentSurfaceAtOnce) {
    frame(Rect{10, 10, 10, 10});
    const auto first = surface.surface();
    ASSERT_TRUE(surface.nextDrawable(Rect{200, 10, 10, 10}));
    const auto second = surface.surface();
    ASSERT_TRUE(surface.nextDrawable(Rect{400, 10, 10, 10}));  // before the second showed anything
    EXPECT_EQ(surface.retiring(), first);
    EXPECT_EQ(second->superlayer(), nullptr);
    EXPECT_EQ(container->sublayers().size(), 2u);
    EXPECT_EQ(surface.frame(), (Rect{0, 0, 512, 128}));
}

// Frames that need only a small part of a whole-area surface, with one frame that needs more than
// half at `interruptAt` (or none).
struct ShrinkCase {
    const char* name;
    int interruptAt;
};

class OnDemandShrink : public OnDemandSurfaceTest, public testing::WithParamInterface<ShrinkCase> {};

TEST_P(OnDemandShrink, ShrinksOnlyAfter90RoomyFramesInARow) {
    frame(std::nullopt);
    const auto whole = surface.surface();
    for (int i = 0; i < GetParam().interruptAt; ++i) frame(Rect{10, 10, 10, 10});
    if (GetParam().interruptAt > 0) frame(Rect{0, 0, 1000, 500});  // 1000 × 512 of 1000 × 800: not roomy
    for (int i = 0; i < 89; ++i) frame(Rect{10, 10, 10, 10});
    EXPECT_EQ(surface.surface(), whole);
    EXPECT_EQ(surface.roomyFrames(), 89);
    frame(Rect{10, 10, 10, 10});
    EXPECT_NE(surface.surface(), whole);
    EXPECT_EQ(surface.frame(), (Rect{0, 0, 128, 128}));
    EXPECT_EQ(container->sublayers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnDemandShrink,
                         testing::Values(ShrinkCase{"Steady", 0}, ShrinkCase{"ResetByALargeFrame", 60}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OnDemandSurfaceTest, ResizingAWholeAreaSurfaceKeepsItCoveringTheNewArea) {
    frame(std::nullopt);
    const auto kept = surface.surface();
    surface.resize(1200, 900, 2);
    EXPECT_EQ(surface.surface(), kept);
    EXPECT_EQ(surface.frame(), (Rect{0, 0, 1200, 900}));
    const auto drawable = surface.nextDrawable();
    ASSERT_TRUE(drawable);
    EXPECT_EQ(drawable->pixels.width, 2400);  // the screen's backing scale
    EXPECT_EQ(drawable->pixels.height, 1800);
    EXPECT_EQ(drawable->uniforms.scale, 2);
}

TEST_F(OnDemandSurfaceTest, ResizingAPartialSurfaceReleasesItUnlessOnlyTheScaleChanged) {
    frame(Rect{130, 10, 20, 20});
    const auto partial = surface.surface();
    surface.resize(1000, 800, 2);
    EXPECT_EQ(surface.surface(), partial);
    EXPECT_EQ(partial->drawableScale(), 2);
    surface.resize(900, 800, 2);
    EXPECT_EQ(surface.surface(), nullptr);
    EXPECT_TRUE(container->sublayers().empty());
}

TEST_F(OnDemandSurfaceTest, ReleasesTwoSecondsAfterTheFirstScheduleUnlessDrawingResumes) {
    frame(std::nullopt);
    surface.scheduleRelease();
    loop.advance(1.9);
    ASSERT_NE(surface.surface(), nullptr);
    frame(std::nullopt);  // drawing resumed: the release is off
    EXPECT_FALSE(surface.releasePending());
    loop.advance(5);
    ASSERT_NE(surface.surface(), nullptr);

    surface.scheduleRelease();
    loop.advance(1);
    surface.scheduleRelease();  // already pending: keeps the first one's time
    loop.advance(1);
    EXPECT_EQ(surface.surface(), nullptr);
    EXPECT_TRUE(container->sublayers().empty());
}

TEST_F(OnDemandSurfaceTest, OnlyAFrameThatChangedPixelsIsShownAgain) {
    frame(std::nullopt);
    surface.surface()->clearRepaintedRects();
    const uint64_t shown = surface.surface()->treeVersion();
    ASSERT_TRUE(surface.nextDrawable());
    surface.present({});
    EXPECT_EQ(surface.surface()->treeVersion(), shown);
    EXPECT_TRUE(surface.surface()->repaintedRects().empty());
    ASSERT_TRUE(surface.nextDrawable());
    surface.present({10, 10, 20, 20});
    EXPECT_GT(surface.surface()->treeVersion(), shown);
    // Only that box, in the layer's points (y up from the bottom of the 800-pt surface).
    ASSERT_EQ(surface.surface()->repaintedRects().size(), 1u);
    EXPECT_EQ(surface.surface()->repaintedRects()[0], (Rect{10, 780, 10, 10}));
}

// Which parts of a changed box are marked: scattered parts one by one (the screen repaints only
// there), parts covering most of the box as the box itself (one rectangle is cheaper than many).
struct MarkCase {
    const char* name;
    std::vector<DamageRect> parts;
    std::vector<Rect> expected;  // layer points, y up from the bottom of the 800-pt surface
};

class OnDemandMarks : public OnDemandSurfaceTest, public testing::WithParamInterface<MarkCase> {};

TEST_P(OnDemandMarks, MarksScatteredPartsApartAndMostOfTheBoxWhole) {
    frame(std::nullopt);
    surface.surface()->clearRepaintedRects();
    ASSERT_TRUE(surface.nextDrawable());
    const std::vector<DamageRect>& parts = GetParam().parts;
    PixelBox box;
    for (const DamageRect& r : parts) box = box.united({r.x, r.y, r.maxX(), r.maxY()});
    surface.present(box, parts);
    const auto marked = surface.surface()->repaintedRects();
    EXPECT_EQ(std::vector<Rect>(marked.begin(), marked.end()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnDemandMarks,
    testing::Values(
        MarkCase{"ScatteredFlakesApart", {{10, 10, 8, 8}, {600, 500, 8, 8}, {900, 20, 6, 6}},
                 {{10, 782, 8, 8}, {600, 292, 8, 8}, {900, 774, 6, 6}}},
        MarkCase{"ExactlyHalfStaysApart", {{0, 0, 100, 50}, {100, 50, 100, 50}}, {{0, 750, 100, 50}, {100, 700, 100, 50}}},
        MarkCase{"MostOfTheBoxWhole", {{0, 0, 100, 60}, {100, 40, 100, 60}}, {{0, 700, 200, 100}}},
        MarkCase{"OverlappingPartsWhole", {{0, 0, 60, 60}, {20, 20, 60, 60}}, {{0, 720, 80, 80}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving discs drawn into the surface and composited with only their damage: the picture equals a
// whole composite of the same tree (nothing stale: no old disc left, no new one cut), pixels
// outside the damage are not touched at all, and the damage stays well short of the whole panel.
// Where the surface lies on whole target pixels and holds the damage (2x here), its rows are copied
// under the damage; otherwise (half a pixel off, or damage reaching past its edge) the painter draws.
struct PlacementCase {
    const char* name;
    double scale;
    double x;  // of the renderer's layer in the panel (pt)
};

class OnDemandSurfaceCompositing : public testing::TestWithParam<PlacementCase> {};

TEST_P(OnDemandSurfaceCompositing, RedrawsOnlyTheDamageAndLeavesNothingStale) {
    const double scale = GetParam().scale;
    const Size panel{320, 240};
    test::VirtualMainLoop loop;
    DiscPainter painter;
    auto root = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, panel.width, panel.height});
    auto container = Layer::make();  // the renderer's layer, off the panel's corner
    container->setFrame({GetParam().x, 8, 300, 220});
    root->addSublayer(container);
    OnDemandSurface surface(painter, container, scale);
    surface.resize(300, 220, scale);

    std::vector<DiscInstance> discs;
    for (int i = 0; i < 24; ++i)
        discs.push_back({float(15 + (i * 53) % 270), float(20 + (i * 37) % 180), float(i % 3 == 0 ? 90 : 0),
                         float(i % 2 ? -240 : -30), float(3 + i % 6), float(0.5 + 0.02 * i), float(i % 4) / 4, 0});

    const int pw = int(panel.width * scale), ph = int(panel.height * scale);
    BitmapContext target(pw, ph, scale);
    Compositor incremental;
    std::vector<uint32_t> previous;  // the whole composite of the frame before
    constexpr uint32_t untouched = 0x01020304;
    for (int frame = 0; frame < 6; ++frame) {
        const auto drawable = surface.nextDrawable();
        ASSERT_TRUE(drawable);
        const PixelBox box = painter.draw(drawable->pixels, drawable->uniforms, discs);
        surface.present(box, painter.changedRects().rects());

        for (int y = 0; y < ph; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(target.mutableBytes() + size_t(y) * target.bytesPerRow()), pw,
                        untouched);
        const Damage& damage = incremental.renderInto(*root, frame, target);
        // After the incremental frame: a composite takes the surface's repainted parts with it.
        const Image whole = Compositor().render(*root, frame, panel, scale);
        ASSERT_EQ(whole.pixelWidth(), pw);
        std::vector<uint32_t> expected(size_t(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) expected[size_t(y) * pw + x] = whole.pixel(x, y);
        if (frame > 0) {
            EXPECT_LT(damage.area() * 2, int64_t(pw) * ph) << "frame " << frame;
            int wrong = 0, stale = 0, redrawn = 0;
            for (int y = 0; y < ph; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(target.mutableBytes() + size_t(y) * target.bytesPerRow());
                for (int x = 0; x < pw; ++x) {
                    const size_t i = size_t(y) * pw + x;
                    const bool inside = std::any_of(damage.rects().begin(), damage.rects().end(),
                                                    [&](const DamageRect& r) { return r.contains({x, y, 1, 1}); });
                    if (inside) wrong += row[x] != expected[i];
                    else redrawn += row[x] != untouched, stale += previous[i] != expected[i];
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << frame << ": pixels inside the damage differ from a whole composite";
            EXPECT_EQ(stale, 0) << "frame " << frame << ": pixels outside the damage needed a change";
            EXPECT_EQ(redrawn, 0) << "frame " << frame << ": pixels outside the damage were drawn";
        }
        previous = std::move(expected);
        for (DiscInstance& d : discs) {
            d.y = d.y < 10 ? 210 : d.y - 7;
            d.x = d.x > 290 ? 10 : d.x + 3;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnDemandSurfaceCompositing,
                         testing::Values(PlacementCase{"WholePixels", 1, 12}, PlacementCase{"WholePixelsAt2x", 2, 12},
                                         PlacementCase{"HalfAPixelOff", 1, 12.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnDemandSurfaceTest, NoDrawableForAnEmptyAreaOrAGoneContainer) {
    surface.resize(0, 800, 1);
    EXPECT_FALSE(surface.nextDrawable());
    surface.resize(1000, 800, 1);
    container.reset();
    EXPECT_FALSE(surface.nextDrawable());
}

TEST(OnDemandSurface, ADelayedReleaseAfterTheSurfaceIsGoneDoesNothing) {
    test::VirtualMainLoop loop;
    DiscPainter painter;
    auto container = Layer::make();
    {
        OnDemandSurface surface(painter, container, 1);
        surface.resize(100, 100, 1);
        ASSERT_TRUE(surface.nextDrawable());
        surface.scheduleRelease();
    }
    loop.advance(3);  // must not touch the destroyed surface
    EXPECT_TRUE(container->sublayers().empty());
}

}  // namespace
}  // namespace tevra
