#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/render/Animation.h"
#include "platform/render/Compositor.h"
#include "platform/render/Damage.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/SurfaceLayer.h"
#include "support/FakePanel.h"

using namespace tevra;

TEST(Damage, JoinsWhatOverlapsOrTouchesAndKeepsFarRectanglesApart) {
    Damage d;
    d.add({10, 10, 10, 10});
    d.add({12, 12, 4, 4});    // inside
    d.add({20, 10, 10, 10});  // touches: one 20 x 10 row
    d.add({100, 100, 5, 5});  // far away
    d.add({});                // empty
    ASSERT_EQ(d.rects().size(), 2u);
    EXPECT_EQ(d.rects()[0], (DamageRect{10, 10, 20, 10}));
    EXPECT_EQ(d.rects()[1], (DamageRect{100, 100, 5, 5}));
    EXPECT_EQ(d.bounds(), (DamageRect{10, 10, 95, 95}));
}

TEST(Damage, StaysBoundedAndCoversEveryRectangleAdded) {
    Damage d;
    std::vector<DamageRect> added;
    for (int i = 0; i < 500; ++i) {
        const DamageRect r{(i * 97) % 1900, (i * 53) % 1060, 6, 6};
        added.push_back(r);
        d.add(r);
    }
    EXPECT_LE(d.rects().size(), size_t(Damage::capacity));
    for (const DamageRect& r : added) {
        int64_t covered = 0;
        for (const DamageRect& e : d.rects()) covered += e.intersected(r).area();
        EXPECT_GE(covered, r.area()) << r.x << "," << r.y;
    }
}

