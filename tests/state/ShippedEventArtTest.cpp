// The pictures Tevra ships for its pointers, collectibles, Advent calendar and wallpapers: every
// name the season's content looks up has a picture in the resource folder at the size it is drawn,
// so no drawn stand-in shows in a normal run. Runs where the build has rendered the art.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Image.h"
#include "state/AssetName.h"
#include "state/EventProgram.h"
#include "state/Season.h"
#include "state/WinterContent.h"

using namespace tevra;
namespace fs = std::filesystem;

namespace {

struct ArtCase {
    std::string name;
    int width = 0, height = 0;  // the @2x pixel size; 0: any, as long as the picture is not tiny
};

std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::vector<ArtCase> shippedArt() {
    std::vector<ArtCase> cases;
    // Pointers: twice the height they are drawn at.
    for (const SeasonPointer& p : winterCursors().pointers) cases.push_back({p.image.rawValue, 0, int(2 * p.height)});
    // Rewards, the collection, the tree's ornaments and the keepsakes: one picture per collectible.
    for (const Collectible& c : EventProgram::winterAdvent().collectibles) cases.push_back({c.id.rawValue, 0, 0});
    // The calendar's doors (92 pt cards), their inside and the page behind them.
    const std::string prefix = EventProgram::winterAdvent().artPrefix;
    for (int n = 1; n <= 24; ++n) cases.push_back({prefix + "_door_" + twoDigits(n), 184, 184});
    cases.push_back({prefix + "_door_closed", 184, 184});
    cases.push_back({prefix + "_door_open", 184, 184});
    cases.push_back({prefix + "_background", 0, 0});
    for (const WallpaperInfo& w : EventProgram::winterAdvent().wallpapers) cases.push_back({w.id.rawValue, 3840, 2160});
    return cases;
}

TEST(ShippedEventArt, EveryNameTheContentLooksUpHasItsPicture) {
    const auto cases = shippedArt();
    EXPECT_EQ(cases.size(), 9u + 24u + 24u + 3u + 8u);
    for (const ArtCase& c : cases) {
        const auto image = AssetName::bundleImage(AssetName(c.name));
        ASSERT_TRUE(image) << c.name << " has no picture";
        if (c.width) {
            EXPECT_EQ(image->pixelWidth(), c.width) << c.name;
        }
        if (c.height) {
            EXPECT_EQ(image->pixelHeight(), c.height) << c.name;
        }
        // Drawn at 24 to 60 points, so a collectible needs at least 96 pixels across at 2x.
        if (!c.width && !c.height) {
            EXPECT_GE(std::max(image->pixelWidth(), image->pixelHeight()), 96) << c.name;
        }
    }
}

}  // namespace
