// How a frame's boxes are laid out for the X server's banded damage regions, which tiles of a
// mostly clear picture its window's shape shows, and, on a private X server without a compositing
// manager, what a translucent window shows and how often it is reshaped.

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/linux/X11ShmImage.h"
#include "support/XClient.h"
#include "support/XvfbServer.h"

namespace tevra {
namespace {

struct BandingCase {
    const char* name;
    std::vector<DamageRect> boxes;
    std::vector<DamageRect> expected;
};

TEST(ServerBanding, LaysBoxesOnWholeBandsJoinedAlongEachBand) {
    const DamageRect within{0, 0, 200, 50};
    const BandingCase cases[] = {
        {"a box of two bands beside one of one, near: joined where they share a band",
         {{0, 0, 10, 8}, {20, 0, 10, 16}},
         {{0, 0, 30, 8}, {20, 8, 10, 8}}},
        {"ragged rows grow to whole bands, one box while the columns stay",
         {{5, 3, 4, 6}},
         {{5, 0, 4, 16}}},
        {"far apart in one band: apart", {{0, 0, 4, 4}, {100, 0, 4, 4}}, {{0, 0, 4, 8}, {100, 0, 4, 8}}},
        {"the whole picture: one box, the last band cut at the bottom", {{0, 0, 200, 50}}, {{0, 0, 200, 50}}},
        {"overlapping boxes: one", {{10, 10, 20, 4}, {25, 12, 20, 2}}, {{10, 8, 35, 8}}},
        {"outside the picture: cut or dropped", {{190, 45, 30, 30}, {300, 0, 5, 5}}, {{190, 40, 10, 10}}},
        {"bands apart stay apart", {{0, 0, 8, 8}, {0, 24, 8, 8}}, {{0, 0, 8, 8}, {0, 24, 8, 8}}},
    };
    ServerBanding banding;
    for (const BandingCase& c : cases) {
        banding.lay(c.boxes, within, 8, 16);
        EXPECT_EQ(banding.out, c.expected) << c.name;
    }
}

// Whatever comes in, every pixel is covered, nothing outside, no pixel twice, and no box has an
// edge inside another's rows, which is what keeps the server from cutting boxes.
TEST(ServerBanding, CoversEveryPixelOnceWithEdgesOnTheBandGrid) {
    const DamageRect within{0, 0, 300, 203};
    std::mt19937 random(7);
    ServerBanding banding;
    for (int round = 0; round < 40; ++round) {
        std::vector<DamageRect> boxes;
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i)
            boxes.push_back({int(random() % 320) - 10, int(random() % 220) - 10, 1 + int(random() % 40),
                             1 + int(random() % 30)});
        banding.lay(boxes, within, 8, 16);
        std::vector<int> covered(size_t(within.width * within.height), 0);
        for (const DamageRect& b : banding.out) {
            ASSERT_TRUE(within.contains(b));
            EXPECT_EQ(b.y % 8, 0);
            EXPECT_TRUE(b.maxY() % 8 == 0 || b.maxY() == within.maxY());
            for (int y = b.y; y < b.maxY(); ++y)
                for (int x = b.x; x < b.maxX(); ++x) ++covered[size_t(y * within.width + x)];
        }
        for (const DamageRect& box : boxes) {
            const DamageRect r = box.intersected(within);
            for (int y = r.y; y < r.maxY(); ++y)
                for (int x = r.x; x < r.maxX(); ++x) ASSERT_GE(covered[size_t(y * within.width + x)], 1);
        }
        for (const int n : covered) ASSERT_LE(n, 1);
    }
}

// A 100 x 70 picture: tiles of 32 pixels, four columns and three rows, the last ones cut short.
struct InkPicture {
    static constexpr int w = 100, h = 70;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(w * h), 0);
    InkTiles tiles;
    InkPicture() { tiles.reset(w, h); }
    void set(int x, int y, uint32_t argb) { pixels[size_t(y * w + x)] = argb; }
    void look(const DamageRect& box) {
        tiles.look(reinterpret_cast<const uint8_t*>(pixels.data()), w * 4, {&box, 1});
    }
    std::vector<DamageRect> show(bool shrink, int margin = 0) {
        const auto boxes = tiles.show(shrink, margin);
        return {boxes.begin(), boxes.end()};
    }
};

