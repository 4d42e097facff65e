/*
 * Renders small layer trees into an image and checks single pixels, along with the compositor's
 * statistics and its answers on whether a new frame is needed. Each test builds its layers under
 * the fixture's root, renders at a given media time, reads pixels from the stored frame, then
 * changes a layer and renders again. One Compositor serves all renders of a test, so its cached
 * rasters carry over from one to the next, and the order of changes and renders is part of what is
 * checked. Statistics describe the latest render, so they must be read before the next one.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/render/Compositor.h"
#include "platform/render/GradientLayer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/SurfaceLayer.h"

using namespace tevra;

namespace {
constexpr Color kRed = Color::rgba(1, 0, 0);
constexpr Color kBlue = Color::rgba(0, 0, 1);

// Pixels are packed as 0xAARRGGBB. The cast to uint8_t drops the higher channels, so no mask is
// needed: 0xffff0000 >> 16 is 0xffff, which becomes 0xff.
uint8_t alphaOf(uint32_t px) { return uint8_t(px >> 24); }
uint8_t redOf(uint32_t px) { return uint8_t(px >> 16); }
uint8_t blueOf(uint32_t px) { return uint8_t(px); }

// A 100 x 100 point scene whose root fills the target.
class CompositorTest : public testing::Test {
protected:
    std::shared_ptr<Layer> root = Layer::make();
    Compositor compositor;
    Image frame;

    CompositorTest() {
        root->setName("root");
        // With the anchor in the corner, the root's position of (0, 0) puts its bottom-left
        // corner, not its centre, on the target's origin, so root coordinates equal target points.
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, 100, 100});
    }
    // The frame is in the root's coordinates. Each box is added last, so it covers the earlier
    // ones unless a z position says otherwise.
    std::shared_ptr<Layer> box(Rect frameRect, Color color) {
        auto l = Layer::make();
        l->setFrame(frameRect);
        l->setBackgroundColor(color);
        root->addSublayer(l);
        return l;
    }
    // The size stays in points while scale is the number of pixels per point, so a scale of 2
    // makes a 200 x 200 pixel frame. Each call replaces the stored frame.
    void render(double time = 0, double scale = 1) { frame = compositor.render(*root, time, {100, 100}, scale); }
    // Coordinates are pixels counted from the bottom-left corner, so they match points only at a
    // scale of 1.
    uint32_t at(int x, int y) const { return frame.pixelYUp(x, y); }
    std::string tree() const { return root->debugDescription(); }
};
}  // namespace

TEST_F(CompositorTest, PlacesLayersYUpByAnchorPositionAndTransform) {
    auto l = box({0, 0, 20, 10}, kRed);
    // Moving the anchor changes what the position refers to, so the position is set again after
    // it. The box then covers pixels 10 to 29 across and 20 to 29 up, and the checks probe both
    // sides of those edges.
    l->setAnchorPoint({0, 0});
    l->setPosition({10, 20});
    render();
    EXPECT_EQ(at(10, 20), 0xffff0000u) << tree();
    EXPECT_EQ(at(29, 29), 0xffff0000u) << tree();
    EXPECT_EQ(at(10, 30), 0u) << tree();
    EXPECT_EQ(at(9, 20), 0u) << tree();

    l->setAnchorPoint({0.5, 0.5});
    l->setPosition({50, 50});
    l->setTransform(AffineTransform::rotation(std::numbers::pi / 2));  // stands upright about its centre
    render();
    // Turned a quarter about (50, 50), the 20 x 10 box spans 45 to 55 across and 40 to 60 up, so
    // the point 8 above the centre is covered and the one 8 to its right is not.
    EXPECT_EQ(at(50, 58), 0xffff0000u) << tree();
    EXPECT_EQ(at(58, 50), 0u) << tree();

    render(0, 2);  // the same scene on a 2x target
    EXPECT_EQ(frame.pixelWidth(), 200);
    // Pixel (100, 116) is point (50, 58) at two pixels per point, the same spot as before.
    EXPECT_EQ(at(100, 116), 0xffff0000u) << tree();
    EXPECT_EQ(at(116, 100), 0u) << tree();
}

TEST_F(CompositorTest, MaskLimitsTheLayerAndItsSublayers) {
    auto l = box({30, 30, 40, 40}, kBlue);
    auto child = Layer::make();
    child->setFrame({-20, -20, 30, 30});  // reaches out of the layer's bottom-left corner
    child->setBackgroundColor(kRed);
    l->addSublayer(child);
    auto circle = ShapeLayer::make();
    // The mask lives in the masked layer's own coordinates: this circle of radius 20 is centred on
    // (50, 50) in the root. No fill colour is set, so the test relies on the default fill being
    // opaque.
    circle->setPath(Path::ellipse({0, 0, 40, 40}));
    l->setMask(circle);
    render();
    EXPECT_EQ(blueOf(at(60, 60)), 255) << tree();
    EXPECT_EQ(at(31, 68), 0u) << "corner outside the circle\n" << tree();
    // The child covers 10 to 40 in the root on both axes. (36, 36) is just within the circle and
    // (20, 20) is well outside it, though the child covers both.
    EXPECT_EQ(redOf(at(36, 36)), 255) << "the sublayer shows inside the mask\n" << tree();
    EXPECT_EQ(at(20, 20), 0u) << "and not outside it\n" << tree();
}

TEST_F(CompositorTest, MaskedGradientLikeAPileShadeIsCachedUntilItsMaskChanges) {
    Path outline;  // a mound in the root's coordinates
    outline.addLines({{10, 10}, {90, 10}, {50, 50}});
    outline.close();
    // One point of margin on each side, giving a box from (9, 9) to (91, 51), keeps the outline's
    // edges off the layer's border.
    const Rect box = outline.boundingBox().insetBy(-1, -1);
    auto shade = GradientLayer::make();
    shade->setColors({kRed, kBlue});
    shade->setStartPoint({0.5, 1});
    shade->setEndPoint({0.5, 0});
    shade->setFrame(box);
    auto mask = ShapeLayer::make();
    mask->setFillColor(Color::white(1));
    // The bounds keep the box's origin of (9, 9), so the outline can stay in root coordinates. The
    // position centres the mask in the gradient layer, whose own coordinates start at 0, and path
    // point (10, 10) lands at (1, 1) there, which is (10, 10) in the root again.
    mask->setBounds(box);
    mask->setPosition({box.width() / 2, box.height() / 2});
    mask->setPath(outline);
    shade->setMask(mask);
    root->addSublayer(shade);
    render(0);
    EXPECT_GT(blueOf(at(50, 12)), 200) << "foot of the mound is the end colour\n" << tree();
    EXPECT_GT(redOf(at(50, 47)), 150) << "its top the start colour";
    EXPECT_EQ(at(15, 45), 0u) << "outside the outline, inside the box";
    // The gradient and its mask count as one raster, not two.
    EXPECT_EQ(compositor.lastStats().rasterised, 1);
    // Opacity is applied when the raster is placed, so changing it must not cause a redraw.
    shade->setOpacity(0.5);
    render(1);
    EXPECT_EQ(compositor.lastStats().rasterised, 0);
    EXPECT_EQ(compositor.lastStats().cacheHits, 1);
    EXPECT_NEAR(alphaOf(at(50, 12)), 128, 2);
    Path lower;
    lower.addLines({{10, 10}, {90, 10}, {50, 20}});
    lower.close();
    // Only the mask changes here, not the layer that owns it, yet the owner's raster must be given
    // up. The new mound peaks at 20, so a pixel at height 30 turns empty.
    mask->setPath(lower);
    render(2);
    EXPECT_EQ(compositor.lastStats().rasterised, 1);
    EXPECT_EQ(at(50, 30), 0u) << "the new outline shows";
    // Switched off and on again: each picture is the right one, never the other's cached raster.
    for (int round = 0; round < 2; ++round) {
        // The spot (15, 40) lies inside the box but outside the outline, so it is painted only
        // without the mask. At the layer's opacity of 0.5 its alpha is about 128, hence the bound
        // of 100.
        shade->setMask(nullptr);
        render(3 + 2 * round);
        EXPECT_GT(alphaOf(at(15, 40)), 100) << "unmasked, round " << round << "\n" << tree();
        shade->setMask(mask);
        render(4 + 2 * round);
        EXPECT_EQ(at(15, 40), 0u) << "masked, round " << round << "\n" << tree();
    }
}

TEST_F(CompositorTest, AnotherMaskLayerIsNeverTakenForTheOldOne) {
    auto shade = box({10, 10, 80, 80}, kBlue);
    // Two masks made alike, so that their change counts match; only their shapes differ.
    auto makeMask = [](Rect hole) {
        auto mask = ShapeLayer::make();
        mask->setFillColor(Color::white(1));
        mask->setFrame({0, 0, 80, 80});
        mask->setPath(Path::rect(hole));
        return mask;
    };
    auto left = makeMask({0, 0, 40, 80});
    auto right = makeMask({40, 0, 40, 80});
    // This is the premise of the test: with equal versions, a cache that compared versions alone
    // would keep the old mask's picture. Both masks must go through the same setter calls, or the
    // test stops here.
    ASSERT_EQ(left->treeVersion(), right->treeVersion());
    // The layer starts at x = 10, so the left mask shows 10 to 50 and the right one 50 to 90.
    shade->setMask(left);
    render(0);
    EXPECT_EQ(blueOf(at(20, 50)), 255) << tree();
    EXPECT_EQ(at(70, 50), 0u) << tree();
    shade->setMask(right);
    render(1);
    EXPECT_EQ(at(20, 50), 0u) << "the new mask hides the left half\n" << tree();
    EXPECT_EQ(blueOf(at(70, 50)), 255) << tree();
}

TEST_F(CompositorTest, OpacityMultipliesDownTheTree) {
    // The background has zero alpha, so the outer layer paints nothing itself and contributes only
    // its opacity.
    auto outer = box({0, 0, 50, 50}, Color::white(1, 0));
    outer->setOpacity(0.5);
    auto inner = Layer::make();
    inner->setFrame({0, 0, 20, 20});
    inner->setBackgroundColor(Color::white(1));
    inner->setOpacity(0.5);
    outer->addSublayer(inner);
    auto half = box({60, 60, 10, 10}, Color::white(1));
    half->setOpacity(0.5);
    render();
    // 255 * 0.5 * 0.5 is about 64 for the nested layer, against 128 for the one with a single
    // factor.
    EXPECT_NEAR(alphaOf(at(5, 5)), 64, 2);
    EXPECT_NEAR(alphaOf(at(65, 65)), 128, 2);
}

TEST_F(CompositorTest, HiddenAndTransparentSubtreesAreSkipped) {
    auto hidden = box({0, 0, 10, 10}, kRed);
    hidden->setHidden(true);
    hidden->addSublayer(Layer::make());
    auto clear = box({20, 0, 10, 10}, kRed);
    clear->setOpacity(0);
    auto shown = box({40, 0, 10, 10}, kRed);
    auto away = box({200, 0, 10, 10}, kRed);  // outside the target
    render();
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(25, 5), 0u);
    EXPECT_EQ(at(45, 5), 0xffff0000u);
    // Only the visible box counts as drawn, and only the one off the target counts as culled.
    // Hidden and fully transparent layers enter neither figure, nor does the root, which has
    // nothing to draw.
    EXPECT_EQ(compositor.lastStats().layersDrawn, 1);
    EXPECT_EQ(compositor.lastStats().layersCulled, 1);
}

TEST_F(CompositorTest, ZPositionOrdersSiblings) {
    auto low = box({0, 0, 20, 20}, kRed);
    auto high = box({10, 10, 20, 20}, kBlue);
    render();
    // With equal z positions the layer added later wins where the two overlap, from 10 to 20 on
    // both axes. Raising the z position overrides that order.
    EXPECT_EQ(at(15, 15), 0xff0000ffu);
    low->setZPosition(1);
    render();
    EXPECT_EQ(at(15, 15), 0xffff0000u);
}

TEST_F(CompositorTest, CornerRadiusWithMasksToBoundsClipsContentAndSublayers) {
    auto card = box({10, 10, 40, 40}, kBlue);
    card->setCornerRadius(10);
    card->setMasksToBounds(true);
    auto over = Layer::make();
    // In the root this covers 0 to 80 across and 30 to 70 up, while the card covers 10 to 50 on
    // both axes. The sublayer thus overshoots on the left, the right and the top, and leaves the
    // card's lower half blue.
    over->setFrame({-10, 20, 80, 40});  // spills past the card's top
    over->setBackgroundColor(kRed);
    card->addSublayer(over);
    render();
    EXPECT_EQ(at(10, 10), 0u) << "rounded corner";
    EXPECT_EQ(at(30, 30), 0xffff0000u);
    EXPECT_EQ(at(30, 55), 0u) << "sublayer clipped to the card";
    EXPECT_EQ(at(5, 40), 0u);
    EXPECT_EQ(at(30, 15), 0xff0000ffu);
}

TEST_F(CompositorTest, GradientRunsBetweenItsEndPoints) {
    auto g = GradientLayer::make();
    g->setFrame({0, 0, 100, 10});
    g->setColors({kRed, kBlue});
    // End points are fractions of the layer's bounds: 0.2 and 0.8 of a width of 100 put the
    // colours at x = 20 and x = 80, with an even mix at 50.
    g->setStartPoint({0.2, 0.5});
    g->setEndPoint({0.8, 0.5});
    root->addSublayer(g);
    render();
    EXPECT_EQ(at(5, 5), 0xffff0000u) << "extended before the start";
    EXPECT_EQ(at(95, 5), 0xff0000ffu) << "extended after the end";
    EXPECT_NEAR(redOf(at(50, 5)), 128, 8);
    EXPECT_NEAR(blueOf(at(50, 5)), 128, 8);
    EXPECT_EQ(at(50, 20), 0u) << "only inside the bounds";

    g->setStartPoint({0.5, 1});  // top to bottom, as the pile shade is drawn
    g->setEndPoint({0.5, 0});
    g->setFrame({0, 0, 10, 100});
    render();
    EXPECT_GT(redOf(at(5, 99)), 250);
    EXPECT_GT(blueOf(at(5, 0)), 250);
    // Three quarters of the way up, a quarter of the red has gone: 255 * 0.75 is about 191.
    EXPECT_NEAR(redOf(at(5, 75)), 191, 4);
}

TEST_F(CompositorTest, StrokeCapsAndStrokeEnd) {
    auto line = ShapeLayer::make();
    Path p;
    p.moveTo({10, 50});
    p.lineTo({90, 50});
    line->setPath(p);
    line->setFillColor(Color::clear());
    line->setStrokeColor(Color::white(1));
    line->setLineWidth(6);
    line->setLineCap(LineCap::Round);
    // The line is 80 points long from x = 10, so half of it ends at x = 50. A round cap adds half
    // the line width, 3 points, which covers 51 but not 60, and at the start reaches back to x =
    // 7.
    line->setStrokeEnd(0.5);
    root->addSublayer(line);
    render();
    EXPECT_EQ(alphaOf(at(40, 50)), 255) << tree();
    EXPECT_GT(alphaOf(at(51, 50)), 200) << "the round cap passes the cut";
    EXPECT_EQ(alphaOf(at(60, 50)), 0) << "beyond strokeEnd";
    EXPECT_EQ(alphaOf(at(8, 50)), 255) << "round cap at the start";

    line->setLineCap(LineCap::Butt);
    line->setStrokeEnd(1);
    BasicAnimation pull("strokeEnd");
    pull.from = 1.0;
    pull.to = 0.0;
    pull.beginTime = 10;
    pull.duration = 0.3;
    pull.fillMode = FillMode::Forwards;
    pull.removedOnCompletion = false;
    line->addAnimation(pull, "pull");
    // Halfway through its 0.3 s the animated strokeEnd is 0.5, so the cut is at x = 50 again
    // although the model value is 1.
    render(10.15);
    EXPECT_EQ(alphaOf(at(45, 50)), 255);
    EXPECT_EQ(alphaOf(at(55, 50)), 0);
    EXPECT_EQ(alphaOf(at(8, 50)), 0) << "butt caps stop at the end";
    // Without the forward hold the model's strokeEnd of 1 would bring the whole line back at this
    // time.
    render(11);
    EXPECT_EQ(alphaOf(at(12, 50)), 0) << "pulled all the way, held";
}

TEST_F(CompositorTest, ContentsFollowGravity) {
    const uint32_t px[] = {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000};
    auto l = Layer::make();
    l->setFrame({0, 0, 40, 20});
    l->setContents(Image::fromPixels(2, 2, px));
    l->setContentsGravity(ContentsGravity::ResizeAspect);
    root->addSublayer(l);
    render();
    // The square image fits the 20 point height and is centred, so it spans 10 to 30 across and
    // leaves both sides empty.
    EXPECT_EQ(at(20, 10), 0xffff0000u);
    EXPECT_EQ(at(5, 10), 0u) << "fitted into the middle";
    l->setContentsGravity(ContentsGravity::BottomLeft);
    l->setContentsScale(0.5);  // 2 pixels = 4 points
    render();
    EXPECT_EQ(at(1, 1), 0xffff0000u);
    EXPECT_EQ(at(5, 1), 0u);
    // Near the layer's top edge, this pixel tells bottom alignment from top alignment.
    EXPECT_EQ(at(1, 17), 0u);
}

TEST_F(CompositorTest, ShadowPathCastsABlurredShadowBelow) {
    auto pile = ShapeLayer::make();
    const Path outline = Path::rect({20, 40, 60, 20});
    pile->setPath(outline);
    pile->setFillColor(Color::white(1));
    pile->setShadowPath(outline);
    pile->setShadowOpacity(1);
    pile->setShadowRadius(2);
    // The y axis points up, so a negative offset moves the shadow down: it spans 34 to 54 while
    // the shape spans 40 to 60. Height 37 is therefore shadow alone, and 25 lies beyond the reach
    // of the blur.
    pile->setShadowOffset({0, -6});
    root->addSublayer(pile);
    render();
    EXPECT_EQ(at(50, 50), 0xffffffffu);
    EXPECT_GT(alphaOf(at(50, 37)), 150) << "shadow under the shape";
    EXPECT_LT(redOf(at(50, 37)), 10);
    EXPECT_EQ(alphaOf(at(50, 25)), 0);
}

TEST_F(CompositorTest, AFullSurfaceReplacesTheLastFrame) {
    auto s = SurfaceLayer::make();
    s->setFrame({0, 0, 100, 100});
    root->addSublayer(s);
    auto dot = box({60, 60, 10, 10}, kBlue);
    BitmapContext& d = s->drawable();
    d.setFillColor(kRed);
    d.fillRect({0, 0, 10, 10});
    // Painting into the drawable does not go through a layer setter, so the layer has to be told
    // that its pixels changed.
    s->drawableChanged();
    render(0);
    d.clearAll();
    // clearAll wipes the pixels but leaves the fill colour, so this square is red again.
    d.fillRect({20, 0, 10, 10});
    s->drawableChanged();
    dot->setHidden(true);
    render(1);
    // The old red square came from the surface and the blue dot from another layer; both must be
    // gone, so the surface's empty pixels have to overwrite the target, not blend over it.
    EXPECT_EQ(at(5, 5), 0u) << "nothing of the last frame stays";
    EXPECT_EQ(at(65, 65), 0u);
    EXPECT_EQ(at(25, 5), 0xffff0000u);
    s->setOpacity(0.5);  // no longer a plain copy
    render(2);
    EXPECT_NEAR(alphaOf(at(25, 5)), 128, 2);
    EXPECT_EQ(at(5, 5), 0u);
}

namespace {
// A layer kind with live content, the way particle emitters plug in: a bar that moves with time.
class SweepLayer : public Layer {
public:
    bool drawsContent() const override { return true; }
    bool isLive() const override { return true; }
    // A fixed end time, which the compositor must pass on through animatingUntil while the layer
    // is on show.
    double liveUntil(double) const override { return 10; }
    void drawContent(BitmapContext& ctx, const LayerValues&, double mediaTime) const override {
        ctx.setFillColor(Color::white(1));
        ctx.fillRect({mediaTime * 10, 0, 5, 5});
    }
};
}  // namespace

TEST_F(CompositorTest, LiveContentIsDrawnAtEveryFrameTime) {
    auto sweep = std::make_shared<SweepLayer>();
    sweep->setFrame({0, 0, 100, 100});
    root->addSublayer(sweep);
    render(1);
    // The bar starts at ten times the media time, covering 10 to 15 at 1 s and 20 to 25 at 2 s, so
    // a reused picture would fail the checks after the second render.
    EXPECT_EQ(alphaOf(at(12, 2)), 255);
    EXPECT_EQ(compositor.animatingUntil(), 10);
    // No property has changed since the last render; live content alone is enough to ask for a new
    // frame.
    EXPECT_TRUE(compositor.needsRender(*root, 2));
    render(2);
    EXPECT_EQ(alphaOf(at(12, 2)), 0);
    EXPECT_EQ(alphaOf(at(22, 2)), 255);
    EXPECT_EQ(compositor.lastStats().rasterised, 0) << "never cached";
}

TEST_F(CompositorTest, SurfacePixelsShowAfterTheirOwnerPaints) {
    auto s = SurfaceLayer::make();
    s->setFrame({0, 0, 100, 100});
    s->setDrawableScale(1);
    root->addSublayer(s);
    BitmapContext& d = s->drawable();
    d.setFillColor(kRed);
    d.fillRect({0, 0, 10, 10});
    s->drawableChanged();
    render();
    EXPECT_EQ(at(5, 5), 0xffff0000u);
    EXPECT_EQ(at(15, 5), 0u);
}

TEST_F(CompositorTest, UnchangedDrawingComesFromTheCache) {
    std::vector<std::shared_ptr<ShapeLayer>> shapes;
    for (int i = 0; i < 10; ++i) {
        auto s = ShapeLayer::make();
        s->setPath(Path::ellipse({0, 0, 8, 8}));
        s->setFrame({i * 9.0, 0, 8, 8});
        root->addSublayer(s);
        shapes.push_back(s);
    }
    render(0);
    // Ten equal ellipses still make ten rasters, since each layer keeps its own.
    EXPECT_EQ(compositor.lastStats().rasterised, 10);
    render(1);
    EXPECT_EQ(compositor.lastStats().rasterised, 0);
    shapes[0]->setPosition({50, 50});  // moving and fading keep the raster
    shapes[1]->setOpacity(0.5);
    render(2);
    EXPECT_EQ(compositor.lastStats().rasterised, 0);
    // Only the shapes near the damage are drawn again, all from their rasters.
    EXPECT_GE(compositor.lastStats().cacheHits, 2);
    // Equal counts mean that each layer drawn in this frame came from its raster.
    EXPECT_EQ(compositor.lastStats().cacheHits, compositor.lastStats().layersDrawn);
    EXPECT_EQ(alphaOf(at(50, 50)), 255);
    shapes[2]->setPath(Path::rect({0, 0, 8, 8}));
    render(3);
    EXPECT_EQ(compositor.lastStats().rasterised, 1);
    // Pixel (18, 0) is the corner of the third shape's box, which the ellipse left empty and the
    // rectangle fills.
    EXPECT_EQ(alphaOf(at(2 * 9, 0)), 255) << "the new drawing shows";
}

TEST_F(CompositorTest, TellsWhenAFrameIsNeeded) {
    auto l = box({0, 0, 10, 10}, kRed);
    render(0);
    // A later time alone is no reason to draw; a changed layer is, until a render has taken the
    // change in.
    EXPECT_FALSE(compositor.needsRender(*root, 1));
    l->setPosition({20, 20});
    EXPECT_TRUE(compositor.needsRender(*root, 1));
    render(1);
    EXPECT_FALSE(compositor.needsRender(*root, 2));
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.beginTime = 2;
    fade.duration = 1;
    l->addAnimation(fade, "fade");
    render(2);
    // The fade begins at 2 and lasts 1 s, so frames are needed until 3.
    EXPECT_EQ(compositor.animatingUntil(), 3);
    EXPECT_TRUE(compositor.needsRender(*root, 2.5));
    render(3);  // ended: removed, one more frame shows the model
    EXPECT_TRUE(l->animationKeys().empty());
    // This extra render takes in the removal, after which nothing is left to draw and the model's
    // full opacity shows.
    render(3.1);
    EXPECT_FALSE(compositor.needsRender(*root, 4));
    EXPECT_EQ(at(20, 20), 0xffff0000u);
}

TEST_F(CompositorTest, TickTakesEndedAnimationsOffBeforeAnythingIsDrawn) {
    auto l = box({10, 10, 20, 20}, kRed);
    BasicAnimation slide("position");
    slide.from = Point{20, 20};
    slide.to = Point{80, 80};
    slide.duration = 1;
    // The last argument serves as the current time, so an unset begin time becomes 0 without
    // touching the clock, and the slide ends at 1.
    l->addAnimation(slide, "slide", 0);
    render(0.5);
    EXPECT_EQ(compositor.animatingUntil(), 1);
    compositor.tick(*root, 2);
    EXPECT_EQ(l->animation("slide"), nullptr);
    // Negative infinity means that nothing is animating, as it is earlier than any media time.
    EXPECT_EQ(compositor.animatingUntil(), -std::numeric_limits<double>::infinity());
    EXPECT_NE(at(50, 50), 0u) << "ticking draws nothing: the last frame still shows the layer mid-way";
    // Taking the animation off moved the layer back to its model position, so the last frame is
    // out of date and a new one is due.
    EXPECT_TRUE(compositor.needsRender(*root, 2));
    render(2);
    EXPECT_EQ(at(20, 20), 0xffff0000u);
    EXPECT_EQ(at(50, 50), 0u);
}
