/*
 * Fills a fresh SeasonStrings with fixed English text and returns it by value, so each caller owns
 * its copy. Quantities and behaviours named in the hints are plain wording, not read from the
 * feature specs, so a changed spec needs its sentence changed by hand.
 */
#include "state/SeasonStrings.h"

namespace tevra {

SeasonStrings SeasonStrings::winter() {
    // A field added to the struct stays an empty string until it is assigned here.
    SeasonStrings s;
    // This and the next value name icons and are not text to show, so a translation must leave
    // them alone.
    s.symbol = "snowflake";
    s.symbolOff = "snowflake.slash";
    s.clearPiles = "Clear all snow";
    s.settleOnWindows = "Snow settles on windows";
    s.groundPiles = "Snow piles on screen bottom";
    s.particleSize = "Flake size";
    s.pileDepth = "Drift depth";
    s.melts = "Snow melts slowly";
    s.behindWindows = "Snow falls behind windows";
    s.sweep = "Cursor sweeps snow";
    s.dockDrape = "Christmas garland on the Dock";
    s.dockPile = "Snow piles on the Dock";
    s.menuBarDrape = "Christmas garland round the screen";
    s.notchBow = "Red bow under the notch";
    s.windowCap = "Santa hats on windows";
    s.sweeper = "Snow plough";
    s.sweeperNow = "Send the plough now";
    s.pileFigure = "Build snowmen";
    // Adjacent literals join with nothing between them, so a piece that breaks off mid-sentence
    // ends in its own space. "Three" has to agree with the levels of the season's PileFigure.
    s.pileFigureHint =
        "Hold ⌥ Option and sweep through a drift to roll a ball. Push one ball into another, or drag it "
        "onto another, to stack it; three make a snowman.";
    s.skyFlyer = "Santa flies over";
    s.skyFlyerHint = "Now and then his sleigh crosses the sky behind your windows and drops a present on one.";
    s.skyFlyerNow = "Send Santa now";
    s.shakeAll = "Shake the snow globe";
    // Opens with "Or" because it continues the shakeAll label with a second way to do the same.
    s.shakeAllHint = "Or hold ⌥ Option and shake the pointer.";
    s.skyShow = "New Year fireworks";
    s.skyShowHint = "Fireworks burst over your desktop for a minute at midnight on New Year's Eve.";
    s.skyShowNow = "Fireworks now";
    s.settleOnWidgets = "Snow on desktop widgets";
    s.eaveHangers = "Icicles under snowy windows";
    s.keepsakes = "Show placed decorations";
    s.keepsakesHint =
        "Place your Advent finds from the Collection window. They sit on window tops and ride along; drag "
        "one to move or throw it, shake its window to knock it off.";
    s.centerpiece = "Christmas tree on the desktop";
    s.centerpieceHint = "Click the tree to hang your Advent finds on it. Drag it anywhere on the screen.";
    s.centerpieceTitle = "Christmas Tree";
    s.centerpieceDecorate = "Decorate the Tree…";
    s.cursors = "Icy pointer and mittens";
    s.cursorsHint =
        "Replaces the pointer in every app while the weather is on. Your own pointer comes back when you "
        "turn this off or quit Tevra.";
    s.countdown = "Christmas countdown card";
    // The target is spelled out, so this text suits only a countdown that ends on Christmas Day.
    s.countdownHint =
        "A card the size of a desktop widget counts the days, hours, minutes and seconds to Christmas Day. "
        "Drag it anywhere on the desktop; snow settles on it like on any widget.";
    s.companion = "Christmas elf";
    s.companionHint =
        "An elf runs along your window tops and widgets, jumps between them, climbs their sides and throws "
        "a rope up to the high ones. Click him to say hello, drag him to carry him somewhere, shake his "
        "window to knock him off.";
    return s;
}

}  // namespace tevra
