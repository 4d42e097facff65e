#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/SymbolImages.h"

namespace tevra {
namespace {

const Color kRed = Color::rgba(0.82, 0.17, 0.2, 1);

bool close(Color a, Color b, double tolerance = 0.04) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

int pixelsOf(const Image& image, Color color) {
    int n = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) n += close(image.colorAt(x, y), color);
    return n;
}

// Every symbol name the program shows: the menu-bar icon, the wind slider, the collectibles, the
// windows and their pages.
const char* const kUsedSymbols[] = {
    "snowflake", "snowflake.slash", "arrow.left", "arrow.right", "photo.artframe",
    "star.fill", "crown.fill", "figure.stand", "hand.raised.fill", "staroflife.fill", "scribble.variable",
    "birthday.cake.fill", "figure.skating", "leaf.fill", "headphones", "snowflake.circle.fill",
    "leaf.circle.fill", "cup.and.saucer.fill", "bell.fill", "circle.circle.fill", "figure.wave",
    "figure.skiing.downhill", "hare.fill", "lightbulb.fill", "flame.fill", "sparkles", "party.popper.fill",
    "gift.fill", "tree.fill",
    "checkmark.circle.fill", "circle.fill", "exclamationmark.triangle", "lock.fill", "pause.circle", "photo",
    "questionmark", "shuffle", "sparkle", "square.grid.2x2", "tree", "gearshape", "calendar", "cloud",
    "moon.stars", "dock.rectangle", "cursorarrow", "gift", "star", "info.circle",
};

TEST(SymbolImage, EveryUsedSymbolIsDrawnInItsColourWithinItsSquare) {
    for (const char* name : kUsedSymbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(name));
        const Image image = symbolImage(name, kRed, 96);
        ASSERT_EQ(image.pixelWidth(), 96);
        ASSERT_EQ(image.pixelHeight(), 96);
        EXPECT_GT(pixelsOf(image, kRed), 96 * 96 / 40);  // a real drawing, in the colour asked
        // The glyph stays in its centred 0.62 box; the shadow fades before the corners.
        for (const auto& [x, y] : {std::pair{0, 0}, {95, 0}, {0, 95}, {95, 95}, {4, 48}, {48, 4}})
            EXPECT_LT(image.colorAt(x, y).a, 0.02) << x << "," << y;
    }
}

TEST(SymbolImage, IsUprightAndCentredWithASoftWhiteShadow) {
    // The tree is wide at the bottom of its box and narrow at the top: an upside-down copy fails.
    const Image tree = symbolImage("tree.fill", kRed, 100);
    EXPECT_TRUE(close(tree.colorAtYUp(31, 31), kRed));
    EXPECT_LT(tree.colorAtYUp(31, 69).a, 0.3);

    // A filled circle of radius 0.48 × 62 around the middle; just outside it, the white halo.
    const Image dot = symbolImage("circle.fill", kRed, 100);
    EXPECT_TRUE(close(dot.colorAtYUp(50, 50), kRed));
    EXPECT_TRUE(close(dot.colorAtYUp(24, 50), kRed));
    EXPECT_TRUE(close(dot.colorAtYUp(76, 50), kRed));
    const Color halo = dot.colorAtYUp(50, 83);
    EXPECT_GT(halo.a, 0.05);
    EXPECT_LT(halo.a, 0.95);
    EXPECT_GT(halo.r, 0.9);
    EXPECT_GT(halo.b, 0.9);
}

TEST(SymbolImage, AnUnknownSymbolGivesThePlaceholderOfItsName) {
    const Image unknown = symbolImage("no.such.symbol", kRed, 96);
    EXPECT_EQ(unknown.pixelWidth(), 64);  // the magenta square, whatever side was asked
    EXPECT_TRUE(close(unknown.colorAtYUp(32, 32), Color::rgba(1, 0, 0.8, 0.35)));
    EXPECT_EQ(symbolImage("odd_tree_name", kRed, 96).pixelHeight(), 500);
    EXPECT_TRUE(symbolGlyph("no.such.symbol", kRed, 14).isNull());
}

TEST(SymbolImage, AColourThatCannotBeDrawnTakesRed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Image image = symbolImage("circle.fill", Color::rgba(nan, 0, 0, 1), 64);
    EXPECT_TRUE(close(image.colorAtYUp(32, 32), Color::rgba(1, 0.231, 0.188)));
}

TEST(SymbolImage, GlyphsComeAtAnyPointSizeAndScale) {
    const Image glyph = symbolGlyph("snowflake", Color::white(1), 14, 2);
    EXPECT_EQ(glyph.pixelWidth(), 28);
    EXPECT_EQ(glyph.scale(), 2.0);
    EXPECT_DOUBLE_EQ(glyph.size().width, 14);
    EXPECT_GT(pixelsOf(glyph, Color::white(1)), 20);
}

}  // namespace
}  // namespace tevra
