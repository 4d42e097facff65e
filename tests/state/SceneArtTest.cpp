// The scene's pictures as shipped: every name the winter content draws resolves to a rendered file in
// the resource folder (the tests' TEVRA_RESOURCES is the build's), at the pixel size the content
// implies, with its anchor points on the drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "state/ArtMask.h"
#include "state/AssetName.h"
#include "state/WinterContent.h"

namespace tevra {
namespace {

// A picture, or a numbered run of frames, with its size at 2x in pixels: width and height where
// the content fixes them (a point size or a drawn width), else the size the art was made at, so a
// re-drawn picture that changes its aspect shows up here and in the anchors below.
struct Shipped {
    std::string name;  // a whole name, or the prefix of "<prefix>NN" frames
    int frames;        // 0: a single picture
    int width, height;
};

int twice(double points) { return int(std::lround(2 * points)); }

const std::vector<Shipped>& sceneArt() {
    static const std::vector<Shipped> table = [] {
        const Companion& elf = winterCompanion();
        const int elfW = twice(elf.size.width), elfH = twice(elf.size.height);
        const int treeH = twice(winterCenterpiece().height);
        std::vector<Shipped> t;
        for (const auto& [part, count] : std::vector<std::pair<std::string, int>>{
                 {"idle", 24}, {"run", 12}, {"jump", 10}, {"air", 12}, {"fall", 12}, {"land", 12}, {"climb", 24},
                 {"turn", 10}, {"wave", 46}, {"sit", 20}, {"throw", 20}, {"rope", 24}, {"swing", 24}})
            t.push_back({"winter_elf_" + part + "_", count, elfW, elfH});
        const int sleighW = twice(winterSkyFlyer().width);
        t.push_back({"winter_sky_sleigh_run_", 20, sleighW, 200});
        t.push_back({"winter_sky_sleigh_snap_", 50, sleighW, 200});
        t.push_back({"winter_sky_present", 0, twice(winterSkyFlyer().dropWidth), 80});
        t.push_back({"winter_plough_truck", 0, twice(winterGroundSweeper().width), 180});
        t.push_back({"winter_window_hat_santa", 0, twice(winterWindowCap().width), 123});
        t.push_back({"winter_tree_lights", 0, 360, treeH});
        t.push_back({"winter_tree_lights_front", 0, 360, int(std::lround(0.35 * treeH))});
        t.push_back({"winter_tree_star", 0, 42, int(std::lround(0.08 * treeH))});
        t.push_back({"winter_tree_gift_cream", 0, 60, int(std::lround(0.14 * treeH))});
        t.push_back({"winter_tree_gift_green", 0, 50, int(std::lround(0.115 * treeH))});
        t.push_back({"winter_tree_gift_blue", 0, 44, int(std::floor(0.105 * treeH))});
        for (const char* n : {"winter_garland_tuft_01", "winter_garland_tuft_02", "winter_garland_tuft_03"})
            t.push_back({n, 0, 164, 86});
        for (const char* n : {"winter_garland_bauble_red", "winter_garland_bauble_gold", "winter_garland_bauble_green"})
            t.push_back({n, 0, 84, 100});
        t.push_back({"winter_garland_pinecone", 0, 82, 100});
        t.push_back({"winter_garland_holly", 0, 164, 62});
        t.push_back({"winter_garland_bow", 0, 132, 112});
        t.push_back({"winter_countdown_garland", 0, twice(winterCountdown().imageWidth), 120});
        t.push_back({"winter_countdown_holly", 0, 48, twice(winterCountdown().titleArtHeight)});
        t.push_back({"winter_particle_flake_01", 0, 16, 16});
        t.push_back({"winter_particle_flake_02", 0, 32, 32});
        t.push_back({"winter_particle_bokeh_01", 0, 64, 64});
        t.push_back({"winter_drift_clump_01", 0, 20, 20});
        t.push_back({"winter_snowman_ball", 0, 160, 160});
        t.push_back({"winter_snowman_face", 0, 120, 100});
        t.push_back({"winter_snowman_buttons", 0, 36, 120});
        t.push_back({"winter_snowman_arm", 0, 160, 90});
        t.push_back({"winter_snowman_scarf", 0, 200, 150});
        t.push_back({"winter_snowman_hat", 0, 150, 150});
        return t;
    }();
    return table;
}

std::string frameName(const Shipped& s, int i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", i);
    return s.name + digits;
}

std::map<std::string, std::pair<int, int>> expectedSizes() {
    std::map<std::string, std::pair<int, int>> out;
    for (const Shipped& s : sceneArt()) {
        if (s.frames == 0) out[s.name] = {s.width, s.height};
        for (int i = 0; i < s.frames; ++i) out[frameName(s, i)] = {s.width, s.height};
    }
    return out;
}

// Every picture name the scene's content hands to the controllers.
std::set<std::string> contentNames() {
    std::set<std::string> names;
    auto add = [&](const AssetName& n) { names.insert(n.rawValue); };
    for (const auto& [action, clip] : winterCompanion().clips)
        for (const AssetName& n : clip.frames) add(n);
    const SkyFlyer& sleigh = winterSkyFlyer();
    add(sleigh.image);
    add(sleigh.drop);
    for (const FlyerPart& part : sleigh.parts) {
        for (const AssetName& n : part.frames) add(n);
        for (const AssetName& n : part.action) add(n);
    }
    add(winterGroundSweeper().image);
    add(winterWindowCap().image);
    const Centerpiece& tree = winterCenterpiece();
    add(tree.image);
    if (tree.topper) add(tree.topper->image);
    for (const CenterpieceProp& prop : tree.props) add(prop.image);
    if (tree.propCover) add(tree.propCover->image);
    for (const DockDrape* drape : {&winterDockDrape(), &winterMenuBarDrape()}) {
        for (const AssetName& n : drape->strand) add(n);
        for (const AssetName& n : drape->hangers) add(n);
        for (const AssetName& n : drape->knots) add(n);
        if (drape->end) add(*drape->end);
    }
    if (winterCountdown().image) add(*winterCountdown().image);
    if (winterCountdown().titleArt) add(*winterCountdown().titleArt);
    for (const ParticleLayer& layer : winterParticles().layers)
        for (const AssetName& n : layer.textures) add(n);
    add(winterSettling().clumpTexture);
    add(winterPileFigure().ball);
    for (const FigureDressing& d : winterPileFigure().dressing) add(d.image);
    return names;
}

TEST(SceneArtTest, TheTableHoldsEveryPictureTheContentDrawsAndNoOther) {
    const auto expected = expectedSizes();
    const std::set<std::string> content = contentNames();
    for (const std::string& name : content) EXPECT_TRUE(expected.count(name)) << name << " is drawn but not listed";
    for (const auto& [name, size] : expected) EXPECT_TRUE(content.count(name)) << name << " is listed but not drawn";
}

TEST(SceneArtTest, EveryPictureShipsAtItsSize) {
    ASSERT_FALSE(DataFolders::resources().empty()) << "run with TEVRA_RESOURCES set to the build's resources";
    for (const auto& [name, size] : expectedSizes()) {
        const auto image = AssetName::bundleImage(name);
        if (!image) {
            ADD_FAILURE() << name << "@2x.png is missing from " << DataFolders::resources();
            continue;
        }
        EXPECT_EQ(image->scale(), 2.0) << name;
        // The size a picture is drawn at follows the content to the point: one pixel of slack
        // where a fraction of the tree's height is not a whole number of pixels.
        EXPECT_NEAR(image->pixelWidth(), size.first, 0) << name;
        EXPECT_NEAR(image->pixelHeight(), size.second, 1) << name;
    }
}

double alphaAt(const Image& image, Point fraction) {
    // x from the left, y up from the bottom, as the content gives its points.
    const int x = std::clamp(int(fraction.x * image.pixelWidth()), 0, image.pixelWidth() - 1);
    const int y = std::clamp(int(fraction.y * image.pixelHeight()), 0, image.pixelHeight() - 1);
    return image.colorAt(x, image.pixelHeight() - 1 - y).a;
}

TEST(SceneArtTest, AnchorPointsLieOnTheDrawing) {
    const SkyFlyer& sleigh = winterSkyFlyer();
    const WindowCap& hat = winterWindowCap();
    const GroundSweeper& plough = winterGroundSweeper();
    struct Anchor {
        std::string name;
        Point at;
        const char* what;
    };
    const std::vector<Anchor> anchors = {
        {sleigh.image.rawValue, sleigh.dropFrom, "presents leave the sleigh from its load"},
        {hat.image.rawValue, hat.anchor, "the hat sits on the window's corner by its brim"},
        {plough.image.rawValue, *plough.beacon, "the beacon's glow sits on its lamp"},
        {plough.image.rawValue, {plough.push, 0.2}, "the blade is where the plough pushes"},
        {winterCompanion().clips.at(CompanionAction::swing).frames[0].rawValue, winterCompanion().swingHand,
         "the swinging elf holds on by its hand"},
    };
    for (const Anchor& a : anchors) {
        const auto image = AssetName::bundleImage(a.name);
        ASSERT_TRUE(image) << a.name;
        EXPECT_GT(alphaAt(*image, a.at), 0.5) << a.name << ": " << a.what;
    }
}

TEST(SceneArtTest, TheTreesLightsHangInsideItsFoliage) {
    const Centerpiece& tree = winterCenterpiece();
    const auto image = AssetName::bundleImage(tree.image);
    ASSERT_TRUE(image);
    const ArtMask mask(*image, 180);
    for (const Point& light : tree.lights)
        EXPECT_TRUE(mask.covers(light.x, light.y, 0.02)) << "light at " << light.x << ", " << light.y;
    // The trunk ends above the strip the tree sinks below the screen's edge, so it shows whole.
    const int sunkRows = int(std::ceil(tree.sink / tree.height * image->pixelHeight()));
    for (int y = 0; y < sunkRows; ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            ASSERT_LT(image->colorAt(x, image->pixelHeight() - 1 - y).a, 0.1) << "pixel " << x << ", " << y << " up";
}

// The lowest row of a frame that is mostly opaque somewhere, counted up from the bottom, as a
// fraction of the height.
double lowestSolidRow(const Image& image) {
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.colorAt(x, image.pixelHeight() - 1 - y).a > 0.9) return double(y) / image.pixelHeight();
    return 1;
}

TEST(SceneArtTest, TheElfStandsOnItsFootPointAndMovesEveryFrame) {
    const Companion& elf = winterCompanion();
    const double tolerance = 4.0 / (2 * elf.size.height);  // four pixels at 2x
    for (const auto& [action, clip] : elf.clips) {
        const bool standing = action == CompanionAction::idle || action == CompanionAction::run ||
                              action == CompanionAction::turn || action == CompanionAction::wave ||
                              action == CompanionAction::toss || action == CompanionAction::land;
        std::optional<Image> previous;
        for (const AssetName& name : clip.frames) {
            const auto frame = AssetName::bundleImage(name);
            ASSERT_TRUE(frame) << name.rawValue;
            if (standing) {
                EXPECT_NEAR(lowestSolidRow(*frame), elf.foot.y, tolerance) << name.rawValue;
            }
            // A clip that plays a pose twice in a row stutters.
            if (previous) {
                bool same = true;
                for (int y = 0; same && y < frame->pixelHeight(); ++y)
                    for (int x = 0; same && x < frame->pixelWidth(); ++x)
                        same = frame->pixel(x, y) == previous->pixel(x, y);
                EXPECT_FALSE(same) << name.rawValue << " repeats the frame before it";
            }
            previous = frame;
        }
    }
}

}  // namespace
}  // namespace tevra
