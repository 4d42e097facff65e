/*
 * Drives a countdown card controller on a simulated desktop and checks when its panel shows, where
 * it lies, when it ticks and what it counts. CardFixture supplies a virtual loop, fake panels and
 * screens and defaults in memory; a test configures the controller, lets the loop run, then reads
 * the panel and the model. The clock hook doubles as a refresh counter, because the controller
 * asks it for a clock at each refresh. The placement cases skip all this and hand a panel or a
 * size straight to the controller. Coordinates grow upwards, so the top right has the largest x
 * and y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "extras/CountdownCardController.h"
#include "extras/CountdownCardView.h"
#include "platform/DateFormatter.h"
#include "platform/Defaults.h"
#include "platform/desktop/Panel.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// Local wall time of a day and time, so that the cases hold in any time zone.
double localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // The optional is dereferenced unchecked, so callers must name a day and time that exist.
    return *Calendar::current().date(year, month, day, hour, minute, second);
}

// The controller is declared last, so it is destroyed first, while the loop and the fakes it
// points to still live.
class CardFixture : public testing::Test {
protected:
    CardFixture() {
        // The visible frame ends at 1056 of 1080, so a card placed by the full frame would land 24
        // points too high and fail.
        screens.add(test::FakeScreens::make(1, {0, 0, 1920, 1080}, 1, Rect{0, 0, 1920, 1056}));
        controller.clock = [this] {
            ++clockReads;
            return EventClock([this] { return loop.now() + shift; });
        };
        loop.runPending();
    }
    void show(bool on = true) {
        controller.configure({.spec = spec, .enabled = on});
        loop.runPending();
    }
    test::FakePanel& card() { return *panels.panels("Tevra countdown card").back(); }
    const Countdown::Reading& reading() { return controller.model()->reading(); }

    // Starting 0.3 s past a whole second tells aligned ticks from ticks counted from the moment of
    // showing: the first is due after 0.7 s.
    test::VirtualMainLoop loop{localTime(2025, 12, 1, 10, 0, 0) + 0.3};
    test::FakePanelFactory panels;
    test::FakeScreens screens;
    MemoryDefaults defaults;
    Countdown spec = *WinterSeason().countdown();
    double shift = 0;  // the event clock's distance from the system clock (a debug date)
    int clockReads = 0;
    CountdownCardController controller{{&panels, &screens, &defaults}};
};

TEST_F(CardFixture, ShowsAtTheTopRightOfTheFirstScreenTakingPressesOnTheCardOnly) {
    show();
    test::FakePanel& p = card();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.level(), PanelLevel::DesktopWidget);
    // This comes to the origin (1552, 868), 8 points in from the right and top of the visible
    // frame.
    EXPECT_EQ(p.frame(), (Rect{1920 - 360 - 8, 1056 - 180 - 8, 360, 180}));
    EXPECT_FALSE(p.ignoresMouse());
    // The region leaves an 8 point band on each side: 360 - 16 = 344 and 180 - 16 = 164.
    EXPECT_EQ(p.mouseRegion(), (Rect{8, 8, 344, 164}));
    EXPECT_EQ(p.sharingType(), SharingType::ReadOnly);
    EXPECT_TRUE(controller.isTicking());
}

TEST_F(CardFixture, RefreshesOnlyWhenSomethingDiffers) {
    show();
    const int reads = clockReads;
    controller.configure({.spec = spec, .enabled = true});
    Countdown copy = spec;
    controller.configure({.spec = copy, .enabled = true});
    EXPECT_EQ(clockReads, reads) << "an equal countdown refreshed";
    // One channel of one tint is enough to make the countdowns unequal; comparison is by value, as
    // the equal copy above showed.
    copy.tint[1].r = 0.5;
    controller.configure({.spec = copy, .enabled = true});
    EXPECT_EQ(clockReads, reads + 1);
    EXPECT_EQ(controller.model()->spec(), copy);
}

TEST_F(CardFixture, CapturableSwitchesTheSharingTypeWithoutRestartOrMove) {
    show();
    card().setFrame({300, 200, 360, 180});
    // Drops what the fixture and the line above caused, so the exact list compared below holds the
    // work of configure alone.
    card().clearEvents();
    const int reads = clockReads;
    controller.configure({.spec = spec, .capturable = false, .enabled = true});
    EXPECT_EQ(card().sharingType(), SharingType::None);
    EXPECT_EQ(card().events(), std::vector<test::PanelEvent>{test::PanelEvent::SetSharingType});
    EXPECT_EQ(clockReads, reads + 1) << "the reading is recomputed";
    EXPECT_EQ(loop.pendingCount(), 1u) << "one tick, not restarted";
}

TEST_F(CardFixture, HidingAndShowingAgainKeepsTheFrameAndMakesOneTimer) {
    show();
    // Away from the default origin (1552, 868), so a card placed afresh on showing could not pass
    // for one that kept its frame.
    const Rect moved{300, 200, 360, 180};
    card().setFrame(moved);
    show(false);
    EXPECT_FALSE(card().isVisible());
    EXPECT_FALSE(controller.isTicking());
    EXPECT_EQ(loop.pendingCount(), 0u);
    show(true);
    EXPECT_TRUE(card().isVisible());
    EXPECT_EQ(card().frame(), moved);
    EXPECT_EQ(loop.pendingCount(), 1u);
    card().clearEvents();
    controller.refresh();  // already shown
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_EQ(card().orderCount(), 0);
    EXPECT_EQ(panels.panels().size(), 1u) << "the panel is made once";
}

TEST_F(CardFixture, EnabledWithoutCountdownStaysHidden) {
    controller.configure({.enabled = true});
    EXPECT_EQ(controller.panel(), nullptr);
    show();
    // Losing the countdown must hide a card that is already up, even though enabled stays true.
    controller.configure({.enabled = true});
    EXPECT_FALSE(card().isVisible());
    EXPECT_FALSE(controller.isTicking());
}

TEST_F(CardFixture, TicksOnWholeSecondsOfTheSystemClockWhileTheCardShows) {
    // The extra 0.6 s matters: ticks aligned to the event clock would fall at other fractions of
    // the system second and fail the check below.
    shift = 3 * 86400 + 0.6;  // a debug date: the card's day moves, the ticks do not
    show();
    std::vector<double> at;
    controller.clock = [this, &at] {
        at.push_back(loop.now());
        return EventClock([this] { return loop.now() + shift; });
    };
    // From 10:00:00.3 to 10:00:03.3 the whole seconds 1, 2 and 3 pass, hence three reads.
    loop.advance(3.0);
    ASSERT_EQ(at.size(), 3u);
    // Subtracting the nearest whole number accepts a tick a hair before the second as well as one
    // just after it.
    for (double t : at) EXPECT_NEAR(t - std::floor(t + 0.5), 0, 1e-6) << t;
    EXPECT_NEAR(at[0] - localTime(2025, 12, 1, 10, 0, 0), 1, 1e-6);
    // The reading follows the shifted clock: 24 days minus 3 days, 10 h and a little to go.
    const auto r = std::get<Countdown::Remaining>(reading());
    // At the last tick the event clock shows December 4, 10:00:03.6, which leaves 20 days, 13
    // hours and 59 minutes to the 25th.
    EXPECT_EQ(r.days, 20);
    // Covered by windows: no work.
    card().setCovered(true);
    loop.advance(2.0);
    EXPECT_EQ(at.size(), 3u);
    card().setCovered(false);
    loop.advance(1.0);
    // One read between 10:00:05.3 and 10:00:06.3: the ticks missed while covered are not made up.
    EXPECT_EQ(at.size(), 4u);
}

TEST_F(CardFixture, TicksEndWithTheController) {
    {
        // The fixture's own controller is never configured here, so a callback left in the loop
        // could come only from this one.
        CountdownCardController gone{{&panels, &screens, &defaults}};
        gone.configure({.spec = spec, .enabled = true});
    }
    loop.advance(2.0);  // nothing left to call
    EXPECT_EQ(loop.pendingCount(), 0u);
}

struct ReadingCase {
    const char* name;
    int month, day, hour, minute, second;
    Countdown::Reading reading;
    int targetYear;  // the year of the day the date text names
};

class CardReading : public CardFixture, public testing::WithParamInterface<ReadingCase> {};

TEST_P(CardReading, CountsToTheStartOfTheDayAndRestartsTheDayAfter) {
    const ReadingCase& c = GetParam();
    // The wall time is set before the card shows, so the reading under test is the first one
    // taken, with no tick needed.
    loop.setWallTime(localTime(2025, c.month, c.day, c.hour, c.minute, c.second));
    show();
    EXPECT_EQ(reading(), c.reading);
    EXPECT_EQ(controller.model()->dateText(),
              DateFormatter::shared().weekdayDayMonth(localTime(c.targetYear, 12, 25)));
}

// Early, for example: from December 18, 16:54:51 it is 7:05:09 to midnight and then 6 whole days.
// On December 26 the target moves to 2026, 365 - 1 = 364 days off.
INSTANTIATE_TEST_SUITE_P(
    AroundTheDay, CardReading,
    testing::Values(ReadingCase{"LastSecondBefore", 12, 24, 23, 59, 59, Countdown::Remaining{0, 0, 0, 1}, 2025},
                    ReadingCase{"Midnight", 12, 25, 0, 0, 0, Countdown::Today{}, 2025},
                    ReadingCase{"Noon", 12, 25, 12, 0, 0, Countdown::Today{}, 2025},
                    ReadingCase{"LastSecondOfTheDay", 12, 25, 23, 59, 59, Countdown::Today{}, 2025},
                    ReadingCase{"DayAfter", 12, 26, 0, 0, 0, Countdown::Remaining{364, 0, 0, 0}, 2026},
                    ReadingCase{"Early", 12, 18, 16, 54, 51, Countdown::Remaining{6, 7, 5, 9}, 2025}),
    [](const auto& info) { return info.param.name; });

TEST(CardDateText, NamesTheDayInPlainEnglishWithoutALocaleFormatter) {
    EXPECT_EQ(DateFormatter::shared().weekdayDayMonth(localTime(2025, 12, 25)), "Thursday, December 25");
    EXPECT_EQ(DateFormatter::shared().weekdayDayMonth(localTime(2026, 12, 25, 23, 59)), "Friday, December 25");
}

TEST_F(CardFixture, PressOnTheCardCallsOnDragThenDragsAndTheFrameIsKept) {
    std::vector<std::string> order;
    controller.onDrag = [&] { order.push_back("onDrag at " + CountdownCardController::frameText(card().frame())); };
    show();
    const Rect start = card().frame();
    // x = 4 lies inside the 8 point band, left of the mouse region.
    EXPECT_FALSE(card().press({4, 100}, loop.media())) << "the band passes presses through";
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(card().press({100, 100}, loop.media()));
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "onDrag at " + CountdownCardController::frameText(start)) << "onDrag before any move";
    // Points are panel-local: the panel follows, so the pointer stays over the grabbed point.
    card().drag({150, 80}, loop.media());
    // The same local point counts as a new move, because the panel has followed: each call adds
    // (50, -20), together (100, -40). The release at that point adds nothing.
    card().drag({150, 80}, loop.media());
    card().release({150, 80}, loop.media());
    const Rect moved{start.minX() + 100, start.minY() - 40, 360, 180};
    EXPECT_EQ(card().frame(), moved);
    EXPECT_EQ(defaults.stringValue(CountdownCardController::frameKey), CountdownCardController::frameText(moved));

    // Next launch: the saved place.
    test::FakePanelFactory again;
    // A second controller with its own panel factory shares just the screens and the defaults, so
    // the place can reach it only through the saved text.
    CountdownCardController next{{&again, &screens, &defaults}};
    next.configure({.spec = spec, .enabled = true});
    EXPECT_EQ(next.panel()->frame(), moved);
}

TEST_F(CardFixture, UnreadableSavedFrameIsIgnored) {
    // A frame needs exactly four finite numbers and a width above zero; the last text has a width
    // of 0.
    for (const char* text : {"", "garbage", "1 2 3", "1 2 3 4 5", "nan 2 360 180", "10 20 0 180"}) {
        EXPECT_EQ(CountdownCardController::parseFrame(text), std::nullopt) << text;
    }
    defaults.setString(CountdownCardController::frameKey, "left of the moon");
    show();
    EXPECT_EQ(card().frame().origin, (Point{1920 - 368, 1056 - 188}));
}

struct PlaceCase {
    const char* name;
    std::vector<Screen> screens;
    Rect frame;
    Point origin;  // after keepOnScreen
};

class CardPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(CardPlace, KeepOnScreenMovesACardWhoseCentreIsOnNoScreen) {
    const PlaceCase& c = GetParam();
    test::VirtualMainLoop loop;
    test::FakeScreens screens;
    screens.setScreens(c.screens);
    test::FakePanel panel{1, PanelLevel::DesktopWidget, c.frame, "card"};
    // keepOnScreen gets its panel as an argument, so it has to work without a panel factory or
    // defaults.
    CountdownCardController controller{{nullptr, &screens, nullptr}};
    controller.keepOnScreen(panel);
    EXPECT_EQ(panel.frame(), (Rect{c.origin, c.frame.size}));
}

// The visible frame starts at 40 and is 984 high, so its top is still 1024.
const Screen kLeft = test::FakeScreens::make(1, {0, 0, 1280, 1024}, 1, Rect{0, 40, 1280, 984});
const Screen kRight = test::FakeScreens::make(2, {1280, 0, 1920, 1080});

// The centre decides, not the overlap. HalfOffButCentreOn reaches x = 3360 on a desktop ending at
// 3200, yet its centre (3180, 1040) is on the second screen, so it stays. CentreOnTheRightEdge has
// its centre at 1100 + 180 = 1280, just outside, and goes to the default place (912, 836).
INSTANTIATE_TEST_SUITE_P(
    Screens, CardPlace,
    testing::Values(PlaceCase{"OnTheFirst", {kLeft, kRight}, {100, 100, 360, 180}, {100, 100}},
                    PlaceCase{"OnTheSecond", {kLeft, kRight}, {2000, 500, 360, 180}, {2000, 500}},
                    PlaceCase{"HalfOffButCentreOn", {kLeft, kRight}, {3000, 950, 360, 180}, {3000, 950}},
                    PlaceCase{"SecondRemoved", {kLeft}, {2000, 500, 360, 180}, {1280 - 368, 1024 - 188}},
                    PlaceCase{"SecondFirst", {kRight, kLeft}, {-900, 500, 360, 180}, {3200 - 368, 1080 - 188}},
                    PlaceCase{"NoScreen", {}, {100, 100, 360, 180}, {-368, -188}},
                    // A screen holds its left and bottom edges, not its right and top ones.
                    PlaceCase{"CentreOnTheRightEdge", {kLeft}, {1100, 500, 360, 180}, {1280 - 368, 1024 - 188}},
                    PlaceCase{"CentreOnTheTopEdge", {kLeft}, {100, 934, 360, 180}, {1280 - 368, 1024 - 188}},
                    PlaceCase{"CentreOnTheBottomLeftCorner", {kLeft}, {-180, -90, 360, 180}, {-180, -90}}),
    [](const auto& info) { return info.param.name; });

struct OriginCase {
    const char* name;
    std::vector<Screen> screens;
    Size size;
    Point origin;
};

class CardOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(CardOrigin, DefaultOriginIsTheTopRightOfTheFirstVisibleFrame) {
    const OriginCase& c = GetParam();
    EXPECT_EQ(CountdownCardController::defaultOrigin(c.size, c.screens), c.origin);
}

// The origin is the top right corner less the size and 8 points: 1280 - 360 - 8 = 912 and 1024 -
// 180 - 8 = 836. No screen counts as a corner at (0, 0), giving negative values.
INSTANTIATE_TEST_SUITE_P(
    Screens, CardOrigin,
    testing::Values(OriginCase{"DockBelow", {kLeft, kRight}, {360, 180}, {912, 836}},
                    OriginCase{"FirstOnTheRight", {kRight, kLeft}, {360, 180}, {2832, 892}},
                    OriginCase{"NoScreen", {}, {360, 180}, {-368, -188}},
                    OriginCase{"Empty", {kLeft}, {0, 0}, {1272, 1016}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
