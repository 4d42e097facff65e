#pragma once
// The elf's planner: every move possible from where it stands, each with a fixed weight, one drawn
// at random. It only decides; the controller's steps move the elf. Global points, y up.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "companions/CompanionPlace.h"
#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "state/Companion.h"

namespace tevra {

// Uniform draws from a source of 64 random bits: closed [lo, hi], half-open [lo, hi), an index below n.
class CompanionDraws {
public:
    using Source = std::function<uint64_t()>;
    // The source is read at each draw, so a test may replace it after construction.
    explicit CompanionDraws(const Source& source) : m_source(source) {}
    double closed(double lo, double hi) const;
    double halfOpen(double lo, double hi) const;
    size_t pick(size_t n) const;

private:
    const Source& m_source;
};

class CompanionPlanner {
public:
    // What the planner sees of the elf and of the desktop when it plans.
    struct Situation {
        CompanionPlace place;
        Point feet;  // as shown now
        double facing = 1;
        bool obscured = false;
        std::span<const CompanionLedge> ledges;
        std::span<const TrackedWindow> windows;
        std::span<const TrackedWindow> own;
        std::span<const ScreenInfo> screens;
        std::optional<Rect> dockBar;
        // The Dock's bar shows its own content, which legs dangling over its edge would hide.
        bool dockShowsContent = false;
    };

    explicit CompanionPlanner(const CompanionDraws& draws) : m_draws(draws) {}

    // The next steps from where the elf stands; a relocation where it cannot be seen or has no ledge.
    std::vector<Step> plan(const Companion& spec, const Situation& s) const;
    // A run from fromX to toX, turning first when the target is behind; `facing` comes out as the
    // elf faces at the end.
    static std::vector<Step> runSteps(double& facing, double toX, double fromX);
    static std::vector<CompanionSwing> swingOptions(CompanionPlace place, uint32_t screen, double x, double y,
                                                    const IntervalSet& ranges,
                                                    std::span<const CompanionLedge> ledges,
                                                    std::span<const TrackedWindow> windows,
                                                    std::span<const TrackedWindow> own, const Companion& spec);
    static std::vector<CompanionRopeClimb> ropeOptions(CompanionPlace place, uint32_t screen, double x, double y,
                                                       const IntervalSet& ranges,
                                                       std::span<const CompanionLedge> ledges,
                                                       std::span<const TrackedWindow> windows,
                                                       std::span<const TrackedWindow> own, const Companion& spec);
    // The stretch of a screen's bottom the Dock's bar hides from feet `bodyWidth` wide, if the bar
    // is on that screen.
    static std::optional<ClosedRange<double>> hiddenGround(const std::optional<Rect>& bar, const ScreenInfo& screen,
                                                           double bodyWidth);

private:
    const CompanionDraws& m_draws;
};

}  // namespace tevra
