/*
 * Gathers the possible moves as weighted step lists and returns one of them. plan first finds the
 * ledge underfoot and the range on it that holds the feet, or the nearest one, and gives up with a
 * relocation if there is none. Each kind of move then adds at most one option, its candidate drawn
 * evenly from those that pass the geometry checks, and a last weighted draw chooses between the
 * kinds. The static helpers draw nothing. All draws share one source, so adding, dropping or
 * reordering a draw changes every later result for the same bits.
 */
#include "companions/CompanionPlanner.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {

// Both ends count as inside. The pointer leads into `set`, so it holds only while the set lives
// unchanged.
const ClosedRange<double>* rangeContaining(const IntervalSet& set, double x) {
    for (const auto& r : set.ranges)
        if (r.lower <= x && x <= r.upper) return &r;
    return nullptr;
}

const TrackedWindow* windowWithId(std::span<const TrackedWindow> windows, uint32_t id) {
    for (const TrackedWindow& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

// A window other than `target` in front of `front` (smaller zIndex) overlaps the box.
bool blockedBy(std::span<const TrackedWindow> windows, std::span<const TrackedWindow> own, uint32_t target,
               int frontOf, const Rect& box) {
    auto blocks = [&](const TrackedWindow& u) { return u.id != target && u.zIndex < frontOf && u.frame.intersects(box); };
    return std::any_of(windows.begin(), windows.end(), blocks) || std::any_of(own.begin(), own.end(), blocks);
}

// The ledges above a spot that rope and swing options may aim at: windows on the same screen, not
// the one underfoot.
template <class F>
void eachTargetWindow(CompanionPlace place, uint32_t screen, std::span<const CompanionLedge> ledges,
                      std::span<const TrackedWindow> windows, F&& f) {
    for (const CompanionLedge& l : ledges) {
        if (l.screen != screen || !l.place.isWindow() || l.place == place) continue;
        // The blocking tests need the window's zIndex, so a ledge whose window is not in the list
        // is passed over.
        if (const TrackedWindow* w = windowWithId(windows, l.place.number)) f(l, *w);
    }
}

}  // namespace

// Taking the remainder by 2^53 + 1 makes both ends reachable: 0 gives lo and 2^53 gives hi. A
// double holds every whole number up to there exactly.
double CompanionDraws::closed(double lo, double hi) const {
    constexpr uint64_t top = uint64_t(1) << 53;
    const uint64_t r = m_source() % (top + 1);
    return lo + (hi - lo) * double(r) / double(top);
}

// The shift keeps 53 bits, so the fraction stays below 1.
double CompanionDraws::halfOpen(double lo, double hi) const {
    const uint64_t r = m_source() >> 11;
    return lo + (hi - lo) * double(r) / double(uint64_t(1) << 53);
}

// For n = 0 nothing is drawn and the 0 returned is no valid index; callers check for an empty list
// first.
size_t CompanionDraws::pick(size_t n) const { return n ? size_t(m_source() % n) : 0; }

std::optional<ClosedRange<double>> CompanionPlanner::hiddenGround(const std::optional<Rect>& bar,
                                                                  const ScreenInfo& screen, double bodyWidth) {
    if (!bar || !screen.frame.containsHalfOpen(bar->center())) return std::nullopt;
    const double half = bodyWidth / 2;
    return ClosedRange<double>{bar->minX() - half, bar->maxX() + half};
}

// The turn must come before the run, and `facing` is changed along with it so the caller can judge
// the next turn. Facing 1, a run from 500 to 300 gives a turn and a run, and leaves -1. A distance
// of 1 or less gives no steps.
std::vector<Step> CompanionPlanner::runSteps(double& facing, double toX, double fromX) {
    std::vector<Step> steps;
    if (std::abs(toX - fromX) <= 1) return steps;
    if ((toX - fromX) * facing < -1) {
        facing = -facing;
        steps.push_back(Step::of(Step::Kind::turn));
    }
    steps.push_back(Step::run(toX));
    return steps;
}

std::vector<CompanionSwing> CompanionPlanner::swingOptions(CompanionPlace place, uint32_t screen, double x, double y,
                                                          const IntervalSet& ranges,
                                                          std::span<const CompanionLedge> ledges,
                                                          std::span<const TrackedWindow> windows,
                                                          std::span<const TrackedWindow> own, const Companion& spec) {
    std::vector<CompanionSwing> out;
    // The run to the take-off spot must not cross a gap, so only the range underfoot counts.
    const auto* current = rangeContaining(ranges, x);
    if (!current) return out;
    const double lo = current->lower, hi = current->upper;
    const double handHeight = (spec.swingHand.y - spec.foot.y) * spec.size.height;
    eachTargetWindow(place, screen, ledges, windows, [&](const CompanionLedge& l, const TrackedWindow& w) {
        const double rise = l.y - y;
        if (!spec.swingRise.contains(rise)) return;
        for (const auto& [a, b] : l.ranges.ranges) {
            // At least 32 wide, the range keeps its clamp bounds in order after 16 is taken off
            // each end.
            if (b - a < 32) continue;
            const double hookX = std::clamp(x, a + 16, b - 16);
            // Stands as near below the hook as the range allows. With ground from 100 to 400, the
            // elf at 390 and a target from 500 to 800, the hook is at 516, the stand at 400 and d
            // is 116. A hook straight overhead gives d = 0 and no swing.
            const double standX = std::clamp(hookX, lo, hi);
            const double d = hookX - standX;
            if (std::abs(d) < 70 || std::abs(d) > spec.swingReach) continue;
            const double length = std::hypot(d, l.y - (y + handHeight));
            const double overshoot = hookX + 0.6 * d;
            // The box the swing sweeps: from the stand to 0.6 d past the hook, a body wider on
            // both sides, and from the hook down to the feet when the rope hangs straight.
            const Rect arc{std::min(overshoot, standX) - spec.body.width, l.y - length - handHeight,
                           2 * spec.body.width + std::abs(overshoot - standX), length + handHeight};
            // The lowest point of the swing may dip less than 400 below the surface underfoot.
            if (!(arc.minY() > y - 400)) continue;
            if (blockedBy(windows, own, l.place.number, w.zIndex, arc)) continue;
            out.push_back({l.place.number, standX, hookX, l.y});
            // One option for each ledge, so a top broken into many ranges is not drawn more often.
            break;
        }
    });
    return out;
}

std::vector<CompanionRopeClimb> CompanionPlanner::ropeOptions(CompanionPlace place, uint32_t screen, double x,
                                                             double y, const IntervalSet& ranges,
                                                             std::span<const CompanionLedge> ledges,
                                                             std::span<const TrackedWindow> windows,
                                                             std::span<const TrackedWindow> own, const Companion& spec) {
    std::vector<CompanionRopeClimb> out;
    const auto* current = rangeContaining(ranges, x);
    if (!current) return out;
    const double lo = current->lower, hi = current->upper;
    const double half = spec.body.width / 2;
    // How far the rope hangs from the feet sideways, plus 6 points to spare.
    const double inset = std::abs(spec.ropeX - spec.foot.x) * spec.size.width + 6;
    eachTargetWindow(place, screen, ledges, windows, [&](const CompanionLedge& l, const TrackedWindow& w) {
        const double rise = l.y - y;
        if (rise < 70 || rise > spec.maxRope) return;
        for (const auto& [a, b] : l.ranges.ranges) {
            // Where the range underfoot and the inset target overlap. With inset 16, a target from
            // 200 to 300 and ground up to 250, that is 216 to 250, and an elf at 100 runs to 216.
            // The test below also keeps the clamp bounds in order.
            const double lo2 = std::max(a + inset, lo), hi2 = std::min(hi, b - inset);
            if (hi2 < lo2) continue;
            const double at = std::clamp(x, lo2, hi2);
            // Reaches a body's height above the target, so there is room to stand on arrival as
            // well as to climb.
            const Rect column{at - half - inset, y, 2 * (half + inset), rise + spec.body.height};
            if (blockedBy(windows, own, l.place.number, w.zIndex, column)) continue;
            out.push_back({l.place.number, at, l.y});
            break;
        }
    });
    return out;
}

std::vector<Step> CompanionPlanner::plan(const Companion& spec, const Situation& here) const {
    const double px = here.feet.x, py = here.feet.y;
    const std::vector<Step> relocate{Step::of(Step::Kind::relocate)};
    if (here.obscured) return relocate;
    const std::span<const CompanionLedge> all = here.ledges;
    const CompanionPlace place = here.place;
    auto own = std::find_if(all.begin(), all.end(), [&](const CompanionLedge& l) { return l.place == place; });
    if (own == all.end()) return relocate;
    // cy is the bare ledge, while py is where the feet are shown, which may be higher on a pile.
    // Leaps measure from py; climbs, ropes and swings measure from cy.
    const double cy = own->y;
    const uint32_t screen = own->screen;
    const ClosedRange<double>* current = rangeContaining(own->ranges, px);
    // On the ground behind the Dock's bar (the bar came after it): nobody sees it there.
    if (!current && place.kind == CompanionPlace::Kind::ground)
        for (const ScreenInfo& info : here.screens)
            if (info.id == screen) {
                const auto hidden = hiddenGround(here.dockBar, info, spec.body.width);
                if (hidden && hidden->lower < px && px < hidden->upper) return relocate;
                break;
            }
    // Feet just outside all ranges, say after a window moved, count as on the nearest one: at 180
    // between 0 to 100 and 300 to 400, the first wins by 80 to 120.
    if (!current) {
        double best = INFINITY;
        for (const auto& r : own->ranges.ranges) {
            const double d = r.lower > px ? r.lower - px : px - r.upper;
            if (d < best) {
                best = d;
                current = &r;
            }
        }
    }
    if (!current) return relocate;
    const double lo = current->lower, hi = current->upper;
    // One draw serves all the pauses below, scaled down where the pause follows another action.
    const double stay = m_draws.closed(spec.rest.lower, spec.rest.upper);
    const bool onWindow = place.isWindow();
    const double half = spec.body.width / 2;

    struct Option {
        double weight;
        std::vector<Step> steps;
    };
    std::vector<Option> options;

    options.push_back({2.0, {Step::idle(stay)}});

    if (hi - lo > 90) {
        double target = m_draws.closed(lo, hi);
        // A run shorter than 60 hardly shows, so go to the farther end instead, which is at least
        // 45 away in a range over 90 wide.
        if (std::abs(target - px) < 60) target = hi - px < px - lo ? lo : hi;
        // Each option works on its own copy of the facing, since only one of them will be carried
        // out.
        double f = here.facing;
        auto steps = runSteps(f, target, px);
        steps.push_back(Step::idle(0.4 * stay));
        options.push_back({3.5, std::move(steps)});
    }

    {
        std::vector<std::pair<CompanionPlace, double>> candidates;
        for (const CompanionLedge& l : all) {
            if (l.place == place || l.screen != screen) continue;
            const double dy = l.y - py;
            if (dy < -spec.drop || dy > spec.leap) continue;
            for (const auto& [a, b] : l.ranges.ranges) {
                // Lands 20 in from the ends, or in the middle of a range under 40 wide, where
                // those bounds would cross.
                const double x = (b - a) / 2 < 20 ? (a + b) / 2 : std::clamp(px, a + 20, b - 20);
                // Drops spots that are close both sideways and in height. Each range is a
                // candidate of its own here, so a ledge with two usable ranges is twice as likely.
                if (std::abs(x - px) <= spec.reach && (std::abs(x - px) >= 24 || std::abs(dy) >= 30))
                    candidates.push_back({l.place, x});
            }
        }
        if (!candidates.empty()) {
            const auto [target, x] = candidates[m_draws.pick(candidates.size())];
            // Takes off from the point of the range nearest the landing. A run of 30 or less is
            // left out, and the turn is judged with the facing the run leaves behind.
            const double takeOff = std::clamp(x, lo, hi);
            double f = here.facing;
            std::vector<Step> steps;
            if (std::abs(takeOff - px) > 30) steps = runSteps(f, takeOff, px);
            if ((x - takeOff) * f < -1) steps.push_back(Step::of(Step::Kind::turn));
            steps.push_back(Step::leap(target, x));
            options.push_back({onWindow ? 2.5 : 1.5, std::move(steps)});
        }
    }

    // A climb needs the feet really inside a range, not just near one; the swing and rope helpers
    // make the same test themselves.
    if (rangeContaining(own->ranges, px)) {
        std::vector<CompanionClimb> candidates;
        for (const TrackedWindow& w : here.windows) {
            if (onWindow && w.id == place.number) continue;
            // The wall must come down to within 6 points of the surface, or there is nothing to
            // take hold of from here.
            if (w.frame.minY() > cy + 6) continue;
            const double rise = w.frame.maxY() - cy;
            if (rise < 40 || rise > spec.maxClimb) continue;
            auto target = std::find_if(all.begin(), all.end(),
                                       [&](const CompanionLedge& l) { return l.place == CompanionPlace::window(w.id); });
            if (target == all.end()) continue;
            for (double side : {-1.0, 1.0}) {
                const double edge = side < 0 ? w.frame.minX() : w.frame.maxX();
                // side points away from the window. For a right edge at 500, a wallGap of 8 and a
                // body 40 wide, the elf stands at 508 and lands at 470.
                const double standX = edge + spec.wallGap * side;
                if (standX < lo || standX > hi) continue;
                const double landX = edge - (10 + half) * side;
                if (!rangeContaining(target->ranges, landX)) continue;
                const Rect clearance{standX - half, cy, spec.body.width, rise + spec.body.height};
                if (blockedBy(here.windows, here.own, w.id, w.zIndex, clearance)) continue;
                candidates.push_back({w.id, standX, side, w.frame.maxY(), landX});
            }
        }
        if (!candidates.empty()) {
            const CompanionClimb c = candidates[m_draws.pick(candidates.size())];
            double f = here.facing;
            auto steps = runSteps(f, c.x, px);
            // The climber faces the wall, against `side`. The exact comparison relies on a facing
            // of exactly 1 or -1.
            if (f != -c.side) steps.push_back(Step::of(Step::Kind::turn));
            steps.push_back(Step::climbing(c));
            options.push_back({2.5, std::move(steps)});
        }
    }

    auto swings = swingOptions(place, screen, px, cy, own->ranges, all, here.windows, here.own, spec);
    if (!swings.empty()) {
        const CompanionSwing s = swings[m_draws.pick(swings.size())];
        double f = here.facing;
        auto steps = runSteps(f, s.standX, px);
        // The swing sets off towards the hook, which may lie behind the elf after its run.
        if ((s.hookX - s.standX) * f < -1) steps.push_back(Step::of(Step::Kind::turn));
        steps.push_back(Step::swinging(s));
        options.push_back({onWindow ? 4.0 : 2.0, std::move(steps)});
    }

    auto ropes = ropeOptions(place, screen, px, cy, own->ranges, all, here.windows, here.own, spec);
    if (!ropes.empty()) {
        const CompanionRopeClimb r = ropes[m_draws.pick(ropes.size())];
        double f = here.facing;
        auto steps = runSteps(f, r.x, px);
        steps.push_back(Step::roping(r));
        // The rope goes straight up, so no turn is needed. Its weight is the highest of all off a
        // window, which draws the elf up from the ground and the Dock.
        options.push_back({onWindow ? 1.5 : 6.0, std::move(steps)});
    }

    if (!(place.kind == CompanionPlace::Kind::dock && here.dockShowsContent))
        options.push_back({1.0, {Step::sit(m_draws.closed(spec.sitTime.lower, spec.sitTime.upper))}});
    options.push_back({0.6, {Step::of(Step::Kind::wave), Step::idle(0.5 * stay)}});

    double total = 0;
    for (const Option& o : options) total += o.weight;
    // Subtracts the weights in turn until r falls below zero. With idle 2, sit 1 and wave 0.6, r =
    // 2.5 leaves 0.5 after idle and -0.5 after sit, so it sits.
    double r = m_draws.halfOpen(0, total);
    for (Option& o : options) {
        r -= o.weight;
        if (r < 0) return std::move(o.steps);
    }
    // Only reached if rounding leaves r at zero or above; idle is always added first, so there is
    // a front.
    return std::move(options.front().steps);
}

}  // namespace tevra
