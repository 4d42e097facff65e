// The winter season's feature specs: the winter constants of the season content.

#include "state/WinterContent.h"
#include "state/WinterSeason.h"

namespace tevra {

// Each pointer below is the address of a function-local static, so it is never null and is the
// same on every call. The first call pays for building the table.
const Countdown* WinterSeason::countdown() const { return &winterCountdown(); }
const Companion* WinterSeason::companion() const { return &winterCompanion(); }
const CursorSet* WinterSeason::cursors() const { return &winterCursors(); }
const Centerpiece* WinterSeason::centerpiece() const { return &winterCenterpiece(); }
const WindowCap* WinterSeason::windowCap() const { return &winterWindowCap(); }
const EaveHangers* WinterSeason::eaveHangers() const { return &winterEaveHangers(); }
const SkyShow* WinterSeason::skyShow() const { return &winterSkyShow(); }
const GroundSweeper* WinterSeason::groundSweeper() const { return &winterGroundSweeper(); }
const SkyFlyer* WinterSeason::skyFlyer() const { return &winterSkyFlyer(); }
const PileFigure* WinterSeason::pileFigure() const { return &winterPileFigure(); }
// The Dock and the menu bar have separate drapes with equal types, so swapping these two would
// compile and show the wrong measures.
const DockDrape* WinterSeason::dockDrape() const { return &winterDockDrape(); }
const DockDrape* WinterSeason::menuBarDrape() const { return &winterMenuBarDrape(); }
// These two pass the reference on; a caller that stores the result by value makes its own copy.
const ParticleStyle& WinterSeason::particles() const { return winterParticles(); }
const SettlingRule& WinterSeason::settling() const { return winterSettling(); }

}  // namespace tevra
