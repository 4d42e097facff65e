/*
 * Computes a thrown ball's whole flight in advance, in steps of 1/60 s, and records the path, the
 * final velocity and what ended it. Figures that can be hit are added first; plan() then collects
 * the edges to land on, orders the windows front to back and steps until something stops the ball.
 * endWindow() reads the result afterwards. An end stores an index into the lists of that same run,
 * so they must stay unchanged until it has been read. The lists keep their storage between
 * flights, and for segments and candidates a separate count tells how many entries are valid.
 */
#include "companions/FigureFlight.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {
constexpr double kRate = 60;           // path points a second
constexpr int kMaxSteps = 900;         // 15 s in the air at most
constexpr double kGravityStep = 20;    // pt/s taken off vy every step (1200 pt/s²)
constexpr double kSideBounce = -0.45;  // vx kept off a side
constexpr double kTopBounce = -0.3;    // vy kept off the top
constexpr double kHitOverlap = 2;      // pt two balls overlap before they meet

// Widgets sort behind other windows whatever their index; within each group the lower zIndex is in
// front.
bool frontOf(const TrackedWindow* a, const TrackedWindow* b) {
    if (a->isWidget != b->isWidget) return !a->isWidget;
    return a->zIndex < b->zIndex;
}
}  // namespace

// Only the visible stretches of a window's top edge can be landed on, so one window may give
// several segments. The returned span points into a reused list and holds until the next call.
std::span<const FigureFlight::Segment> FigureFlight::supports(const ScreenInfo& screen,
                                                              std::span<const TrackedWindow> windows,
                                                              const std::optional<Rect>& dockBar,
                                                              std::optional<uint32_t> leaving) {
    m_segmentCount = 0;
    auto add = [&](double height, double lower, double upper, std::optional<uint32_t> window) {
        if (m_segmentCount == m_segments.size()) m_segments.emplace_back();
        m_segments[m_segmentCount++] = {height, lower, upper, window};
    };
    for (const TrackedWindow& w : windows) {
        // An empty `leaving` equals no id, so then no window is left out on its account.
        if (leaving == w.id || !w.frame.intersects(screen.frame)) continue;
        for (const auto& r : w.visibleTop.ranges) add(w.frame.maxY(), r.lower, r.upper, w.id);
    }
    if (dockBar && screen.frame.containsHalfOpen(dockBar->center()))
        add(dockBar->maxY(), dockBar->minX(), dockBar->maxX(), std::nullopt);
    return {m_segments.data(), m_segmentCount};
}

// Takes the ball's lowest point in global coordinates and tests its centre in overlay coordinates,
// where the candidates are. The first match in the order added wins, not the nearest. Radii of 20
// and 15 meet when the centres are less than 33 apart.
std::optional<size_t> FigureFlight::landingHit(const ScreenInfo& screen, std::span<const Candidate> candidates,
                                               double x, double y, double r, double nest) {
    const Point centre{x - screen.overlayFrame.minX(), y - screen.overlayFrame.minY() + r};
    for (size_t n = 0; n < candidates.size(); ++n) {
        const Candidate& c = candidates[n];
        const std::vector<double>& radii = *c.radii;
        // Offsets are worked out again only when the stored ones do not match the number of balls.
        const std::vector<double> own =
            c.offsets.size() == radii.size() ? std::vector<double>() : FigureNode::ballOffsets(radii, nest);
        const std::vector<double>& offsets = own.empty() ? c.offsets : own;
        for (size_t j = 0; j < radii.size(); ++j)
            if (std::hypot(centre.x - c.x, centre.y - (c.y + offsets[j])) < radii[j] + r - kHitOverlap) return n;
    }
    return std::nullopt;
}

// Keeps a pointer to the radii, so the caller's vector must outlive the planning. A reused slot
// has each of its fields overwritten here.
void FigureFlight::addCandidate(double x, double y, const std::vector<double>& radii,
                                const std::shared_ptr<FigureNode>& node, double nest) {
    if (m_candidateCount == m_candidates.size()) m_candidates.emplace_back();
    Candidate& c = m_candidates[m_candidateCount++];
    c.x = x;
    c.y = y;
    c.radii = &radii;
    c.node = node;
    c.offsets = FigureNode::ballOffsets(radii, nest);
}