TEST(InkTiles, ShowsTheTilesHoldingAnyInkJoinedAlongRowsAndDown) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> ink;  // pixels given an alpha of 1
        std::vector<DamageRect> expected;
    };
    const Case cases[] = {
        {"nothing drawn: nothing shown", {}, {}},
        {"one faint pixel shows its tile", {{40, 5}}, {{32, 0, 32, 32}}},
        {"the corner tile, cut at the picture's edges", {{99, 69}}, {{96, 64, 4, 6}}},
        {"tiles side by side: one box", {{0, 0}, {33, 1}, {70, 2}}, {{0, 0, 96, 32}}},
        {"the same run on the next row: the box grows", {{0, 0}, {40, 0}, {0, 40}, {40, 40}}, {{0, 0, 64, 64}}},
        {"a gap of one tile: apart", {{0, 0}, {70, 0}}, {{0, 0, 32, 32}, {64, 0, 32, 32}}},
    };
    for (const Case& c : cases) {
        InkPicture picture;
        for (const auto& [x, y] : c.ink) picture.set(x, y, 0x01000000);
        picture.look({0, 0, InkPicture::w, InkPicture::h});
        EXPECT_EQ(picture.tiles.missesInk(), !c.ink.empty()) << c.name;
        EXPECT_EQ(picture.show(true), c.expected) << c.name;
        EXPECT_FALSE(picture.tiles.missesInk()) << c.name;
        EXPECT_FALSE(picture.tiles.showsClear()) << c.name;
    }
}

// A frame's damage covers a little of a tile: the tile is judged on all its pixels, and a tile
// that went clear leaves the shape only when asked to shrink.
TEST(InkTiles, JudgesAWholeTileFromABoxOfItAndShrinksOnlyWhenAsked) {
    InkPicture picture;
    picture.set(40, 5, 0xff000000);
    picture.set(60, 30, 0x80808080);
    picture.set(5, 40, 0xffffffff);
    picture.look({0, 0, InkPicture::w, InkPicture::h});
    picture.show(true);

    // Cleared, but its tile still holds another pixel: still inked.
    picture.set(40, 5, 0);
    picture.look({40, 5, 1, 1});
    EXPECT_FALSE(picture.tiles.showsClear());

    // Colour without alpha is clear (premultiplied pixels); both tiles are now clear.
    picture.set(60, 30, 0x00808080);
    picture.set(5, 40, 0);
    picture.look({60, 30, 1, 1});
    picture.look({5, 40, 1, 1});
    EXPECT_TRUE(picture.tiles.showsClear());
    EXPECT_FALSE(picture.tiles.missesInk());
    EXPECT_EQ(picture.show(false), (std::vector<DamageRect>{{32, 0, 32, 32}, {0, 32, 32, 32}}));
    EXPECT_TRUE(picture.tiles.showsClear());

    // New ink elsewhere is missed until shown; shrinking then drops the clear tiles.
    picture.set(99, 0, 0x01000000);
    picture.look({90, 0, 10, 10});
    EXPECT_TRUE(picture.tiles.missesInk());
    EXPECT_EQ(picture.show(true), (std::vector<DamageRect>{{96, 0, 4, 32}}));
    EXPECT_FALSE(picture.tiles.showsClear());

    // Room to grow into goes round new ink only, cut at the picture's edges, and leaves on a
    // shrink once the ink has not spread into it.
    picture.set(99, 0, 0);
    picture.look({99, 0, 1, 1});
    picture.set(5, 5, 0xff000000);
    picture.look({5, 5, 1, 1});
    EXPECT_EQ(picture.show(true, 1), (std::vector<DamageRect>{{0, 0, 64, 64}}));
    EXPECT_EQ(picture.show(true, 1), (std::vector<DamageRect>{{0, 0, 32, 32}}));
    picture.set(99, 69, 0xff000000);
    picture.look({99, 69, 1, 1});
    EXPECT_EQ(picture.show(false, 1), (std::vector<DamageRect>{{0, 0, 32, 32}, {64, 32, 36, 38}}));

    // A new size starts clear, with nothing shown.
    picture.tiles.reset(40, 40);
    EXPECT_FALSE(picture.tiles.missesInk());
    EXPECT_EQ(picture.show(true), std::vector<DamageRect>{});
}


