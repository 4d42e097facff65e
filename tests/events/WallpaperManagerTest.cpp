// Screen keys: one string per screen wherever the saved state names one, so keys made from a
// display number and from a screen must agree.

#include <gtest/gtest.h>

#include "events/WallpaperManager.h"

using namespace tevra;

namespace {

constexpr const char* kUuid = "53B3BC01-3D21-58EB-9A61-46B3233CF4B3";

struct ScreenKeyTest : ::testing::Test {
    ScreenKeyTest() {
        Screen known;
        known.number = 7;
        known.name = "DP-1";
        known.uuid = kUuid;
        publishDisplayUuids({known});
    }
    ~ScreenKeyTest() override { publishDisplayUuids({}); }
};

TEST_F(ScreenKeyTest, KeysOfNumbersAndScreens) {
    struct Case {
        const char* what;
        uint32_t number;
        const char* name;
        const char* uuid;
        std::string key;
    } cases[] = {
        {"a display the desktop knows no UUID of", 5, "Virtual-5", "", "display-5"},
        {"a display with one", 7, "DP-1", kUuid, kUuid},
        {"the largest number, unsigned", 4294967295u, "X", "", "display-4294967295"},
        {"a screen without a number", 0, "HDMI 1", "", "screen-HDMI 1"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.number = c.number;
        s.name = c.name;
        s.uuid = c.uuid;
        EXPECT_EQ(WallpaperManager::screenKey(s), c.key) << c.what;
        // A key the tree saves from the number matches the wallpapers' key of the screen.
        if (c.number != 0) {
            EXPECT_EQ(WallpaperManager::displayKey(c.number), c.key) << c.what;
        }
    }
}

TEST_F(ScreenKeyTest, AGoneDisplayFallsBackToItsNumber) {
    publishDisplayUuids({});
    EXPECT_EQ(WallpaperManager::displayKey(7), "display-7");
}

}  // namespace
