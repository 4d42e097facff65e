#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "shell/MenuBarIcon.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

class IconFixture : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    AppState state{settings};
    SeasonEngine seasons{{std::make_shared<WinterSeason>()}, settings};
    test::FakeTray tray;
};

}  // namespace

TEST_F(IconFixture, SymbolAndLabelFollowTheWeatherAndTheDoor) {
    const struct {
        bool enabled;
        bool door;
        MenuBarIcon::Label label;
    } cases[] = {
        {true, false, {"snowflake", false, "Tevra"}},
        {false, false, {"snowflake.slash", false, "Tevra"}},
        {true, true, {"snowflake", true, "Tevra, a calendar door is waiting"}},
        {false, true, {"snowflake.slash", true, "Tevra, a calendar door is waiting"}},
    };
    auto icon = MenuBarIcon::show(state, seasons, tray);
    for (const auto& c : cases) {
        state.setIsEnabled(c.enabled);
        state.setDoorWaiting(c.door);
        loop.runPending();
        EXPECT_EQ(MenuBarIcon::body(state, seasons), c.label);
        // The tray follows without a restart.
        EXPECT_EQ(tray.toolTip(), c.label.accessibilityLabel);
        EXPECT_EQ(tray.image().identity(), MenuBarIcon::image(c.label.symbol, c.label.badged).identity());
    }
}

TEST(MenuBarIconImage, SizesBadgeGeometryAndCache) {
    // A symbol no other test asks for: the cache is process-wide.
    const std::string symbol = "snowflake.circle.fill";
    const int builtBefore = MenuBarIcon::imagesBuilt();
    const Image plain = MenuBarIcon::image(symbol, false);
    const Image badged = MenuBarIcon::image(symbol, true);
    EXPECT_EQ(plain.size(), (Size{14, 14}));
    EXPECT_EQ(badged.size(), (Size{17, 16}));  // 3 pt wider, at least 16 pt tall
    EXPECT_EQ(MenuBarIcon::imagesBuilt(), builtBefore + 2);
    EXPECT_EQ(MenuBarIcon::image(symbol, true).identity(), badged.identity());
    EXPECT_EQ(MenuBarIcon::image(symbol, false).identity(), plain.identity());
    EXPECT_EQ(MenuBarIcon::imagesBuilt(), builtBefore + 2);

    // The dot is opaque at its centre (3 pt in from the top right); the ring round it is clear.
    const double s = badged.scale();
    const auto alphaAt = [&](double x, double y) { return badged.colorAtYUp(int(x * s), int(y * s)).a; };
    EXPECT_GT(alphaAt(17 - 3, 16 - 3), 0.9);
    EXPECT_EQ(alphaAt(17 - 3 - 3.9, 16 - 3), 0.0);
    EXPECT_EQ(alphaAt(17 - 3, 16 - 3 - 3.9), 0.0);
    // The symbol itself is there, vertically centred.
    double ink = 0;
    for (int y = 0; y < badged.pixelHeight(); ++y)
        for (int x = 0; x < int(8 * s); ++x) ink += badged.colorAt(x, y).a;
    EXPECT_GT(ink, 10);

    // An unknown symbol is an empty (transparent) picture, not a failure.
    const Image unknown = MenuBarIcon::image("no.such.symbol", false);
    EXPECT_EQ(unknown.size(), (Size{14, 14}));
    EXPECT_EQ(unknown.colorAt(unknown.pixelWidth() / 2, unknown.pixelHeight() / 2).a, 0.0);
}
