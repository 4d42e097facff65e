#include <gtest/gtest.h>

#include <cmath>

#include "events/CalendarPalette.h"
#include "events/DoorAnimation.h"
#include "events/DoorModel.h"
#include "events/PaperBackground.h"

using namespace tevra;
using Status = AdventCalendarModel::DoorStatus;

namespace {

DoorModel adventDoor(int day, int index, Status status) {
    DoorModel door;
    door.event = {"winter_advent_" + std::to_string(day), CalendarEvent::Advent{day}, 12, day, "star"};
    door.index = index;
    door.status = status;
    door.artPrefix = "event_advent";
    door.dateLabel = "Dec " + std::to_string(day);
    door.reward = Collectible{"star", "Golden Star", Collectible::Decoration{}, "star.fill", 30.0};
    return door;
}

TEST(Door, ColoursShiftOneStepEachRow) {
    const size_t expected[] = {0, 1, 2, 3, 4, 0, 2, 3, 4, 0, 1, 2};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(CalendarPalette::doorColorIndex(i), expected[i]) << i;
}

// Number, art name and texts of advent and holiday doors in each state.
TEST(Door, NumbersArtNamesAndTexts) {
    DoorModel holiday = adventDoor(0, 3, Status::Locked);
    holiday.event.kind = CalendarEvent::Holiday{"New Year's Eve"};
    holiday.dateLabel = "Dec 31";
    DoorModel noReward = adventDoor(9, 0, Status::Opened);
    noReward.reward.reset();
    const struct {
        DoorModel door;
        int number;
        const char* art;
        const char* help;
        const char* detail;
    } cases[] = {
        {adventDoor(5, 4, Status::Locked), 5, "event_advent_door_05", "Door 5 opens on Dec 5", "Door 5 \u00B7 Dec 5"},
        {adventDoor(5, 4, Status::Openable), 5, "event_advent_door_05", "Open door 5", "Door 5 \u00B7 Dec 5"},
        {adventDoor(12, 0, Status::Opened), 12, "event_advent_door_12", "Door 12: Golden Star", "Door 12 \u00B7 Dec 12"},
        {holiday, 4, "event_advent_door_04", "Door 4 opens on Dec 31", "Door 4 \u00B7 Dec 31"},
        {noReward, 9, "event_advent_door_09", "Door 9: ", "Door 9 \u00B7 Dec 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.door.number(), c.number);
        EXPECT_EQ(c.door.doorArt().rawValue, c.art);
        EXPECT_EQ(c.door.helpText(), c.help);
        EXPECT_EQ(c.door.detailLine(), c.detail);
    }
    EXPECT_EQ(adventDoor(1, 0, Status::Opened).closedArt().rawValue, "event_advent_door_closed");
    EXPECT_EQ(adventDoor(1, 0, Status::Opened).openArt().rawValue, "event_advent_door_open");
}

TEST(Door, TodayBadgeGoesWhenTheDoorOpens) {
    DoorModel door = adventDoor(7, 6, Status::Locked);
    EXPECT_FALSE(door.showsTodayBadge());
    door.isToday = true;
    for (Status s : {Status::Locked, Status::Openable}) {
        door.status = s;
        EXPECT_TRUE(door.showsTodayBadge());
    }
    door.status = Status::Opened;
    EXPECT_FALSE(door.showsTodayBadge());
}

// The flip's end states and its middle, where the card stands on edge, lifted highest.
TEST(FlipCardTest, PosesAtRestAndHalfWay) {
    const FlipCard::Pose closed = FlipCard::at(0), half = FlipCard::at(0.5), open = FlipCard::at(1);
    EXPECT_FALSE(closed.backShows);
    EXPECT_EQ(closed.lift, 0);
    EXPECT_EQ(closed.scale, 1);
    EXPECT_DOUBLE_EQ(closed.shadowOpacity, 0.18);
    EXPECT_TRUE(open.backShows);
    EXPECT_NEAR(open.lift, 0, 1e-12);
    EXPECT_NEAR(open.backAngle, 0, 1e-12);
    EXPECT_NEAR(open.raise, 0, 1e-9);

    EXPECT_DOUBLE_EQ(half.angle, 90);
    EXPECT_FALSE(half.backShows);
    EXPECT_DOUBLE_EQ(half.raise, 8);
    EXPECT_DOUBLE_EQ(half.scale, 1.12);
    EXPECT_DOUBLE_EQ(half.shadowOpacity, 0.48);
    EXPECT_DOUBLE_EQ(half.shadowRadius, 12);
    // The sheen band (0.6 wide) is centred on the face.
    EXPECT_DOUBLE_EQ(half.sheenOffset + FlipCard::sheenWidth / 2, 0.5);
    // Past the end of the spring's overshoot the lift stays at the end value's.
    EXPECT_NEAR(FlipCard::at(1.05).lift, 0, 1e-12);
}

// The spring overshoots 1 on its way and settles there.
TEST(FlipCardTest, OpenSpringOvershootsAndSettles) {
    double peak = 0;
    for (double t = 0; t < 2; t += 0.01) peak = std::max(peak, OpenSpring::progress(t));
    EXPECT_GT(peak, 1.01);
    EXPECT_EQ(OpenSpring::progress(0), 0);
    EXPECT_NEAR(OpenSpring::progress(5), 1, 1e-3);
    EXPECT_TRUE(OpenSpring::isSettled(5));
    EXPECT_FALSE(OpenSpring::isSettled(0.3));
}

TEST(ShakeTest, ThreeSwingsAndBackToRest) {
    int signChanges = 0;
    double previous = 0, largest = 0;
    for (int i = 1; i < 400; ++i) {
        const double x = Shake::offset(i / 400.0);
        if (previous != 0 && (x > 0) != (previous > 0)) ++signChanges;
        largest = std::max(largest, std::abs(x));
        previous = x;
    }
    EXPECT_EQ(signChanges, 5);  // three full swings cross zero five times inside
    EXPECT_NEAR(largest, 5, 1e-3);
    EXPECT_NEAR(Shake::offset(1), 0, 1e-9);
    EXPECT_NEAR(Shake::offset(2), 0, 1e-9);  // a second tap ends at rest too
}

// The reward's tracks at a few moments after the door opened.
TEST(RevealPopTest, TracksAtKeyMoments) {
    const struct {
        double t;
        double tilt, burst;
    } cases[] = {
        {0, 0, 0},       {0.31, 0, 0},          {0.42, 0, 0.0024},     {0.54, -12, 0.104}, {0.68, 9, 0.352},
        {0.75, 0.8900, 0.5}, {0.80, -4, 0.6064}, {0.94, 0, 0.8671}, {1.2, 0, 1},
    };
    for (const auto& c : cases) {
        const RevealPop v = RevealPop::at(c.t);
        EXPECT_NEAR(v.tilt, c.tilt, 1e-3) << c.t;
        EXPECT_NEAR(v.burst, c.burst, 1e-3) << c.t;
    }
    // Small while the card turns, a pop past full size, then full size at rest.
    EXPECT_EQ(RevealPop::at(0).scale, 0.2);
    EXPECT_EQ(RevealPop::at(0.31).scale, 0.2);
    double peak = 0;
    for (double t = 0.32; t < 1.04; t += 0.01) peak = std::max(peak, RevealPop::at(t).scale);
    EXPECT_GT(peak, 1.05);
    EXPECT_NEAR(RevealPop::at(1.03).scale, 1, 0.05);
    EXPECT_EQ(RevealPop::at(1.2).scale, 1);
    // The sparks show only while they spread.
    EXPECT_EQ(Sparkles::opacity(RevealPop::at(0.2).burst), 0);
    EXPECT_GT(Sparkles::opacity(RevealPop::at(0.6).burst), 0.5);
    EXPECT_EQ(Sparkles::opacity(RevealPop::at(1.2).burst), 0);
}

TEST(SparklesTest, SparksSpreadOnTwoRings) {
    for (int n = 0; n < Sparkles::count; ++n) {
        const Sparkles::Spark gathered = Sparkles::spark(n, 0);
        EXPECT_EQ(gathered.dx, 0);
        EXPECT_EQ(gathered.dy, 0);
        const Sparkles::Spark spread = Sparkles::spark(n, 1);
        // Fully spread the burst is scaled by 0.6: distances 38 and 28 become 22.8 and 16.8.
        EXPECT_NEAR(std::hypot(spread.dx, spread.dy), n % 2 ? 16.8 : 22.8, 1e-9) << n;
        EXPECT_EQ(spread.sparkle, n % 3 == 0);
        EXPECT_NEAR(spread.size, (n % 3 == 0 ? 9 : 4) * 0.6, 1e-9);
    }
    // Spark 0 goes right (y grows downwards), spark 5 left.
    EXPECT_GT(Sparkles::spark(0, 0.5).dx, 0);
    EXPECT_LT(Sparkles::spark(5, 0.5).dx, 0);
}

TEST(PaperBackgroundTest, OneSpeckPerNinetySquarePoints) {
    EXPECT_EQ(PaperBackground::speckleCount(90, 1), 1u);
    EXPECT_EQ(PaperBackground::speckleCount(89, 1), 0u);
    EXPECT_EQ(PaperBackground::speckleCount(700, 560), 4355u);
    EXPECT_EQ(PaperBackground::speckleCount(0, 560), 0u);
}

// The same size draws the same specks; a larger page keeps the first specks' fractions.
TEST(PaperBackgroundTest, SpecklesAreStable) {
    std::vector<PaperBackground::Speckle> a, b, c;
    PaperBackground::forEachSpeckle(300, 200, [&](const auto& s) { a.push_back(s); });
    PaperBackground::forEachSpeckle(300, 200, [&](const auto& s) { b.push_back(s); });
    PaperBackground::forEachSpeckle(600, 400, [&](const auto& s) { c.push_back(s); });
    ASSERT_EQ(a.size(), 666u);
    ASSERT_EQ(c.size(), 2666u);
    size_t inks = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].fx, b[i].fx);
        EXPECT_EQ(a[i].fx, c[i].fx);
        EXPECT_EQ(a[i].fy, c[i].fy);
        EXPECT_EQ(a[i].ink, c[i].ink);
        EXPECT_GE(a[i].fx, 0);
        EXPECT_LT(a[i].fx, 1);
        inks += a[i].ink;
    }
    // About half ink, half white; the first step of the generator is fixed by its seed.
    EXPECT_GT(inks, 250u);
    EXPECT_LT(inks, 416u);
    uint64_t s = PaperBackground::seed;
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    EXPECT_EQ(a[0].fx, double(s % 1'000'000) / 1e6);
    EXPECT_DOUBLE_EQ(PaperBackground::color(a[0]).a, a[0].ink ? 0.06 : 0.35);
}

}  // namespace
