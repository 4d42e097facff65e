#pragma once
// The path of a snowball or snowman through the air, planned in full at 60 steps a second: it
// bounces off the display's sides and top and ends on a window top or the Dock, on another
// figure, on the ground or, for a hard-thrown single ball, as a splat on a window face or a side
// of the display. The buffers are kept from flight to flight, with the last plan. Global points,
// y up; the candidate figures are local to the display.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "companions/FigureNode.h"
#include "platform/Geometry.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class FigureFlight {
public:
    // How a flight ends; `index` names a landing segment, a candidate figure or a window of the
    // flight's window order.
    struct End {
        enum class Kind { surface, figure, face, ground, wall };
        Kind kind = Kind::ground;
        int index = 0;

        static End surface(int n) { return {Kind::surface, n}; }
        static End onFigure(int n) { return {Kind::figure, n}; }
        static End face(int n) { return {Kind::face, n}; }
        static End ground() { return {Kind::ground, 0}; }
        static End wall() { return {Kind::wall, 0}; }
        friend bool operator==(const End&, const End&) = default;
    };

    // A window top or the Dock bar a flight may come down on (global).
    struct Segment {
        double height = 0;
        double lower = 0, upper = 0;
        std::optional<uint32_t> window;  // none for the Dock bar
    };

    // Another figure a thrown ball may land on (local).
    struct Candidate {
        double x = 0, y = 0;
        const std::vector<double>* radii = nullptr;
        std::shared_ptr<FigureNode> node;
        std::vector<double> offsets;  // ball heights, worked out once a flight; empty: from nest
    };

    // The last planned flight, kept for the layers that play it and for probes.
    struct Plan {
        std::vector<Point> path;  // global, the start first
        End end;
        Point velocity;  // at the end, pt/s
        double duration = 0;
        double tilt = 0;
    };

    // Whether a hit on a window face or a side of the display ends the flight as a splat.
    enum class Splat { never, onHit };

    struct Launch {
        Point start;  // bottom centre of the bottom ball
        Point velocity;
        double radius = 0;  // of the bottom ball
        double nest = 0;
        std::optional<uint32_t> leaving;  // a window whose top is no landing
        Splat splat = Splat::never;
    };

    // The window tops (but `leaving`'s) and the Dock bar on the screen. Valid until the next call.
    std::span<const Segment> supports(const ScreenInfo& screen, std::span<const TrackedWindow> windows,
                                      const std::optional<Rect>& dockBar, std::optional<uint32_t> leaving);
    // x, y: the flying ball's bottom centre, global.
    static std::optional<size_t> landingHit(const ScreenInfo& screen, std::span<const Candidate> candidates, double x,
                                            double y, double radius, double nest);

    // The figures a thrown ball may come down on, gathered afresh before each flight.
    void clearCandidates() { m_candidateCount = 0; }
    void addCandidate(double x, double y, const std::vector<double>& radii, const std::shared_ptr<FigureNode>& node,
                      double nest);

    // Plans the flight into last(): path, end and the velocity there. Answers the figure it comes
    // down on, if any; the candidates are let go.
    std::shared_ptr<FigureNode> plan(const ScreenInfo& screen, std::span<const TrackedWindow> windows,
                                     const std::optional<Rect>& dockBar, const Launch& launch);
    // The window the last flight ends on: the window of a window top, or the face it splats on.
    std::optional<uint32_t> endWindow() const;

    const Plan& last() const { return m_plan; }
    Plan& last() { return m_plan; }

private:
    Plan m_plan;
    std::vector<Segment> m_segments;  // reused: the first m_segmentCount
    size_t m_segmentCount = 0;
    std::vector<Candidate> m_candidates;  // reused: the first m_candidateCount
    size_t m_candidateCount = 0;
    std::vector<const TrackedWindow*> m_windowOrder;  // front first, application windows before widgets
};

}  // namespace tevra
