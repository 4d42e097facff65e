// How a frame's boxes are laid out for the X server's banded damage regions, and which tiles of a
// mostly clear picture its window's shape shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/linux/X11ShmImage.h"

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

}  // namespace
}  // namespace tevra