std::shared_ptr<FigureNode> FigureFlight::plan(const ScreenInfo& screen, std::span<const TrackedWindow> windows,
                                               const std::optional<Rect>& dockBar, const Launch& launch) {
    const std::span<const Candidate> hits(m_candidates.data(), m_candidateCount);
    const std::span<const Segment> segments = supports(screen, windows, dockBar, launch.leaving);
    const Point start = launch.start;
    const double r = launch.radius;
    const bool splatThrow = launch.splat == Splat::onHit;
    double vx = launch.velocity.x, vy = launch.velocity.y;

    // Windows under the ball at the start never take a splat, nor do those behind them.
    m_windowOrder.clear();
    for (const TrackedWindow& w : windows) m_windowOrder.push_back(&w);
    std::stable_sort(m_windowOrder.begin(), m_windowOrder.end(), frontOf);
    auto underStart = [&](uint32_t id) {
        return std::any_of(windows.begin(), windows.end(), [&](const TrackedWindow& w) {
            return w.id == id && w.frame.contains({start.x, start.y + r});
        });
    };

    const Rect& frame = screen.frame;
    // Heights refer to the ball's lowest point, so the sides are moved in by one radius, while the
    // top is tested with the full diameter.
    const double left = frame.minX() + r, right = frame.maxX() - r, top = frame.maxY(), bottom = frame.minY();

    Plan& plan = m_plan;
    plan.path.clear();
    plan.path.reserve(kMaxSteps + 2);
    plan.path.push_back(start);
    std::optional<End> end;
    // A ball that already touches a figure ends at once, with a path of one point and no velocity.
    if (auto n = landingHit(screen, hits, start.x, start.y, r, launch.nest)) {
        end = End::onFigure(int(*n));
        vx = vy = 0;
    }
    double px = start.x, py = start.y;
    for (int step = 0; !end && step < kMaxSteps; ++step) {
        const double prevY = py;
        // Gravity is applied before the move, so a ball let go at rest drops 20 / 60, about 0.33
        // pt, in its first step.
        vy -= kGravityStep;
        double nx = px + vx / kRate, ny = py + vy / kRate;
        auto finish = [&](End e, double ex, double ey) {
            end = e;
            plan.path.push_back({ex, ey});
        };
        if (nx < left || nx > right) {
            nx = std::clamp(nx, left, right);
            if (splatThrow) {
                finish(End::wall(), nx, ny);
                break;
            }
            // Reverses and damps: 400 becomes -180. The position was clamped first, so the ball
            // continues from the edge.
            vx *= kSideBounce;
        }
        // Tested only while rising. After the bounce the speed points down, so the landing checks
        // below already apply in this step.
        if (ny + 2 * r > top && vy > 0) {
            if (splatThrow) {
                finish(End::wall(), nx, top - 2 * r);
                break;
            }
            vy *= kTopBounce;
            ny = top - 2 * r;
        }
        if (auto n = landingHit(screen, hits, nx, ny, r, launch.nest)) {
            finish(End::onFigure(int(*n)), nx, ny);
            break;
        }
        if (splatThrow) {
            const auto first = std::find_if(m_windowOrder.begin(), m_windowOrder.end(), [&](const TrackedWindow* w) {
                return w->frame.contains({nx, ny + r});
            });
            if (first != m_windowOrder.end() && !underStart((*first)->id)) {
                finish(End::face(int(first - m_windowOrder.begin())), nx, ny);
                break;
            }
        }
        if (vy < 0) {
            // Picks the highest edge crossed in this step, both ends included. Falling from 410 to
            // 400 past edges at 405 and 402 lands on 405; taking the first one found could let the
            // ball pass through the upper edge.
            std::optional<size_t> crossed;
            for (size_t i = 0; i < segments.size(); ++i) {
                const Segment& s = segments[i];
                if (s.lower <= nx && nx <= s.upper && prevY >= s.height && s.height >= ny &&
                    (!crossed || s.height > segments[*crossed].height))
                    crossed = i;
            }
            if (crossed) {
                finish(End::surface(int(*crossed)), nx, segments[*crossed].height);
                break;
            }
            if (ny <= bottom) {
                finish(End::ground(), nx, bottom);
                break;
            }
        }
        plan.path.push_back({nx, ny});
        px = nx;
        py = ny;
    }
    // Still in the air after 15 s: it ends where it is.
    plan.end = end.value_or(End::ground());
    plan.velocity = {vx, vy};
    // Copied out before the candidates let go of their nodes, so the figure that was hit is handed
    // to the caller.
    std::shared_ptr<FigureNode> target;
    if (plan.end.kind == End::Kind::figure) target = hits[size_t(plan.end.index)].node;
    // The reused list holds no figure alive past its flight.
    for (Candidate& c : m_candidates) c.node.reset();
    return target;
}

// For a face this follows a pointer into the windows given to plan(), so they must still exist. A
// landing on the Dock gives nothing, as its segment has no window.
std::optional<uint32_t> FigureFlight::endWindow() const {
    switch (m_plan.end.kind) {
    case End::Kind::surface: return m_segments[size_t(m_plan.end.index)].window;
    case End::Kind::face: return m_windowOrder[size_t(m_plan.end.index)]->id;
    default: return std::nullopt;
    }
}

}  // namespace tevra