// Rectangles that meet only across the index's bands of rows (touching at a band's edge, rows far
// apart that share a band, one taller than every band, rows above the top) join exactly when
// their union wastes nothing, as if every rectangle were compared with every other.
TEST(Damage, JoinsAcrossBandsOfRowsAndKeepsApartWhatOnlySharesABand) {
    struct Case {
        const char* what;
        std::vector<DamageRect> add;
        std::vector<DamageRect> expected;
    };
    const Case cases[] = {
        {"touching at a band edge", {{0, 8, 10, 8}, {0, 16, 10, 8}}, {{0, 8, 10, 16}}},
        {"touching from below", {{0, 16, 10, 8}, {0, 8, 10, 8}}, {{0, 8, 10, 16}}},
        {"rows 2048 apart", {{0, 0, 10, 8}, {0, 2048, 10, 8}}, {{0, 0, 10, 8}, {0, 2048, 10, 8}}},
        {"one taller than all bands", {{0, 0, 10, 4000}, {0, 3000, 10, 8}, {0, 4000, 10, 100}}, {{0, 0, 10, 4100}}},
        {"above the top", {{0, -40, 10, 30}, {0, -10, 10, 20}}, {{0, -40, 10, 50}}},
        // The third joins the first; grown, it then joins the second.
        {"a join makes another possible", {{0, 0, 10, 8}, {20, 0, 10, 8}, {10, 0, 10, 8}}, {{0, 0, 30, 8}}},
    };
    for (const Case& c : cases) {
        Damage d;
        for (const DamageRect& r : c.add) d.add(r);
        ASSERT_EQ(d.rects().size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(d.rects()[i], c.expected[i]) << c.what;
    }

    // Scattered flakes' boxes (fewer than the capacity), cleared and filled again as frames do: no
    // two rectangles left could still join without waste (a missed neighbour would leave a pair).
    Damage d;
    for (int frame = 0; frame < 3; ++frame) {
        d.clear();
        for (int i = 0; i < 400; ++i) d.add({(i * 97 + frame * 31) % 1900, (i * 53 + frame * 17) % 2200 - 40, 9, 8});
        const auto rects = d.rects();
        for (size_t a = 0; a < rects.size(); ++a)
            for (size_t b = a + 1; b < rects.size(); ++b) {
                const DamageRect u = rects[a].united(rects[b]);
                EXPECT_GT(u.area(), rects[a].area() + rects[b].area() - rects[a].intersected(rects[b]).area())
                    << "frame " << frame << ": " << a << " and " << b << " could join";
            }
    }
}

TEST(Damage, UploadsScatteredBoxesApartAndCloseOnesAsTheirBoundingBox) {
    std::array<DamageRect, 4> boxes;
    Damage toy;
    toy.add({10, 10, 40, 40});
    toy.add({1500, 900, 40, 40});
    EXPECT_EQ(toy.uploadBoxes(boxes), 2);

    Damage close;
    close.add({10, 10, 40, 40});
    close.add({60, 10, 40, 40});
    ASSERT_EQ(close.uploadBoxes(boxes), 1);
    EXPECT_EQ(boxes[0], (DamageRect{10, 10, 90, 40}));

    // Scattered flakes go box by box, however many: their bounding box is the whole screen.
    Damage snow;
    for (int i = 0; i < 300; ++i) snow.add({(i * 97) % 1900, (i * 53) % 1060, 6, 6});
    std::array<DamageRect, Damage::capacity> room;
    ASSERT_EQ(snow.uploadBoxes(room), int(snow.rects().size()));
    EXPECT_TRUE(std::equal(snow.rects().begin(), snow.rects().end(), room.begin()));
    // With room for fewer boxes than there are, the bounding box holds them all.
    ASSERT_EQ(snow.uploadBoxes(boxes), 1);
    EXPECT_EQ(boxes[0], snow.bounds());
}

namespace {

// A 160 x 120 point scene drawn into a retained target, frame after frame, and the same tree drawn
// whole by a fresh compositor for comparison.
class DamageRender : public testing::Test {
public:
    static constexpr int W = 160, H = 120;
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<Layer> toy = Layer::make();
    std::shared_ptr<ShapeLayer> pile = ShapeLayer::make();
    std::shared_ptr<SurfaceLayer> surface = SurfaceLayer::make();
    Compositor compositor;
    BitmapContext target{W, H, 1};
    double time = 0;

    DamageRender() {
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, W, H});
        surface->setFrame({0, 0, W, H});
        root->addSublayer(surface);
        Path mound;
        mound.moveTo({20, 10});
        mound.cubicTo({40, 40}, {80, 40}, {100, 10});
        mound.close();
        pile->setPath(mound);
        pile->setFillColor(Color::rgba(0.9, 0.95, 1, 0.9));
        pile->setShadowPath(mound);
        pile->setShadowOpacity(0.5);
        pile->setShadowRadius(2);
        root->addSublayer(pile);
        toy->setFrame({30, 60, 12, 12});
        toy->setBackgroundColor(Color::rgba(0.8, 0.1, 0.1, 1));
        toy->setShadowOpacity(0.6);
        toy->setShadowRadius(3);
        toy->setShadowOffset({0, -4});
        root->addSublayer(toy);
    }
    const Damage& frame() { return compositor.renderInto(*root, time += 1.0 / 60, target); }
    uint32_t& px(int x, int y) { return reinterpret_cast<uint32_t*>(target.mutableBytes() + y * target.bytesPerRow())[x]; }
    // Marks every pixel outside `keep` so that a frame drawing there shows.
    void markOutside(const Damage& keep) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inside = false;
                for (const DamageRect& r : keep.rects()) inside = inside || r.contains({x, y, 1, 1});
                if (!inside) px(x, y) = 0x12345678;
            }
    }
    // The target equals a whole drawing of the tree as it is now, except where marked.
    void expectSameAsWhole(const char* what) {
        Compositor fresh;
        const Image whole = fresh.render(*root, time, {W, H}, 1);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t mine = px(x, y);
                if (mine != 0x12345678 && mine != whole.pixel(x, y) && wrong++ < 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << mine << ", whole "
                                  << whole.pixel(x, y);
            }
    }
};

}  // namespace

