/*
 * Checks the path from a wallpaper id to its placeholder picture and on to a file. The id's bytes
 * are hashed, the hash seeds a SplitMix64 generator, and its draws in a fixed order place and
 * colour what is painted, so one id gives one picture. Two helpers compare a pixel with a colour
 * and two pictures with each other. The last tests cover the sample points of a hill's ridge and
 * the writing of a picture, which leaves no stray file when it fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "events/WallpaperManager.h"
#include "platform/Image.h"
#include "platform/SplitMix64.h"
#include "support/TempDir.h"

using namespace tevra;
using namespace tevra::test;

namespace {

constexpr auto kBasis = WallpaperManager::fnvOffsetBasis;

// The first argument is the hash so far, which is why an empty string returns the basis unchanged
// and why a text hashed in two calls gives the same value as in one.
TEST(WallpaperHash, IsSixtyFourBitFnv1a) {
    EXPECT_EQ(WallpaperManager::fnv1a64(kBasis, ""), 0xcbf29ce484222325ull);
    EXPECT_EQ(WallpaperManager::fnv1a64(kBasis, "a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(WallpaperManager::fnv1a64(kBasis, "foobar"), 0x85944171f73967e8ull);
    // Bytes, not characters: a non-ASCII id hashes its UTF-8 bytes one by one.
    EXPECT_EQ(WallpaperManager::fnv1a64(WallpaperManager::fnv1a64(kBasis, "\xc3"), "\xa9"),
              WallpaperManager::fnv1a64(kBasis, "\xc3\xa9"));
}

struct HsvCase {
    double h;
    double r, g, b;  // at full saturation and value
};

class HsvSectors : public testing::TestWithParam<HsvCase> {};

TEST_P(HsvSectors, GiveTheirSixCombinations) {
    const HsvCase c = GetParam();
    const Color full = WallpaperManager::hsvColor(c.h, 1, 1);
    EXPECT_NEAR(full.r, c.r, 1e-9);
    EXPECT_NEAR(full.g, c.g, 1e-9);
    EXPECT_NEAR(full.b, c.b, 1e-9);
    EXPECT_EQ(full.a, 1);
    // Saturation and value: chroma s·v over the grey v − s·v.
    const Color soft = WallpaperManager::hsvColor(c.h, 0.5, 0.8);
    // Here s·v = 0.5 × 0.8 = 0.4 and v − s·v = 0.4, so a full channel becomes 0.8 and an empty one
    // 0.4; the green 0.6 of hue 0.1 becomes 0.64.
    EXPECT_NEAR(soft.r, 0.4 * c.r + 0.4, 1e-9);
    EXPECT_NEAR(soft.g, 0.4 * c.g + 0.4, 1e-9);
    EXPECT_NEAR(soft.b, 0.4 * c.b + 0.4, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Wallpapers, HsvSectors,
                         testing::Values(HsvCase{0.0, 1, 0, 0}, HsvCase{0.1, 1, 0.6, 0}, HsvCase{0.25, 0.5, 1, 0},
                                         HsvCase{0.4, 0, 1, 0.4}, HsvCase{0.55, 0, 0.7, 1},
                                         HsvCase{0.7, 0.2, 0, 1}, HsvCase{0.9, 1, 0, 0.6},
                                         // Hue wraps: only its fractional part counts.
                                         HsvCase{1.25, 0.5, 1, 0}));

uint32_t rgbOf(Color c) {
    // Clamping comes before the packing because a channel above 255 would spill into its
    // neighbour's bits.
    auto to8 = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (to8(c.r) << 16) | (to8(c.g) << 8) | to8(c.b);
}

void expectNear(uint32_t pixel, Color expected, int tolerance = 3) {
    const uint32_t want = rgbOf(expected);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int((pixel >> shift) & 255), int((want >> shift) & 255), tolerance)
            << std::hex << "pixel " << pixel << " want " << want;
}

TEST(WallpaperPlaceholder, TakesItsDrawsInOrderAndPaintsThem) {
    const WallpaperID id("winter_wallpaper_03");
    int draws = 0;
    const auto picture = WallpaperManager::placeholderImage(id, 960, 540, &draws);
    ASSERT_TRUE(picture);
    // 1 hue, 420 dots × 4, the moon's 2, three hills × 9 and the trees' 14 × 2.
    EXPECT_EQ(draws, 1738);
    EXPECT_EQ(picture->pixelWidth(), 960);
    EXPECT_EQ(picture->pixelHeight(), 540);

    SplitMix64 rng(WallpaperManager::fnv1a64(kBasis, id.rawValue));
    const double hue = rng.nextUnit() * 0.38 + 0.48;
    // Skips the 420 × 4 draws of the dots, so the next two are the moon's. The test repeats the
    // painter's order, and a draw added or dropped before the moon would move it away from the
    // spot worked out here.
    for (int i = 0; i < 1680; ++i) rng.nextUnit();
    const double moonX = (rng.nextUnit() * 0.7 + 0.15) * 960;
    // The factor is 0.85 − 0.68 as a double. The moon's centre lies from 0.68 to 0.85 of the
    // height, at least 367 of 540 up, while the back ridge ends at about 294.
    const double moonY = (rng.nextUnit() * 0.16999999999999993 + 0.68) * 540;

    // The moon's disc, its glow beside it, and the front hill along the bottom (no hill reaches
    // the moon: the back ridge tops out at 0.545 of the height).
    expectNear(picture->pixelYUp(int(moonX), int(moonY)), Color::rgba(1, 0.98, 0.9));
    expectNear(picture->pixelYUp(480, 0), WallpaperManager::hsvColor(hue, 0.06, 0.94));
    expectNear(picture->pixelYUp(5, 0), WallpaperManager::hsvColor(hue, 0.06, 0.94));
    // Opaque everywhere.
    EXPECT_EQ(picture->pixelYUp(0, 539) >> 24, 255u);
    EXPECT_EQ(picture->pixelYUp(959, 270) >> 24, 255u);
}

bool samePixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    // Only width × 4 bytes of a row are compared, as bytesPerRow may be longer and the rest is not
    // picture. The sizes are checked first so the loop stays inside both.
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.bytes() + y * a.bytesPerRow(), b.bytes() + y * b.bytesPerRow(), size_t(a.pixelWidth()) * 4))
            return false;
    return true;
}

TEST(WallpaperPlaceholder, IsTheSameForOneIdAndDiffersBetweenIds) {
    const auto a1 = WallpaperManager::placeholderImage(WallpaperID("a"), 480, 270);
    const auto a2 = WallpaperManager::placeholderImage(WallpaperID("a"), 480, 270);
    const auto b = WallpaperManager::placeholderImage(WallpaperID("b"), 480, 270);
    ASSERT_TRUE(a1 && a2 && b);
    EXPECT_TRUE(samePixels(*a1, *a2));
    EXPECT_FALSE(samePixels(*a1, *b));
    // The empty id is drawn from the offset basis itself.
    int draws = 0;
    EXPECT_TRUE(WallpaperManager::placeholderImage(WallpaperID(""), 480, 270, &draws));
    EXPECT_EQ(draws, 1738);
    EXPECT_FALSE(WallpaperManager::placeholderImage(WallpaperID("a"), 0, 270));
}

TEST(WallpaperPlaceholder, RidgeEndsAtTheEdgeOnlyWhenAStepLandsThere) {
    using V = std::vector<double>;
    EXPECT_EQ(WallpaperManager::ridgeSampleXs(16, 8), (V{0, 8, 16}));
    // From 16 the next step would be 24, past the width, so the last 4 are not sampled and no
    // point is added at 20. A width of 3840 is 480 steps of 8 and gives 481 points, as both ends
    // count.
    EXPECT_EQ(WallpaperManager::ridgeSampleXs(20, 8), (V{0, 8, 16}));
    EXPECT_EQ(WallpaperManager::ridgeSampleXs(3, 2), (V{0, 2}));
    EXPECT_EQ(WallpaperManager::ridgeSampleXs(3840, 8).size(), 481u);
    EXPECT_EQ(WallpaperManager::ridgeSampleXs(3840, 8).back(), 3840);
}

class WallpaperWriter : public testing::Test {
protected:
    TempDir temp;
    Image picture = *WallpaperManager::placeholderImage(WallpaperID("w"), 64, 36);
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t entries() const {
        return size_t(std::distance(std::filesystem::directory_iterator(temp.path()), {}));
    }
};

TEST_F(WallpaperWriter, WritesAReadablePictureAndReplacesAnOldOne) {
    const auto target = temp.path() / "w.png";
    std::ofstream(target) << "old";
    ASSERT_TRUE(WallpaperManager::writeImage(picture, target, WallpaperManager::ImageType::PNG));
    const auto back = Image::load(target.string(), 1);
    ASSERT_TRUE(back);
    EXPECT_TRUE(samePixels(*back, picture));
    EXPECT_EQ(entries(), 1u);  // no temporary left beside it
}

TEST_F(WallpaperWriter, FailuresLeaveNothingBehind) {
    // A folder that does not exist.
    EXPECT_FALSE(WallpaperManager::writeImage(picture, temp.path() / "missing" / "w.png",
                                              WallpaperManager::ImageType::PNG));
    // The writer does not create the folder itself, so a caller has to do it first.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
    // A folder in the target's place stays.
    std::filesystem::create_directory(temp.path() / "taken.png");
    EXPECT_FALSE(WallpaperManager::writeImage(picture, temp.path() / "taken.png", WallpaperManager::ImageType::PNG));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "taken.png"));
    // No picture at all.
    EXPECT_FALSE(WallpaperManager::writeImage(Image(), temp.path() / "null.png", WallpaperManager::ImageType::PNG));
    // The one entry is the taken.png folder; a temporary or a null.png left behind would raise the
    // count.
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
