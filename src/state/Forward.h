#pragma once
// Forward declarations of the season model and its spec records, so that headers which only pass
// them around (the season interface, controllers holding a spec pointer) need not include them.

namespace tevra {

// Identifiers (state/Identifiers.h).
struct SeasonID;
struct CollectibleID;
struct WallpaperID;

// Calendar arithmetic (state/Calendar.h).
class Calendar;
struct DateComponents;

// The season model.
class Season;
struct SeasonStrings;
class WinterSeason;
class SeasonEngine;
struct Countdown;

// The Advent program and its clock (state/EventProgram.h, state/EventClock.h).
struct EventProgram;
struct CalendarEvent;
struct Collectible;
struct WallpaperInfo;
class EventClock;

// Feature specs of a season.
struct DockDrape;
struct EaveHangers;
struct WindowCap;
struct Companion;
enum class CompanionAction;
struct CompanionClip;
struct PileFigure;
struct FigureDressing;
struct GroundSweeper;
struct SkyFlyer;
struct FlyerPart;
struct FlyerTrail;
struct SkyShow;
struct Centerpiece;
struct CenterpieceTopper;
struct CenterpieceProp;
struct CenterpieceCover;
struct CursorSet;
struct SeasonPointer;
enum class PointerRole;

// Snowfall and pile style (snow/).
struct ParticleStyle;
struct SettlingRule;

}  // namespace tevra
