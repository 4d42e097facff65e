#include <gtest/gtest.h>

#include <atomic>

#include "platform/BitmapContext.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "state/AssetName.h"
#include "support/TempDir.h"

namespace tevra {
namespace {

// Each test uses names of its own: the image cache lasts for the whole process.
std::string uniqueName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + "_" + std::to_string(++counter);
}

// 40 × 20 pixels: red in the top half, blue in the bottom half.
Image redOverBlue() {
    BitmapContext ctx(40, 20, 1);
    ctx.setFillColor(Color::rgba(1, 0, 0));
    ctx.fillRect({0, 10, 40, 10});
    ctx.setFillColor(Color::rgba(0, 0, 1));
    ctx.fillRect({0, 0, 40, 10});
    return ctx.makeImage();
}

class AssetImageTest : public testing::Test {
protected:
    void writePicture(const std::string& name) { ASSERT_TRUE(redOverBlue().writePNG((dir.path() / (name + "@2x.png")).string())); }
    test::TempDir dir;
};

TEST_F(AssetImageTest, BundleImageReadsTheDoubleSizePNGUpright) {
    const std::string name = uniqueName("winter_card_art");
    writePicture(name);
    const auto image = AssetName::bundleImage(name, dir.path());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->pixelHeight(), 20);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->pixelYUp(5, 15), Color::rgba(1, 0, 0).toPremultipliedARGB32());
    EXPECT_EQ(image->pixelYUp(5, 5), Color::rgba(0, 0, 1).toPremultipliedARGB32());
}

// A figure's frames keep the shipped pixels while any screen shows two pixels a point, and half of
// them each way (scale 1, the same picture) where every screen shows one.
TEST_F(AssetImageTest, FrameImageKeepsThePixelsTheScreensShow) {
    test::ScopedEnv resources("TEVRA_RESOURCES", dir.path().c_str());
    const std::string name = uniqueName("winter_elf_frame");
    writePicture(name);
    struct Case {
        double screens;
        int width, height;
        double scale;
    };
    for (const Case& c : {Case{2, 40, 20, 2}, Case{1, 20, 10, 1}, Case{1.5, 40, 20, 2}}) {
        SCOPED_TRACE(c.screens);
        AssetName::setLargestScreenScale(c.screens);
        const auto image = AssetName::frameImage(name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size(), (Size{20, 10})) << "the same size in points";
        const int x = image->pixelWidth() / 4, top = image->pixelHeight() * 3 / 4, bottom = image->pixelHeight() / 4;
        EXPECT_EQ(image->pixelYUp(x, top), Color::rgba(1, 0, 0).toPremultipliedARGB32());
        EXPECT_EQ(image->pixelYUp(x, bottom), Color::rgba(0, 0, 1).toPremultipliedARGB32());
    }
    AssetName::setLargestScreenScale(2);
    EXPECT_FALSE(AssetName::frameImage(uniqueName("winter_missing_frame")));
}

TEST_F(AssetImageTest, BundleImageIsAbsentForMissingDamagedOrStrayNames) {
    LogCapture log;
    const std::string damaged = uniqueName("winter_damaged");
    ASSERT_TRUE(atomicWrite(dir.path() / (damaged + "@2x.png"), "\x89PNG not really"));
    EXPECT_FALSE(AssetName::bundleImage(damaged, dir.path()));
    EXPECT_FALSE(AssetName::bundleImage(uniqueName("winter_missing"), dir.path()));
    // Only "@2x" PNGs count.
    const std::string plain = uniqueName("winter_plain");
    ASSERT_TRUE(redOverBlue().writePNG((dir.path() / (plain + ".png")).string()));
    EXPECT_FALSE(AssetName::bundleImage(plain, dir.path()));

    // A picture just outside the folder is never reached through a name.
    std::filesystem::create_directories(dir.path() / "res");
    writePicture("outside");
    for (const char* stray : {"../outside", "res/../outside", "/outside", ""})
        EXPECT_FALSE(AssetName::bundleImage(stray, dir.path() / "res")) << stray;
    EXPECT_TRUE(log.contains("cannot decode"));
}

TEST_F(AssetImageTest, ImageDrawsAMissingPictureOnceAndKeepsIt) {
    test::ScopedEnv resources("TEVRA_RESOURCES", dir.path().c_str());
    const AssetName name = uniqueName("winter_no_such_art");
    const Image first = AssetName::image(name);
    EXPECT_EQ(first.pixelWidth(), 64);  // the magenta square
    EXPECT_EQ(first.scale(), 1.0);
    // Art arriving later does not replace what this run already showed.
    writePicture(name.rawValue);
    EXPECT_EQ(AssetName::image(name).identity(), first.identity());
}

TEST_F(AssetImageTest, ImagePrefersTheResourcePictureAndCachesIt) {
    test::ScopedEnv resources("TEVRA_RESOURCES", dir.path().c_str());
    const std::string name = uniqueName("winter_garland_bow");
    writePicture(name);
    const Image first = AssetName::image(name);
    EXPECT_EQ(first.pixelWidth(), 40);
    EXPECT_EQ(first.scale(), 2.0);
    std::filesystem::remove(dir.path() / (name + "@2x.png"));
    EXPECT_EQ(AssetName::image(name).identity(), first.identity());
    // A stray name draws its placeholder by the name's own pattern.
    EXPECT_EQ(AssetName::image("../x_garland_bow").pixelWidth(), 132);
}

}  // namespace
}  // namespace tevra
