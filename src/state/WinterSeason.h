/*
 * Presents winter through the Season interface: identity and texts live in the object, while the
 * feature accessors hand out shared constants it does not own.
 */
#pragma once
// The winter season: in force from November to February. Its specs are the winter constants,
// each built once on first use and shared.

#include "state/Identifiers.h"
#include "state/Season.h"
#include "state/SeasonStrings.h"

namespace tevra {

class WinterSeason final : public Season {
public:
    WinterSeason();

    const SeasonID& id() const override { return m_id; }
    const std::string& displayName() const override { return m_displayName; }
    const SeasonStrings& strings() const override { return m_strings; }
    bool isActive(Date date) const override;

    // The pointers are borrowed and must not be deleted. Particles and settling are returned by
    // reference instead, so callers have no null to check for those two.
    const Countdown* countdown() const override;
    const Companion* companion() const override;
    const CursorSet* cursors() const override;
    const Centerpiece* centerpiece() const override;
    const WindowCap* windowCap() const override;
    const EaveHangers* eaveHangers() const override;
    const SkyShow* skyShow() const override;
    const GroundSweeper* groundSweeper() const override;
    const SkyFlyer* skyFlyer() const override;
    const PileFigure* pileFigure() const override;
    const DockDrape* dockDrape() const override;
    const DockDrape* menuBarDrape() const override;
    const EventProgram* advent() const override;
    const ParticleStyle& particles() const override;
    const SettlingRule& settling() const override;

private:
    // Held by value because the accessors return references to them; those references last only as
    // long as this object.
    SeasonID m_id;
    std::string m_displayName;
    SeasonStrings m_strings;
};

}  // namespace tevra
