#include <gtest/gtest.h>

#include <cmath>

#include "state/FallbackArt.h"

namespace tevra {
namespace {

// A pixel that should be (close to) a colour; alpha 0 means "transparent". y counts up from the
// bottom row, like the drawings.
struct Probe {
    int x, y;
    Color color;
};

// The name goes straight to fallbackImage, so it selects the picture. An empty probe list still
// checks the size, as in the row for winter_drift_clump_leaf.
struct PlaceholderCase {
    const char* name;
    int width, height;
    std::vector<Probe> probes;
};

constexpr Color kClear = Color::clear();
Color rgb(double r, double g, double b, double a = 1) { return Color::rgba(r, g, b, a); }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaceholderCase. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

::testing::AssertionResult near(Color got, Color want, double tolerance = 0.03) {
    // When the wanted alpha is 0 only the alpha is compared, because the colour of an invisible
    // pixel says nothing. Otherwise each of the four channels may differ by the tolerance, which
    // leaves room for 8-bit rounding and soft edges.
    const bool ok = want.a == 0 ? got.a < 0.02
                                : std::abs(got.a - want.a) <= tolerance && std::abs(got.r - want.r) <= tolerance &&
                                      std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", α " << got.a
                                         << ") want (" << want.r << ", " << want.g << ", " << want.b << ", α "
                                         << want.a << ")";
}

class Placeholder : public testing::TestWithParam<PlaceholderCase> {};

TEST_P(Placeholder, HasItsSizeAndKeyPixels) {
    const PlaceholderCase& c = GetParam();
    const Image image = fallbackImage(c.name);
    // Fatal, so that a null image ends the case before its pixels are read.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelWidth(), c.width);
    EXPECT_EQ(image.pixelHeight(), c.height);
    EXPECT_EQ(image.scale(), 1.0);
    // Mirrored rows show a flipped picture: in the 150 pixel high hat, y 19 and y 130 are mirror
    // images (149 - 19 = 130), yet one must be coal and the other clear. The bow does the same
    // with 5 and 106 of 112 rows.
    for (const Probe& p : c.probes)
        EXPECT_TRUE(near(image.colorAtYUp(p.x, p.y), p.color)) << "at (" << p.x << ", " << p.y << ")";
}

const Color kGreen = rgb(0.18, 0.49, 0.29), kRed = rgb(0.85, 0.23, 0.23), kGold = rgb(0.95, 0.7, 0.24);
// The hat row also expects kCoal under 12 % white, worked out per channel: 0.13 * 0.88 + 0.12 =
// 0.2344.
const Color kCoal = rgb(0.13, 0.13, 0.16), kHatRed = rgb(0.82, 0.17, 0.2), kDarkRed = rgb(0.6, 0.1, 0.14);

// The probes include one pair per picture that tells it from its upside-down copy.
INSTANTIATE_TEST_SUITE_P(
    All, Placeholder,
    testing::Values(
        PlaceholderCase{"winter_particle_flake_01", 16, 16, {{8, 8, Color::white(1, 0.97)}, {0, 0, kClear}, {15, 15, kClear}}},
        PlaceholderCase{"winter_particle_flake_02", 32, 32, {{16, 16, Color::white(1, 0.98)}, {16, 23, Color::white(1, 0.6)}, {0, 31, kClear}}},
        PlaceholderCase{"winter_particle_bokeh_01", 64, 64, {{32, 32, Color::white(1, 0.74)}, {32, 57, Color::white(1, 0.25)}, {63, 0, kClear}}},
        PlaceholderCase{"winter_drift_clump_01", 20, 20, {{10, 10, Color::white(1, 0.99)}, {0, 0, kClear}}},
        PlaceholderCase{"winter_drift_clump_leaf", 20, 20, {}},  // the earlier test wins
        PlaceholderCase{"autumn_leaf_1", 40, 40, {{20, 20, rgb(0.85, 0.42, 0.12)}, {20, 27, rgb(0.85, 0.42, 0.12)}, {3, 3, kClear}}},
        PlaceholderCase{"autumn_leaf_2", 40, 40, {{20, 20, rgb(0.8, 0.65, 0.15)}, {36, 36, kClear}}},
        PlaceholderCase{"winter_garland_tuft_01", 164, 86, {{82, 43, kGreen}, {82, 3, kClear}, {2, 43, kClear}}},
        PlaceholderCase{"winter_garland_bauble_gold", 84, 100, {{42, 40, kGold}, {42, 90, kGold}, {10, 90, kClear}}},
        PlaceholderCase{"winter_garland_bauble_green", 84, 100, {{42, 40, rgb(0.31, 0.66, 0.4)}, {42, 90, kGold}}},
        PlaceholderCase{"winter_garland_bauble_01", 84, 100, {{42, 40, kRed}, {42, 90, kGold}, {42, 9, kRed}, {42, 97, kClear}}},
        PlaceholderCase{"winter_garland_pinecone", 82, 100, {{41, 45, rgb(0.54, 0.35, 0.23)}, {41, 4, rgb(0.54, 0.35, 0.23)}, {41, 95, kClear}}},
        PlaceholderCase{"winter_garland_holly", 164, 62, {{82, 31, kRed}, {40, 31, kGreen}, {124, 31, kGreen}, {82, 58, kClear}}},
        PlaceholderCase{"winter_garland_bow", 132, 112, {{55, 5, kRed}, {77, 5, kRed}, {20, 5, kClear}, {35, 72, kRed}, {55, 106, kClear}}},
        PlaceholderCase{"winter_snowman_ball", 160, 160, {{80, 80, Color::white(1)}, {0, 0, kClear}, {159, 159, kClear}}},
        PlaceholderCase{"winter_snowman_face", 120, 100, {{36, 65, kCoal}, {72, 65, kCoal}, {36, 34, kClear}, {34, 24, kCoal}, {60, 48, rgb(0.96, 0.52, 0.13)}, {5, 95, kClear}}},
        PlaceholderCase{"winter_snowman_buttons", 36, 120, {{18, 22, kCoal}, {18, 62, kCoal}, {18, 102, kCoal}, {18, 10, kClear}, {18, 40, kClear}}},
        PlaceholderCase{"winter_snowman_arm", 160, 90, {{8, 17, rgb(0.42, 0.27, 0.16)}, {6, 74, kClear}, {140, 66, rgb(0.42, 0.27, 0.16)}}},
        PlaceholderCase{"winter_snowman_scarf", 200, 150, {{20, 120, kHatRed}, {140, 55, kDarkRed}, {142, 39, rgb(0.98, 0.94, 0.9)}, {20, 30, kClear}}},
        PlaceholderCase{"winter_snowman_hat", 150, 150, {{75, 40, kHatRed}, {75, 109, kCoal}, {10, 19, kCoal}, {10, 130, kClear}, {46, 100, rgb(0.13 * 0.88 + 0.12, 0.13 * 0.88 + 0.12, 0.16 * 0.88 + 0.12)}}},
        PlaceholderCase{"winter_snowman_top", 150, 150, {{75, 40, kHatRed}}},
        PlaceholderCase{"winter_tree_main", 360, 500, {{180, 40, rgb(0.45, 0.28, 0.16)}, {180, 150, rgb(0.13, 0.46, 0.22)}, {180, 300, rgb(0.13, 0.52, 0.22)}, {180, 420, rgb(0.13, 0.58, 0.22)}, {180, 459, rgb(0.13, 0.58, 0.22)}, {20, 490, kClear}, {20, 20, kClear}}},
        PlaceholderCase{"", 64, 64, {{32, 32, rgb(1, 0, 0.8, 0.35)}, {0, 0, kClear}, {2, 61, kClear}, {5, 58, rgb(1, 0, 0.8, 0.35)}}},
        PlaceholderCase{"winter_sleigh", 64, 64, {{32, 32, rgb(1, 0, 0.8, 0.35)}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The name contains both words. A width of 20 and a nearly opaque white centre are what the clump
// rows expect, while the autumn leaf rows are 40 wide and coloured.
TEST(FallbackArt, TheClumpTestComesBeforeTheLeaf) {
    const Image image = fallbackImage("x_clump_leaf_1");
    EXPECT_EQ(image.pixelWidth(), 20);
    EXPECT_TRUE(near(image.colorAtYUp(10, 10), Color::white(1, 0.99)));
}

TEST(FallbackArt, EachCallDrawsTheSamePictureAnew) {
    const Image a = fallbackImage("winter_snowman_ball");
    const Image b = fallbackImage("winter_snowman_ball");
    // Different identities show that the second call did not hand back the first image, so the
    // equal pixels below come from a second drawing.
    EXPECT_NE(a.identity(), b.identity());
    int speckled = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            // Fatal, so the first differing pixel ends the test instead of reporting up to 25600
            // failures.
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y));
            const Color c = a.colorAt(x, y);
            // The ball is white, so a fully opaque pixel with red below 0.9 belongs to a speckle.
            // The alpha limit keeps partly covered pixels at the rim out of the count.
            if (c.a > 0.99 && c.r < 0.9) ++speckled;
        }
    EXPECT_GT(speckled, 100);  // the speckles are there
}

}  // namespace
}  // namespace tevra