// A translucent (depth 32) window on a private X server with no compositing manager, which shows
// every pixel of it opaque.
class OpaqueWindowTest : public testing::Test {
protected:
    static constexpr int w = 200, h = 100;
    static constexpr int atX = 50, atY = 30;  // on the root

    void SetUp() override {
        std::string why;
        m_server = test::XvfbServer::start("320x200x24", &why, 60);
        if (!m_server) GTEST_SKIP() << "needs an X server: " << why;
        c = xcb_connect(m_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            if (d.data->depth == 32)
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !visual; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) visual = v.data->visual_id;
        if (!visual) GTEST_SKIP() << "the X server has no 32-bit visual";
        const xcb_colormap_t colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, root, visual);
        window = xcb_generate_id(c);
        const uint32_t values[] = {0, 0, 1, colormap};
        xcb_create_window(c, 32, window, root, atX, atY, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        xcb_map_window(c, window);
        test::syncWith(c);
        image = std::make_unique<X11ShmImage>(c, window);
    }
    void TearDown() override {
        image.reset();
        if (c) xcb_disconnect(c);
    }

    uint32_t* pixels() { return reinterpret_cast<uint32_t*>(image->bitmap(w, h, 1)->mutableBytes()); }
    void fill(const DamageRect& r, uint32_t argb) {
        uint32_t* p = pixels();
        for (int y = r.y; y < r.maxY(); ++y)
            for (int x = r.x; x < r.maxX(); ++x) p[y * w + x] = argb;
    }
    // What the window shows (0xRRGGBB, rows from the top) and its bounding shape.
    std::vector<uint32_t> shown() {
        std::vector<uint32_t> out;
        auto* r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
        if (!r) return out;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
        for (int i = 0; i < w * h; ++i) out.push_back(data[i] & 0xffffff);
        std::free(r);
        return out;
    }
    std::vector<DamageRect> shape() {
        std::vector<DamageRect> out;
        auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (!r) return out;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
            out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
        std::free(r);
        return out;
    }

    std::unique_ptr<test::XvfbServer> m_server;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0, window = 0;
    std::unique_ptr<X11ShmImage> image;
};

// A white block slides across the window at 30 frames a second, trailing a faint glow: the window
// is reshaped a few times a second, not every frame; whatever its shape holds is white ink (the
// block now or where it just was), never black; and once the block stops the shape is exactly it.
TEST_F(OpaqueWindowTest, ACutoutIsReshapedAFewTimesASecondAndItsShapeHoldsOnlyInk) {
    image->setShowMode(ShowMode::Cutout);
    pixels();
    const uint64_t before = image->shapeRequests();
    const int frames = 90;
    DamageRect block{10, 40, 20, 20};
    double now = 0;
    for (int i = 0; i < frames; ++i) {
        now = i / 30.0;
        const DamageRect old = block;
        fill(old.united({old.x - 4, old.y, 4, old.height}), 0);
        block.x = 10 + i;
        fill({block.x - 4, block.y, 4, block.height}, 0x40404040);  // faint: no ink
        fill(block, 0xffffffff);
        const DamageRect changed = old.united({block.x - 4, block.y, block.width + 4, block.height});
        image->upload({&changed, 1});
        image->shapeCutout(now);
        if (i % 15 != 7) continue;
        const std::vector<uint32_t> seen = shown();
        ASSERT_EQ(seen.size(), size_t(w * h));
        int inShape = 0;
        for (const DamageRect& r : shape())
            for (int y = r.y; y < r.maxY(); ++y)
                for (int x = r.x; x < r.maxX(); ++x, ++inShape)
                    ASSERT_EQ(seen[size_t(y * w + x)], 0xffffffu) << "frame " << i << " at " << x << "," << y;
        EXPECT_GT(inShape, 0) << "frame " << i;
    }
    // Three seconds: at most one shape every quarter second (a cut and its runs each), where
    // reshaping every frame would have sent 180.
    const uint64_t sent = image->shapeRequests() - before;
    EXPECT_LE(sent, uint64_t(2 * (3 / X11ShmImage::cutoutShapeEvery + 1))) << sent;
    EXPECT_GT(sent, 2u);

    // The block stops: its last outline goes once due, then nothing more is sent for still frames.
    EXPECT_GT(image->shapeCutout(now + 0.01), 0);
    EXPECT_EQ(image->shapeCutout(now + 1), 0);
    EXPECT_EQ(shape(), (std::vector<DamageRect>{block}));
    const uint64_t still = image->shapeRequests();
    for (int i = 0; i < 30; ++i) {
        image->upload({&block, 1});
        EXPECT_EQ(image->shapeCutout(now + 2 + i / 30.0), 0);
    }
    EXPECT_EQ(image->shapeRequests(), still);
}