TEST_F(DamageRender, OneSmallLayerMovingRedrawsOnlyAroundItsOldAndNewPlaceAndNothingElse) {
    frame();
    toy->setPosition({120, 90});
    const Damage& d = frame();
    ASSERT_FALSE(d.isEmpty());
    // Old place (30...42, rows 48...60 from the top) and new (114...126, 24...36), each with its
    // shadow 4 pt below and 3 pt of blur.
    const DamageRect around[] = {{18, 40, 36, 36}, {102, 16, 36, 36}};
    for (const DamageRect& r : d.rects())
        EXPECT_TRUE(around[0].contains(r) || around[1].contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_LT(d.area(), 2 * 36 * 36);

    // Pixels outside the damage stay untouched; inside, the frame equals a whole drawing.
    Damage keep = d;
    markOutside(keep);
    toy->setPosition({60, 90});
    Damage next = frame();
    for (const DamageRect& r : next.rects()) keep.add(r);
    markOutside(keep);
    expectSameAsWhole("after two moves");
    int marked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) marked += px(x, y) == 0x12345678;
    EXPECT_GT(marked, W * H / 2) << "most of the target was never drawn again";
}

TEST_F(DamageRender, AFrameWithNothingChangedDrawsNothing) {
    frame();
    toy->setPosition(toy->position());   // the same value
    auto elsewhere = Layer::make();      // another tree
    elsewhere->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    auto hidden = Layer::make();
    hidden->setHidden(true);
    root->addSublayer(hidden);
    frame();  // the hidden layer arrives: nothing shows
    markOutside(Damage{});
    hidden->setFrame({0, 0, 50, 50});
    hidden->setBackgroundColor(Color::rgba(0, 1, 0, 1));
    EXPECT_TRUE(frame().isEmpty());
    EXPECT_EQ(compositor.lastStats().layersDrawn, 0);
    EXPECT_EQ(px(5, 5), 0x12345678u);
}

// Snow far apart makes damage whose bounding box spans the target: a masked subtree between its
// boxes is not drawn at all (offscreen, each frame), and the frame still equals a whole drawing.
TEST_F(DamageRender, AMaskedSubtreeBetweenFarDamageIsNotDrawn) {
    auto badge = Layer::make();
    badge->setFrame({2, 2, 6, 6});
    badge->setBackgroundColor(Color::rgba(0.1, 0.6, 0.2, 1));
    toy->addSublayer(badge);
    auto mask = Layer::make();
    mask->setFrame({0, 0, 8, 12});
    mask->setBackgroundColor(Color::black());
    toy->setMask(mask);
    frame();
    BitmapContext& flakes = surface->drawable();
    flakes.setFillColor(Color::white(1, 0.9));
    flakes.fillEllipse({2, 2, 4, 4});
    flakes.fillEllipse({150, 110, 4, 4});
    surface->drawableChanged(Rect{2, 2, 4, 4});
    surface->drawableChanged(Rect{150, 110, 4, 4});
    const Damage& d = frame();
    ASSERT_GT(d.bounds().area(), W * H / 2);
    EXPECT_EQ(compositor.lastStats().layersCulled, 1);
    expectSameAsWhole("far flakes");
}

namespace {

struct Change {
    const char* name;
    std::function<void(DamageRender&)> apply;
};

class DamageChanges : public DamageRender, public testing::WithParamInterface<Change> {
public:
};

// A picture of clear, half and opaque pixels, for what the frame blends itself.
Image glassPicture(int w, int h) {
    BitmapContext c(w, h, 1);
    c.setFillColor(Color::rgba(0.2, 0.4, 1, 0.5));
    c.fillRect({0, 0, double(w), double(h) / 2});
    c.setFillColor(Color::rgba(1, 0.8, 0.1, 1));
    c.fillEllipse({2, 2, double(w) - 4, double(h) - 4});
    c.setFillColor(Color::rgba(0.1, 0.9, 0.3, 0.3));
    c.fillRect({double(w) / 3, 0, double(w) / 3, double(h)});
    return c.makeImage();
}

void paintFlake(DamageRender& t, Rect r) {
    BitmapContext& d = t.surface->drawable();
    d.setFillColor(Color::white(1, 0.9));
    d.fillEllipse(r);
    t.surface->drawableChanged(r);
}

}  // namespace

