#pragma once
// One season's description: its identity and texts, whether it is in force on a date, and one
// spec per feature. A feature spec the season lacks is nullptr: the overlay manager leaves that
// controller idle and the menu and settings window hide its controls. Every spec a season hands
// out lives as long as the process, so callers may keep the pointer.

#include <string>

#include "state/Calendar.h"
#include "state/Forward.h"

namespace tevra {

class Season {
public:
    virtual ~Season() = default;

    virtual const SeasonID& id() const = 0;
    virtual const std::string& displayName() const = 0;
    virtual const SeasonStrings& strings() const = 0;
    // Whether the season is in force on that date, in the user's calendar.
    virtual bool isActive(Date date) const = 0;

    virtual const Countdown* countdown() const = 0;
    virtual const Companion* companion() const = 0;
    virtual const CursorSet* cursors() const = 0;
    virtual const Centerpiece* centerpiece() const = 0;
    virtual const WindowCap* windowCap() const = 0;
    virtual const EaveHangers* eaveHangers() const = 0;
    virtual const SkyShow* skyShow() const = 0;
    virtual const GroundSweeper* groundSweeper() const = 0;
    virtual const SkyFlyer* skyFlyer() const = 0;
    virtual const PileFigure* pileFigure() const = 0;
    virtual const DockDrape* dockDrape() const = 0;     // the Dock garland
    virtual const DockDrape* menuBarDrape() const = 0;  // the menu-bar garland
    virtual const EventProgram* advent() const = 0;
    // Every season has snow and piles.
    virtual const ParticleStyle& particles() const = 0;
    virtual const SettlingRule& settling() const = 0;
};

}  // namespace tevra
