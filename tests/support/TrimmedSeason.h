/*
 * Wraps a WinterSeason and passes its answers on, except for the features named in a set, which
 * come back as null. Every optional feature goes through keep(), which makes that choice. Name,
 * strings, active dates, particles and settling are passed on untouched, so a test changes only
 * which features exist.
 */
#pragma once
// The winter season with some of its features taken away, for tests of what shows per season.

#include <set>
#include <string>

#include "state/WinterSeason.h"

namespace tevra::test {

// One value for each feature pointer that can be withheld; a new value has no effect until an
// override passes it to keep().
enum class Feature {
    countdown, companion, cursors, centerpiece, windowCap, eaveHangers, skyShow, groundSweeper, skyFlyer,
    pileFigure, dockDrape, menuBarDrape, advent
};

class TrimmedSeason final : public Season {
public:
    // Two trimmed seasons used together need different ids, since the default is the same for
    // both.
    explicit TrimmedSeason(std::set<Feature> without, std::string id = "trimmed") : m_without(std::move(without)) {
        m_id = SeasonID(std::move(id));
    }

    const SeasonID& id() const override { return m_id; }
    const std::string& displayName() const override { return m_winter.displayName(); }
    const SeasonStrings& strings() const override { return m_winter.strings(); }
    // Trimming does not move the dates: the season is active exactly when winter is.
    bool isActive(Date date) const override { return m_winter.isActive(date); }
    const Countdown* countdown() const override { return keep(Feature::countdown, m_winter.countdown()); }
    const Companion* companion() const override { return keep(Feature::companion, m_winter.companion()); }
    const CursorSet* cursors() const override { return keep(Feature::cursors, m_winter.cursors()); }
    const Centerpiece* centerpiece() const override { return keep(Feature::centerpiece, m_winter.centerpiece()); }
    const WindowCap* windowCap() const override { return keep(Feature::windowCap, m_winter.windowCap()); }
    const EaveHangers* eaveHangers() const override { return keep(Feature::eaveHangers, m_winter.eaveHangers()); }
    const SkyShow* skyShow() const override { return keep(Feature::skyShow, m_winter.skyShow()); }
    const GroundSweeper* groundSweeper() const override {
        return keep(Feature::groundSweeper, m_winter.groundSweeper());
    }
    const SkyFlyer* skyFlyer() const override { return keep(Feature::skyFlyer, m_winter.skyFlyer()); }
    const PileFigure* pileFigure() const override { return keep(Feature::pileFigure, m_winter.pileFigure()); }
    const DockDrape* dockDrape() const override { return keep(Feature::dockDrape, m_winter.dockDrape()); }
    // Shares its type with dockDrape() but has its own feature value, so either can be removed
    // while the other stays.
    const DockDrape* menuBarDrape() const override { return keep(Feature::menuBarDrape, m_winter.menuBarDrape()); }
    const EventProgram* advent() const override { return keep(Feature::advent, m_winter.advent()); }
    // Returned by reference, with no null to stand for absence, so this and the settling rule
    // cannot be taken away.
    const ParticleStyle& particles() const override { return m_winter.particles(); }
    const SettlingRule& settling() const override { return m_winter.settling(); }

private:
    // Without {cursors}, cursors() gives null while companion() gives winter's pointer. A feature
    // that winter itself lacks stays null either way.
    template <class T>
    const T* keep(Feature f, const T* feature) const {
        return m_without.count(f) ? nullptr : feature;
    }
    WinterSeason m_winter;
    std::set<Feature> m_without;
    SeasonID m_id;
};

}  // namespace tevra::test