// The backdrop's mode: the picture over a copy of the root picture beneath the window, the
// window left whole however its picture changes.
TEST_F(OpaqueWindowTest, OverBackgroundBlendsThePictureOverTheRootPictureAndNeverReshapes) {
    const xcb_pixmap_t rootPicture = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, rootPicture, root, 320, 200);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t light = 0xc8d8e8, dark = 0x203040;
    xcb_create_gc(c, gc, rootPicture, XCB_GC_FOREGROUND, &light);
    const xcb_rectangle_t all{0, 0, 320, 200};
    xcb_poly_fill_rectangle(c, rootPicture, gc, 1, &all);
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &dark);
    const xcb_rectangle_t corner{atX, atY, 10, 10};  // the window's top left corner
    xcb_poly_fill_rectangle(c, rootPicture, gc, 1, &corner);
    test::syncWith(c);

    image->setShowMode(ShowMode::OverBackground);
    image->setBackground(rootPicture, atX, atY, 0);
    pixels();
    image->uploadAll();
    const uint64_t before = image->shapeRequests();
    for (int i = 0; i < 30; ++i) {
        fill({20 + i, 50, 1, 1}, 0xffffffff);
        fill({100, 50, 1, 1}, i % 2 ? 0x80808080u : 0u);  // half-white, premultiplied
        const DamageRect changed{20, 50, 90, 1};
        image->upload({&changed, 1});
    }
    EXPECT_EQ(image->shapeRequests(), before);
    const std::vector<uint32_t> seen = shown();
    ASSERT_EQ(seen.size(), size_t(w * h));
    auto at = [&](int x, int y) { return seen[size_t(y * w + x)]; };
    // Where the picture is clear: the root picture beneath, its corner too.
    EXPECT_EQ(at(150, 80), light);
    EXPECT_EQ(at(3, 3), dark);
    EXPECT_EQ(at(20, 50), 0xffffffu);
    // Half white over light: each channel halfway to white.
    const uint32_t half = at(100, 50);
    for (int shift : {0, 8, 16}) {
        const int got = int((half >> shift) & 0xff), under = int((light >> shift) & 0xff);
        EXPECT_NEAR(got, 0x80 + under * 127 / 255, 1) << shift;
    }
}

// Without a root picture the backdrop lies on the root's plain colour, kept as one colour rather
// than a copy of the window's size; a new colour shows with the next whole upload.
TEST_F(OpaqueWindowTest, OverBackgroundWithoutARootPictureBlendsOverThePlainColour) {
    image->setShowMode(ShowMode::OverBackground);
    const uint32_t plain = 0x3a5f8c, later = 0x805020;
    image->setBackground(0, atX, atY, plain);
    pixels();
    fill({20, 50, 1, 1}, 0xffffffff);
    fill({100, 50, 1, 1}, 0x80808080u);  // half-white, premultiplied
    image->uploadAll();
    const uint64_t before = image->shapeRequests();
    for (uint32_t colour : {plain, later}) {
        SCOPED_TRACE(colour);
        image->setBackground(0, atX, atY, colour);
        image->uploadAll();
        const std::vector<uint32_t> seen = shown();
        ASSERT_EQ(seen.size(), size_t(w * h));
        auto at = [&](int x, int y) { return seen[size_t(y * w + x)]; };
        EXPECT_EQ(at(0, 0), colour);
        EXPECT_EQ(at(w - 1, h - 1), colour);
        EXPECT_EQ(at(20, 50), 0xffffffu);
        const uint32_t half = at(100, 50);
        for (int shift : {0, 8, 16}) {
            const int got = int((half >> shift) & 0xff), under = int((colour >> shift) & 0xff);
            EXPECT_NEAR(got, 0x80 + under * 127 / 255, 1) << shift;
        }
    }
    EXPECT_EQ(image->shapeRequests(), before);
}

}  // namespace
}  // namespace tevra
