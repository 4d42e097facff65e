#pragma once
// The winter season's feature specs. Each is built once, on first use, and shared from then on;
// the references stay valid for the life of the process.

#include <string_view>

#include "state/ParticleStyle.h"
#include "state/SettlingRule.h"
#include "state/Centerpiece.h"
#include "state/Companion.h"
#include "state/Countdown.h"
#include "state/CursorSet.h"
#include "state/DockDrape.h"
#include "state/EaveHangers.h"
#include "state/GroundSweeper.h"
#include "state/PileFigure.h"
#include "state/SkyFlyer.h"
#include "state/SkyShow.h"
#include "state/WindowCap.h"

namespace tevra {

const ParticleStyle& winterParticles();
const SettlingRule& winterSettling();

const DockDrape& winterDockDrape();
const DockDrape& winterMenuBarDrape();
const EaveHangers& winterEaveHangers();
const WindowCap& winterWindowCap();

const Companion& winterCompanion();
const PileFigure& winterPileFigure();

const GroundSweeper& winterGroundSweeper();
const SkyFlyer& winterSkyFlyer();
const SkyShow& winterSkyShow();

const Centerpiece& winterCenterpiece();
const Countdown& winterCountdown();
const CursorSet& winterCursors();

// One elf clip: frames "winter_elf_" + part + "_" + two-digit index for 0 ..< count.
CompanionClip elfFrames(std::string_view part, int count, double fps);

}  // namespace tevra
