/*
 * Pins down what winter hands out: its id and name, its texts, the months it is in force and the
 * specs behind its accessors. Texts are compared word for word, so a change of wording has to be
 * made in the table here too. Dates are checked in a fixed zone, and specs by address against the
 * winter content functions, which shows that the season shares them and makes no copies.
 */
#include "state/WinterSeason.h"

#include <gtest/gtest.h>

#include "CalendarZone.h"
#include "state/EventProgram.h"
#include "state/WinterContent.h"

namespace tevra {
namespace {

using test::local;

// The equality with SeasonStrings::winter() ties the season to that set of texts, so the next test
// can check the set without a season.
TEST(SeasonTest, WinterIdentity) {
    const WinterSeason winter;
    EXPECT_EQ(winter.id(), SeasonID("winter"));
    EXPECT_EQ(winter.displayName(), "Winter");
    EXPECT_EQ(winter.strings(), SeasonStrings::winter());
}

TEST(SeasonTest, WinterTexts) {
    struct Text {
        // A pointer to member, so that one loop can read a different field of the same
        // SeasonStrings for each row.
        std::string SeasonStrings::*field;
        const char* value;
    };
    const Text texts[] = {
        {&SeasonStrings::symbol, "snowflake"},
        {&SeasonStrings::symbolOff, "snowflake.slash"},
        {&SeasonStrings::clearPiles, "Clear all snow"},
        {&SeasonStrings::settleOnWindows, "Snow settles on windows"},
        {&SeasonStrings::groundPiles, "Snow piles on screen bottom"},
        {&SeasonStrings::particleSize, "Flake size"},
        {&SeasonStrings::pileDepth, "Drift depth"},
        {&SeasonStrings::melts, "Snow melts slowly"},
        {&SeasonStrings::behindWindows, "Snow falls behind windows"},
        {&SeasonStrings::sweep, "Cursor sweeps snow"},
        {&SeasonStrings::dockDrape, "Christmas garland on the Dock"},
        {&SeasonStrings::dockPile, "Snow piles on the Dock"},
        {&SeasonStrings::menuBarDrape, "Christmas garland round the screen"},
        {&SeasonStrings::notchBow, "Red bow under the notch"},
        {&SeasonStrings::windowCap, "Santa hats on windows"},
        {&SeasonStrings::sweeper, "Snow plough"},
        {&SeasonStrings::sweeperNow, "Send the plough now"},
        {&SeasonStrings::pileFigure, "Build snowmen"},
        {&SeasonStrings::pileFigureHint, "Hold ⌥ Option and sweep through a drift to roll a ball. Push one ball into another, or drag it onto another, to stack it; three make a snowman."},
        {&SeasonStrings::skyFlyer, "Santa flies over"},
        {&SeasonStrings::skyFlyerHint, "Now and then his sleigh crosses the sky behind your windows and drops a present on one."},
        {&SeasonStrings::skyFlyerNow, "Send Santa now"},
        {&SeasonStrings::shakeAll, "Shake the snow globe"},
        {&SeasonStrings::shakeAllHint, "Or hold ⌥ Option and shake the pointer."},
        {&SeasonStrings::skyShow, "New Year fireworks"},
        {&SeasonStrings::skyShowHint, "Fireworks burst over your desktop for a minute at midnight on New Year's Eve."},
        {&SeasonStrings::skyShowNow, "Fireworks now"},
        {&SeasonStrings::settleOnWidgets, "Snow on desktop widgets"},
        {&SeasonStrings::eaveHangers, "Icicles under snowy windows"},
        {&SeasonStrings::keepsakes, "Show placed decorations"},
        {&SeasonStrings::keepsakesHint, "Place your Advent finds from the Collection window. They sit on window tops and ride along; drag one to move or throw it, shake its window to knock it off."},
        {&SeasonStrings::centerpiece, "Christmas tree on the desktop"},
        {&SeasonStrings::centerpieceHint, "Click the tree to hang your Advent finds on it. Drag it anywhere on the screen."},
        {&SeasonStrings::centerpieceTitle, "Christmas Tree"},
        {&SeasonStrings::centerpieceDecorate, "Decorate the Tree…"},
        {&SeasonStrings::cursors, "Icy pointer and mittens"},
        {&SeasonStrings::cursorsHint, "Replaces the pointer in every app while the weather is on. Your own pointer comes back when you turn this off or quit Tevra."},
        {&SeasonStrings::countdown, "Christmas countdown card"},
        {&SeasonStrings::countdownHint, "A card the size of a desktop widget counts the days, hours, minutes and seconds to Christmas Day. Drag it anywhere on the desktop; snow settles on it like on any widget."},
        {&SeasonStrings::companion, "Christmas elf"},
        {&SeasonStrings::companionHint, "An elf runs along your window tops and widgets, jumps between them, climbs their sides and throws a rope up to the high ones. Click him to say hello, drag him to carry him somewhere, shake his window to knock him off."},
    };
    // Holds as long as SeasonStrings consists of std::string fields alone and the table has one
    // row for each. The table has 41 rows, so a 42nd field makes the left side one string larger
    // and stops the build. Only the counts are compared, so the new row must name the new field.
    static_assert(sizeof(SeasonStrings) == std::size(texts) * sizeof(std::string), "a text without a case");
    const SeasonStrings s = SeasonStrings::winter();
    for (const Text& t : texts) EXPECT_EQ(s.*(t.field), t.value);
    // The option sign and the ellipsis are single characters, not look-alikes.
    EXPECT_NE(s.shakeAllHint.find("\xE2\x8C\xA5 Option"), std::string::npos);
    // The bytes are written as escapes so that a look-alike typed both in the table and in the
    // strings still fails: three full stops, for one, don't equal this single three-byte
    // character.
    EXPECT_EQ(s.centerpieceDecorate, "Decorate the Tree\xE2\x80\xA6");
}

// The range wraps round the end of the year, so it can't be tested as one span of months: no month
// is both at least 11 and at most 2. The rows take the last second before and the first moment
// after each boundary, with a leap day as the last day in force.
TEST(SeasonTest, WinterIsNovemberToFebruary) {
    // Must come before the table, whose local() times are worked out in this zone.
    test::ScopedZone zone(test::kNewYork);
    const WinterSeason winter;
    struct Case {
        Date date;
        bool active;
    };
    const Case cases[] = {
        {local(2026, 10, 31, 23, 59, 59), false}, {local(2026, 11, 1, 0, 0, 0), true},
        {local(2026, 12, 25, 12, 0), true},        {local(2027, 1, 15, 12, 0), true},
        {local(2028, 2, 29, 23, 59, 59), true},    {local(2028, 3, 1, 0, 0, 0), false},
        {local(2026, 7, 1, 12, 0), false},
        // 02:00 UTC on 1 November is still 31 October in New York.
        {test::utc(2026, 11, 1, 2, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(winter.isActive(c.date), c.active) << c.date;
}

TEST(SeasonTest, WinterHasEveryFeatureAndSharesItsSpecs) {
    const WinterSeason a;
    const WinterSeason b;
    // Reads go through the base class, the way code that knows only a Season gets at the features.
    const Season& season = a;
    EXPECT_EQ(season.countdown(), &winterCountdown());
    EXPECT_EQ(season.companion(), &winterCompanion());
    EXPECT_EQ(season.cursors(), &winterCursors());
    EXPECT_EQ(season.centerpiece(), &winterCenterpiece());
    EXPECT_EQ(season.windowCap(), &winterWindowCap());
    EXPECT_EQ(season.eaveHangers(), &winterEaveHangers());
    EXPECT_EQ(season.skyShow(), &winterSkyShow());
    EXPECT_EQ(season.groundSweeper(), &winterGroundSweeper());
    EXPECT_EQ(season.skyFlyer(), &winterSkyFlyer());
    EXPECT_EQ(season.pileFigure(), &winterPileFigure());
    EXPECT_EQ(season.dockDrape(), &winterDockDrape());
    EXPECT_EQ(season.menuBarDrape(), &winterMenuBarDrape());
    // Both accessors return the same type, so the compiler wouldn't notice one drape handed out
    // for both places.
    EXPECT_NE(season.dockDrape(), season.menuBarDrape());
    EXPECT_EQ(season.advent(), &EventProgram::winterAdvent());
    // These two return references, so their addresses are taken to check identity as with the
    // pointers above.
    EXPECT_EQ(&season.particles(), &winterParticles());
    EXPECT_EQ(&season.settling(), &winterSettling());
    // Built once: another winter hands out the same constants.
    EXPECT_EQ(b.countdown(), a.countdown());
    EXPECT_EQ(b.advent(), a.advent());
}

}  // namespace
}  // namespace tevra