// The elf behind windows: a small picture in a masked holder whose mask spans its whole ledge.
// Moving it damages around its old and new place, not the mask's whole width, and the frame still
// equals a whole drawing (the picture is tall enough to be drawn offscreen in strips).
TEST_F(DamageRender, AMaskedSmallPictureDamagesAroundItselfNotTheWholeMask) {
    auto holder = Layer::make();
    holder->setFrame({0, 0, W, H});
    auto mask = ShapeLayer::make();
    mask->setFrame({0, 0, W, H});
    Path shown = Path::rect({0, 0, W, H / 2.0});
    mask->setPath(shown);
    mask->setFillColor(Color::black());
    holder->setMask(mask);
    auto sprite = Layer::make();
    sprite->setFrame({20, 5, 10, 110});
    sprite->setContents(glassPicture(10, 110));
    holder->addSublayer(sprite);
    root->addSublayer(holder);
    frame();
    sprite->setPosition({sprite->position().x + 7, sprite->position().y});
    const Damage& d = frame();
    EXPECT_LT(d.bounds().width, W / 2) << "the damage stays near the picture";
    expectSameAsWhole("moved behind the mask");
    EXPECT_EQ(px(32, 10), 0u) << "hidden where the mask hides it";
    EXPECT_NE(px(32, 85), 0u) << "shown where the mask shows it";
}


// Whatever changed, the retained target must end up exactly as a whole drawing of the new tree:
// damage that misses a place leaves stale pixels there.
TEST_P(DamageChanges, TheFrameEqualsAWholeDrawing) {
    paintFlake(*this, {70, 70, 5, 5});
    frame();
    GetParam().apply(*this);
    frame();
    expectSameAsWhole(GetParam().name);
    // And once more, for changes that take two frames to settle (an animation's next step).
    frame();
    expectSameAsWhole(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Render, DamageChanges,
    testing::Values(
        Change{"moved", [](DamageRender& t) { t.toy->setPosition({140, 20}); }},
        Change{"hidden", [](DamageRender& t) { t.toy->setHidden(true); }},
        Change{"removed", [](DamageRender& t) { t.toy->removeFromSuperlayer(); }},
        Change{"put below the pile", [](DamageRender& t) {
                   t.toy->setPosition({50, 20});
                   t.root->insertSublayer(t.toy, 1);
                   t.frame();
                   t.root->insertSublayer(t.pile, 2);  // only the order changes
               }},
        Change{"z position", [](DamageRender& t) {
                   t.toy->setPosition({50, 20});
                   t.frame();
                   t.pile->setZPosition(5);
               }},
        Change{"rotated", [](DamageRender& t) { t.toy->setTransform(AffineTransform::rotation(0.7).concat(AffineTransform::scale(2, 2))); }},
        Change{"shadow offset", [](DamageRender& t) { t.pile->setShadowOffset({6, -8}); }},
        Change{"shadow of its own drawing", [](DamageRender& t) { t.toy->setShadowRadius(8); }},
        Change{"parent opacity", [](DamageRender& t) { t.root->setOpacity(0.5); }},
        Change{"colour", [](DamageRender& t) { t.toy->setBackgroundColor(Color::rgba(0, 0, 1, 1)); }},
        Change{"path", [](DamageRender& t) { t.pile->setPath(Path::ellipse({10, 10, 140, 30})); }},
        Change{"mask added and moved", [](DamageRender& t) {
                   auto mask = Layer::make();
                   mask->setFrame({20, 0, 30, 30});
                   mask->setBackgroundColor(Color::black());
                   t.pile->setMask(mask);
                   t.frame();
                   mask->setPosition({80, 15});
               }},
        Change{"clipped by a container", [](DamageRender& t) {
                   auto box = Layer::make();
                   box->setFrame({20, 50, 30, 30});
                   t.root->addSublayer(box);
                   t.toy->setPosition({40, 70});
                   box->addSublayer(t.toy);
                   t.frame();
                   box->setMasksToBounds(true);
               }},
        Change{"flake repainted", [](DamageRender& t) {
                   BitmapContext& d = t.surface->drawable();
                   d.clearRect({70, 70, 5, 5});
                   t.surface->drawableChanged(Rect{70, 70, 5, 5});
                   paintFlake(t, {70, 66, 5, 5});
                   paintFlake(t, {150, 2, 5, 5});
               }},
        Change{"translucent picture under crossing damage", [](DamageRender& t) {
                   // Repaints in an L whose arms overlap: a picture blended once per damage
                   // rectangle would darken their corner.
                   auto glass = Layer::make();
                   glass->setFrame({20, 5, 100, 110});  // tall enough for the frame to blend it
                   glass->setContents(glassPicture(100, 110));
                   t.root->addSublayer(glass);
                   t.frame();
                   t.surface->drawableChanged(Rect{22, 8, 40, 6});  // over its half-clear corner
                   t.surface->drawableChanged(Rect{22, 8, 6, 100});
               }},
        Change{"surface repainted whole", [](DamageRender& t) {
                   t.surface->drawable().clearAll();
                   t.surface->drawableChanged();
               }},
        Change{"animated", [](DamageRender& t) {
                   BasicAnimation slide("position");
                   slide.to = Point{130, 30};
                   slide.duration = 0.05;
                   t.toy->addAnimation(slide, "slide", t.time);
               }}),
    [](const testing::TestParamInfo<Change>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

namespace {

// The 200 x 160 scene of the picture tests drawn by the painter alone: the background, then the
// picture at `rect` with `opacity`, turned by `angle` about its centre.
Image paintedByHand(const Image& picture, const Rect& rect, double opacity, double angle = 0) {
    BitmapContext painter(200, 160, 1);
    painter.setFillColor(Color::rgba(0.5, 0.1, 0.3, 0.8));
    painter.fillRect({0, 0, 200, 160});
    painter.setAlpha(opacity);
    painter.translate(rect.midX(), rect.midY());
    painter.rotate(angle);
    painter.translate(-rect.midX(), -rect.midY());
    painter.drawImage(picture, rect);
    return painter.makeImage();
}

int worstChannelDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 0xff) -
                                                 int((b.pixel(x, y) >> shift) & 0xff)));
    return worst;
}

