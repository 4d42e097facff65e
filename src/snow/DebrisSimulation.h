#pragma once
// The falling debris of one overlay: makes pieces from pile columns (shedding) or from a kick
// (spray), moves them under gravity, drag and wind, and turns pieces that cross a landing surface
// into landings; a lump bursts into weightless fragments where it lands. A plain value: the
// pieces and the generator's state can be read and set, and the settling controller appends and
// removes pieces directly. Main thread only. Overlay-local points (y up), pt/s, seconds.
//
// Repeatable: every piece takes its draws from the generator in a fixed order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Geometry.h"
#include "snow/Debris.h"
#include "snow/Landing.h"
#include "snow/LandingField.h"
#include "snow/PileColumn.h"
#include "platform/SplitMix64.h"

namespace tevra {

struct DebrisSimulation {
    static constexpr uint64_t seed = 0xDEB815;
    // Splashes never push the number of pieces past this.
    static constexpr size_t maxPieces = 3000;
    static constexpr double gravity = 900;     // pt/s²
    static constexpr double windSpeed = 140;   // pt/s per unit of wind

    std::vector<Debris> pieces;  // order is not meaningful
    double width = 0, height = 0;  // the overlay's size
    SplitMix64 random{seed};

    // Pieces for the snow of `columns` (walked left to right in runs of 2 to 6), launched with the
    // base velocity and a random kick of strength `kick` (0: none). The caller appends them.
    std::vector<Debris> shed(std::span<const PileColumn> columns, std::optional<SurfaceID> source, uint32_t tag,
                             double columnWidth, double vx, double vy, double kick);
    // Clumps and powder thrown up by a kick; the clumps carry half of `volume`.
    std::vector<Debris> spray(double volume, double x, double y, double vx, double vy);
    // Moves every piece by dt (nothing when dt ≤ 0) and appends what landed to `landings`.
    // Allocates nothing once its buffers have grown.
    void step(const LandingField* field, double dt, double wind, std::vector<Landing>& landings);
    // The weightless fragments of `lump` landing at x, appended to `out`; `previousY` is the y it
    // fell from in the step that landed it.
    void splash(const Debris& lump, double x, double previousY, std::vector<Debris>& out);
    // Where the pieces can be within the next 0.4 s, grown by 40 pt for the discs themselves; the
    // zero rectangle for none.
    static Rect bounds(std::span<const Debris> pieces);

    friend bool operator==(const DebrisSimulation& a, const DebrisSimulation& b) {
        return a.pieces == b.pieces && a.width == b.width && a.height == b.height && a.random.state == b.random.state;
    }

private:
    std::vector<Debris> m_fragments;  // splashes of one step, reused
};

}  // namespace tevra
