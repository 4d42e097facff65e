#pragma once
// The user-facing texts of a season: the menu-bar symbols and the labels and hints of the menu
// and the settings window.

#include <string>

namespace tevra {

struct SeasonStrings {
    std::string symbol;     // symbol name of the menu-bar icon while the weather is on
    std::string symbolOff;  // ... while it is off
    std::string clearPiles;
    std::string settleOnWindows;
    std::string groundPiles;
    std::string particleSize;
    std::string pileDepth;
    std::string melts;
    std::string behindWindows;
    std::string sweep;
    std::string dockDrape;
    std::string dockPile;
    std::string menuBarDrape;
    std::string notchBow;
    std::string windowCap;
    std::string sweeper;
    std::string sweeperNow;
    std::string pileFigure;
    std::string pileFigureHint;
    std::string skyFlyer;
    std::string skyFlyerHint;
    std::string skyFlyerNow;
    std::string shakeAll;
    std::string shakeAllHint;
    std::string skyShow;
    std::string skyShowHint;
    std::string skyShowNow;
    std::string settleOnWidgets;
    std::string eaveHangers;
    std::string keepsakes;
    std::string keepsakesHint;
    std::string centerpiece;
    std::string centerpieceHint;
    std::string centerpieceTitle;
    std::string centerpieceDecorate;
    std::string cursors;
    std::string cursorsHint;
    std::string countdown;
    std::string countdownHint;
    std::string companion;
    std::string companionHint;

    // The winter texts.
    static SeasonStrings winter();

    friend bool operator==(const SeasonStrings&, const SeasonStrings&) = default;
};

}  // namespace tevra