// The picture tests' scene: a tinted background with the picture's layer on it.
struct GlassScene {
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<Layer> glass = Layer::make();
    explicit GlassScene(const Image& picture) {
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, 200, 160});
        root->setBackgroundColor(Color::rgba(0.5, 0.1, 0.3, 0.8));
        glass->setContents(picture);
        root->addSublayer(glass);
    }
};

}  // namespace

// A picture on whole pixels, tall enough that the painter would spread it over threads and so
// blended by the frame itself, looks as the painter draws it, with its own opacity and without.
TEST(DamageRenderPicture, APictureOnWholePixelsLooksAsThePainterDrawsIt) {
    const Image picture = glassPicture(121, 110);  // an odd width: four pixels at a time and the rest
    for (const double opacity : {1.0, 0.6}) {
        GlassScene scene(picture);
        scene.glass->setFrame({13, 17, 121, 110});
        scene.glass->setOpacity(opacity);
        Compositor compositor;
        const Image mine = compositor.render(*scene.root, 0, {200, 160}, 1);

        EXPECT_LE(worstChannelDifference(mine, paintedByHand(picture, {13, 17, 121, 110}, opacity)), 1)
            << "opacity " << opacity;
    }
}

// A picture drawn at half its size between pixels is drawn directly while it moves, then, once it
// rests, resampled once and blended from that raster: each way it looks as the painter draws it.
TEST(DamageRenderPicture, APictureDrawnSmallerLooksAsThePainterDrawsItMovingOrResting) {
    const Image picture = glassPicture(240, 220);
    GlassScene scene(picture);
    auto& glass = scene.glass;
    glass->setFrame({13.3, 17.6, 120, 110});
    Compositor compositor;
    BitmapContext target(200, 160, 1);
    struct Step {
        double opacity;
        int rasterised;  // pictures resampled in that frame
    };
    const Step steps[] = {{1, 0}, {0.7, 1}, {0.4, 0}};  // first seen, resting, still resting
    for (const Step& step : steps) {
        glass->setOpacity(step.opacity);
        compositor.renderInto(*scene.root, 0, target);
        EXPECT_EQ(compositor.lastStats().rasterised, step.rasterised) << "opacity " << step.opacity;
        const Image theirs = paintedByHand(picture, {13.3, 17.6, 120, 110}, step.opacity);
        EXPECT_LE(worstChannelDifference(target.makeImage(), theirs), 2) << "opacity " << step.opacity;
    }
}

