/*
 * Gives tests a direct way to members of the controllers, past their public methods. Getters for
 * layers and containers return references into the live object, so they follow later changes and
 * must not be used after the controller is gone. The setters and the non-const map getters write
 * straight into that state, and the controller is not told of the change.
 */
#pragma once
// What tests read or script inside a class. A class that keeps state worth checking befriends its
// `<Class>TestAccess` below, so that its public header carries no accessors that only tests call.
// Tests and benchmarks only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "companions/CompanionController.h"
#include "companions/PileFigureController.h"
#include "decorations/EaveController.h"
#include "events/CenterpieceController.h"
#include "platform/Geometry.h"
#include "platform/render/Layer.h"
#include "snow/DiscPainter.h"
#include "stage/DockAXReader.h"

namespace tevra {

struct CenterpieceControllerTestAccess {
    // To compare the layer before and after a rebuild, copy the shared pointer; a kept reference
    // shows whichever layer the member holds now.
    static const std::shared_ptr<Layer>& body(const CenterpieceController& c) { return c.m_body; }
    static const std::shared_ptr<Layer>& ornamentsLayer(const CenterpieceController& c) {
        return c.m_ornamentsLayer;
    }
    // Counts the controller's own list of ornament layers, not the sublayers of ornamentsLayer().
    static size_t shownOrnaments(const CenterpieceController& c) { return c.m_ornamentLayers.size(); }
    static Point foot(const CenterpieceController& c) { return c.m_foot; }
    static double builtScale(const CenterpieceController& c) { return c.m_builtScale; }
};

struct CompanionControllerTestAccess {
    using Elf = CompanionController;
    static const std::shared_ptr<Layer>& carrier(const Elf& c) { return c.m_carrier; }
    static const std::shared_ptr<Layer>& body(const Elf& c) { return c.m_body; }
    static const std::shared_ptr<EmitterLayer>& kick(const Elf& c) { return c.m_kick; }
    static const std::shared_ptr<Layer>& rope(const Elf& c) { return c.m_rope.layer(); }
    static const Rect& reachArea(const Elf& c) { return c.m_rope.reachArea(); }
    // A copy, so it keeps the value of this moment while the controller moves on.
    static std::optional<CompanionPlace> place(const Elf& c) { return c.m_place; }
    static std::optional<uint32_t> screenID(const Elf& c) { return c.m_screenID; }
    static const std::vector<Step>& plan(const Elf& c) { return c.m_plan; }
    // Replaces the steps alone: timers, place and facing stay as they were, so a test sets up
    // whatever else its case needs.
    static void setPlan(Elf& c, std::vector<Step> plan) { c.m_plan = std::move(plan); }
    static const std::map<CompanionAction, std::vector<Image>>& art(const Elf& c) { return c.m_art; }
    static bool isLoading(const Elf& c) { return c.m_loading; }
    static bool isClimbing(const Elf& c) { return c.m_climbing; }
    static bool isObscured(const Elf& c) { return c.m_obscured; }
    static bool isRestful(const Elf& c) { return c.m_restful; }
    static double facing(const Elf& c) { return c.m_facing; }
    // Writes the field only; layers already set up for the old facing are not touched by this
    // call.
    static void setFacing(Elf& c, double facing) { c.m_facing = facing; }
    static const std::vector<Rect>& frontLocal(const Elf& c) { return c.m_frontLocal; }
    static bool hasStepTimer(const Elf& c) { return c.m_timer.isActive(); }
    static bool hasTreadTimer(const Elf& c) { return c.m_treadTimer.isActive(); }
    static bool isCarried(const Elf& c) { return c.m_carry.isCarried(); }
    static const std::optional<CompanionCarry::Press>& press(const Elf& c) { return c.m_carry.pressed(); }
};

struct DiscPainterTestAccess {
    // Makes make() fail, as where the disc painter cannot be made.
    static void setUnavailable(bool unavailable) { DiscPainter::setUnavailableForTesting(unavailable); }
};

struct PileFigureControllerTestAccess {
    using Figures = PileFigureController;
    static const std::map<uint32_t, std::vector<Figures::Figure>>& placed(const Figures& c) { return c.m_placed; }
    // Overload resolution picks this one whenever the controller is not const, even for a plain
    // read. Use find() or at() to look things up, since operator[] with an unknown key would
    // insert an empty list into the live map.
    static std::map<uint32_t, std::vector<Figures::Figure>>& placed(Figures& c) { return c.m_placed; }
    static const std::map<uint32_t, std::vector<SavedFigure>>& pending(const Figures& c) { return c.m_pending; }
    static bool savePending(const Figures& c) { return c.m_savePending; }
    static const std::optional<std::pair<Point, double>>& lastCursor(const Figures& c) { return c.m_lastCursor; }
    static const std::vector<TrackedWindow>& windows(const Figures& c) { return c.m_windows; }
    static const std::optional<Figures::Held>& held(const Figures& c) { return c.m_held; }
    // Locks a weak pointer: null when nothing is aimed at or the node is gone. The returned
    // pointer keeps the node alive for as long as the test holds it.
    static std::shared_ptr<FigureNode> aimed(const Figures& c) { return c.m_aimed.lock(); }
    static const std::map<uint64_t, Figures::Splat>& splats(const Figures& c) { return c.m_splats; }
    static const Figures::FlightPlan& lastFlight(const Figures& c) { return c.m_flight.last(); }
    static const std::shared_ptr<Hotspot>& hotspot(const Figures& c) { return c.m_hotspot; }
};

struct DockAXReaderTestAccess {
    // The queue-side step of a read, driven directly.
    static std::optional<DockAXReader::Reading> readOnQueue(DockAXReader& reader, int32_t pid) {
        // Called on the test's own thread, with the result handed straight back, so there is no
        // queue to drain first.
        return reader.readOnQueue(pid);
    }
};

struct EaveControllerTestAccess {
    // The rows by window number, for scripting spots and growth.
    static std::map<uint32_t, EaveController::Eave>& eaves(EaveController& c) { return c.m_eaves; }
};

}  // namespace tevra
