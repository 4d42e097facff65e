/*
 * Exercises the pixel image type through its public calls: creation, reading, sharing, PNG storage
 * and format conversion. Pixels are 32-bit words with alpha in the top byte, and rows are stored
 * from the top down. Refused or damaged input is expected to come back as a null or empty result
 * rather than as an exception.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Image.h"
#include "support/TempDir.h"

using namespace tevra;

TEST(Image, CreateRejectsEmptyAndHugeSizes) {
    EXPECT_TRUE(Image::create(0, 5).isNull());
    EXPECT_TRUE(Image::create(5, -1).isNull());
    EXPECT_TRUE(Image::create(100000, 100000).isNull());
    const Image img = Image::create(4, 3, 2);
    ASSERT_FALSE(img.isNull());
    // Size is in points, pixels divided by scale: 4x3 at scale 2 gives 2x1.5, with the half kept
    // rather than rounded.
    EXPECT_EQ(img.size(), (Size{2, 1.5}));
    EXPECT_EQ(img.pixel(0, 0), 0u);
}

TEST(Image, RowsRunTopDownAndYUpCountsFromTheBottom) {
    // 2x3: top row red, bottom row blue.
    const uint32_t px[] = {0xffff0000, 0xffff0000, 0xff00ff00, 0xff00ff00, 0xff0000ff, 0xff0000ff};
    const Image img = Image::fromPixels(2, 3, px);
    EXPECT_EQ(img.pixel(1, 0), 0xffff0000u);
    // Row 0 counted upwards is stored row 3 - 1 - 0 = 2, the blue one.
    EXPECT_EQ(img.pixelYUp(1, 0), 0xff0000ffu);
    EXPECT_EQ(img.pixelYUp(0, 2), 0xffff0000u);
    EXPECT_EQ(img.pixel(2, 0), 0u) << "outside reads as transparent";
    EXPECT_EQ(img.pixel(0, -1), 0u);
    const auto* row2 = reinterpret_cast<const uint32_t*>(img.bytes() + 2 * img.bytesPerRow());
    EXPECT_EQ(row2[0], 0xff0000ffu);
}

TEST(Image, CopiesShareTheirPixels) {
    const Image a = Image::create(8, 8);
    const Image b = a;
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_EQ(a, b);
    // Both images are blank and equally large, so equality goes by identity and not by content.
    EXPECT_NE(a, Image::create(8, 8));
    EXPECT_NE(a, a.withScale(2)) << "another scale is another picture";
}

TEST(Image, PngRoundTripKeepsPixelsAndSetsScaleFromTheName) {
    test::TempDir dir;
    const uint32_t px[] = {0xff102030, 0x80400000, 0x00000000, 0xffffffff};
    const Image img = Image::fromPixels(2, 2, px);
    const std::string path = (dir.path() / "flake@2x.png").string();
    ASSERT_TRUE(img.writePNG(path));
    const auto back = Image::load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), (Size{1, 1}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back->pixel(i % 2, i / 2), px[i]) << i;
    EXPECT_EQ(Image::load(path, 3)->scale(), 3) << "an explicit scale wins";
}

TEST(Image, DamagedOrMissingFilesGiveNothing) {
    test::TempDir dir;
    EXPECT_FALSE(Image::load((dir.path() / "none.png").string()));
    const std::string bad = (dir.path() / "bad.png").string();
    // The signature is valid but no chunk follows, so checking the first bytes alone would not be
    // enough to refuse it.
    std::ofstream(bad) << "\x89PNG\r\n\x1a\n garbage";
    EXPECT_FALSE(Image::load(bad));
    EXPECT_FALSE(Image::decode({}));
    EXPECT_FALSE(Image().encodePNG());
}

TEST(Image, AlphaConversionKeepsCoverage) {
    const uint32_t px[] = {0x80402010, 0xff000000};
    const Image a = Image::fromPixels(2, 1, px).converted(Image::Format::Alpha8);
    EXPECT_EQ(a.format(), Image::Format::Alpha8);
    // Only the alpha byte 0x80 survives; the colour bytes read back as zero.
    EXPECT_EQ(a.pixel(0, 0), 0x80000000u);
    EXPECT_EQ(a.pixel(1, 0), 0xff000000u);
}