// A picture swaying and sliding from frame to frame, tall enough that the painter would spread it
// over threads, is drawn apart and blended: it looks as the painter draws it, edges included.
TEST(DamageRenderPicture, APictureTurningAndMovingLooksAsThePainterDrawsIt) {
    const Image picture = glassPicture(97, 118);
    GlassScene scene(picture);
    auto& glass = scene.glass;
    Compositor compositor;
    BitmapContext target(200, 160, 1);
    for (int step = 0; step < 4; ++step) {
        const Rect rect{40.3 + 3.1 * step, 20.6 + 1.7 * step, 97, 118};
        const double angle = 0.06 * (step - 1.5), opacity = step == 2 ? 0.6 : 1;
        glass->setTransform({});
        glass->setFrame(rect);
        glass->setTransform(AffineTransform::rotation(angle));
        glass->setOpacity(opacity);
        compositor.renderInto(*scene.root, 0, target);
        EXPECT_LE(worstChannelDifference(target.makeImage(), paintedByHand(picture, rect, opacity, angle)), 2)
            << "step " << step;
    }
}

// The recording panel reports what a real panel would upload: around the old and new place only.
TEST(FakePanelDamage, OneSmallLayerMovingPresentsOnlyAroundItsOldAndNewPlace) {
    test::FakePanelFactory factory;
    auto panel = factory.makePanel(PanelLevel::AboveWindows, {0, 0, 400, 300}, "Tevra overlay");
    auto& fake = *factory.panels().front();
    auto backdrop = Layer::make();
    backdrop->setFrame({0, 0, 400, 300});
    backdrop->setBackgroundColor(Color::rgba(0, 0, 0.3, 0.2));
    panel->contentLayer()->addSublayer(backdrop);
    auto toy = Layer::make();
    toy->setFrame({10, 10, 32, 32});
    toy->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    panel->contentLayer()->addSublayer(toy);
    panel->orderFront();
    fake.render(0);
    EXPECT_EQ(fake.presentedDamage().bounds(), (DamageRect{0, 0, 400, 300})) << "the first frame is whole";

    toy->setPosition({300, 200});
    fake.render(0.1);
    const Damage& d = fake.presentedDamage();
    // Old: x 10...42, rows 258...290 from the top; new: x 284...316, rows 84...116. On whole
    // pixels, no more: a pixel around each would cut the server's damage into thin bands.
    const DamageRect oldPlace{10, 258, 32, 32}, newPlace{284, 84, 32, 32};
    ASSERT_EQ(d.rects().size(), 2u);
    for (const DamageRect& r : d.rects()) EXPECT_TRUE(r == oldPlace || r == newPlace) << r.x << "," << r.y;
    std::array<DamageRect, 4> boxes;
    EXPECT_EQ(d.uploadBoxes(boxes), 2) << "far apart and small: two boxes, not the whole panel";

    fake.render(0.2);
    EXPECT_TRUE(fake.presentedDamage().isEmpty()) << "nothing changed, nothing presented";

    // Edges within pixels take a pixel more for their antialiasing: x 283.5...315.5 and rows
    // 83.75...115.75 from the top (the old place lies within).
    toy->setPosition({299.5, 200.25});
    fake.render(0.3);
    ASSERT_EQ(fake.presentedDamage().rects().size(), 1u);
    EXPECT_EQ(fake.presentedDamage().rects()[0], (DamageRect{282, 82, 35, 35}));
}
