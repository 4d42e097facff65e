// How a frame's boxes are laid out for the X server's banded damage regions.

#include <gtest/gtest.h>

#include <random>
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

}  // namespace
}  // namespace tevra
