/*
 * Makes, moves and bounds the loose snow. shed() breaks pile columns into lumps and powder and
 * spray() throws up clumps and short-lived specks; both return their pieces without adding them to
 * the simulation. step() moves the stored pieces, reports landings and lets landed lumps burst
 * through splash(). These methods draw from one random generator, so an added, removed or
 * reordered draw changes the results that follow.
 */
#include "snow/DebrisSimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tevra {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Integer part of v clamped to lo...hi; NaN gives lo. Clamped before the conversion, which is
// undefined for values an int cannot hold.
size_t clampedCount(double v, double lo, double hi) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(v >= lo)) return size_t(lo);
    return size_t(std::min(std::floor(v), hi));
}

}  // namespace

std::vector<Debris> DebrisSimulation::shed(std::span<const PileColumn> columns, std::optional<SurfaceID> source,
                                           uint32_t tag, double columnWidth, double vx, double vy, double kick) {
    std::vector<Debris> made;
    const double w = columnWidth;
    size_t start = 0;
    while (start < columns.size()) {
        const double u1 = random.nextUnit();
        // Cuts the pile into runs of two or more columns; a draw of 0.5 gives 4. The last run
        // takes what remains, which may be a single column.
        const size_t end = std::min(start + size_t(u1 * 5) + 2, columns.size());
        const std::span<const PileColumn> run = columns.subspan(start, end - start);
        start = end;

        double heights = 0;
        double foot = infinity, top = -infinity;
        for (const PileColumn& c : run) {
            // A damaged height carries no snow rather than poisoning the run.
            const double h = std::isfinite(c.height) && c.height > 0 ? c.height : 0;
            heights += h;
            foot = std::min(foot, c.bed);
            top = std::max(top, c.bed + h);
        }
        const double volume = w * heights;
        // Runs this thin shed nothing. Written negated so that a NaN volume is skipped too.
        if (!(volume > 0.2)) continue;
        // A column's x is its centre, so the run reaches half a column further on both sides.
        const double left = run.front().x - w / 2;
        const double right = run.back().x + w / 2;

        // Each draw gets its own statement because C++ does not fix the order in which the
        // operands of one expression are evaluated.
        const double u2 = random.nextUnit();
        const double u3 = random.nextUnit();
        const double runVx = (u2 - 0.5) * kick * 220 + vx;
        const double runVy = (u3 * 160 + 40) * kick + vy;

        double lumpVolume = 0;
        if (volume > 10) {
            // Between 45 and 75 % of a larger run falls as lumps of at most 60 pt² each. With a
            // volume of 150 and a draw of 0.5, 90 goes into lumps: 90 / 60 gives 1, plus 1 makes 2
            // lumps of 45, each about 7.4 across.
            lumpVolume = (random.nextUnit() * 0.3 + 0.45) * volume;
            const size_t count = size_t(lumpVolume / 60) + 1;
            const double each = lumpVolume / double(count);
            for (size_t j = 0; j < count; ++j) {
                const double ux = random.nextUnit();
                const double uvxScale = random.nextUnit();
                const double uvx = random.nextUnit();
                const double uvyScale = random.nextUnit();
                const double uvy = random.nextUnit();
                Debris d;
                d.x = (ux - 0.5) * 4 + (left + right) / 2;
                d.y = (foot + top) / 2;
                d.vx = (uvx - 0.5) * 50 + (uvxScale * 0.4 + 0.8) * runVx;
                d.vy = uvy * -70 + (uvyScale * 0.4 + 0.8) * runVy;
                d.size = std::clamp(std::sqrt(each) * 1.1, 3.0, 12.0);
                d.volume = each;
                d.alpha = 0.96;
                d.softness = 0.22;
                d.lump = true;
                d.drag = 0.4;
                d.source = source;
                d.tag = tag;
                made.push_back(d);
            }
        }

        // Powder takes all that the lumps left, so the pieces together carry the run's whole
        // volume. In the example 60 remains: 60 / 2.5 gives 24, capped at 6 pieces of 10. A run of
        // 10 or less becomes powder only.
        const double rest = volume - lumpVolume;
        const size_t powder = clampedCount(rest / 2.5, 1, 6);
        for (size_t q = 0; q < powder; ++q) {
            const double ux = random.nextUnit();
            const double uy = random.nextUnit();
            const double uvxScale = random.nextUnit();
            const double uvx = random.nextUnit();
            const double uvyScale = random.nextUnit();
            const double uvy = random.nextUnit();
            const double usize = random.nextUnit();
            const double udrag = random.nextUnit();
            Debris d;
            d.x = ux * (right - left) + left;
            d.y = foot + uy * std::max(1.0, top - foot);
            d.vx = (uvx - 0.5) * 30 + (uvxScale * 0.6 + 0.7) * runVx;
            d.vy = uvy * 20 + (uvyScale * 0.6 + 0.7) * runVy;
            d.size = usize * 1.6 + 1.4;
            d.drag = udrag * 1.5 + 2.2;
            d.volume = rest / double(powder);
            d.alpha = 0.85;
            d.softness = 0.4;
            d.source = source;
            d.tag = tag;
            made.push_back(d);
        }
    }
    return made;
}

std::vector<Debris> DebrisSimulation::spray(double volume, double x, double y, double vx, double vy) {
    const double v = std::isfinite(volume) && volume > 0 ? volume : 0;
    const size_t n = clampedCount(v / 1.2, 2, 24);
    // Only the clumps at even indices carry snow, and together they carry half the volume; the
    // specks between them only decorate. A volume of 13 gives 10 pieces, so 5 clumps share 6.5 at
    // 1.3 each. Adding 1 before halving counts the extra clump when n is odd.
    const double clumpVolume = 0.5 * v / double((n + 1) / 2);
    const double push = 0.2 * std::hypot(vx, vy) + 50;
    std::vector<Debris> made(n);
    for (size_t i = 0; i < n; ++i) {
        const bool clump = i % 2 == 0;
        // Every piece takes all seven draws, so clumps and powder stay in step with each other.
        const double b = random.nextUnit() * 0.4 + 0.3;
        const double ulife = random.nextUnit();
        const double ux = random.nextUnit();
        const double uy = random.nextUnit();
        const double uvx = random.nextUnit();
        const double uvy = random.nextUnit();
        const double usize = random.nextUnit();
        Debris& d = made[i];
        d.x = (ux - 0.5) * 8 + x;
        d.y = uy * 3 + y;
        d.vx = (uvx - 0.5) * 60 + vx * b;
        // Downward motion of the source is ignored, so each piece starts out rising.
        d.vy = uvy * 90 + b * std::max(vy, 0.0) + push;
        if (clump) {
            d.size = usize * 1.8 + 1.6;
            d.volume = clumpVolume;
            d.alpha = 0.85;
            d.softness = 0.4;
            d.drag = 2.4;
        } else {
            // Both fields get the same value, so the speck starts at full opacity and fades from
            // there.
            d.life = d.lifetime = ulife * 0.6 + 0.5;
            d.size = usize * 1.2 + 1;
            d.alpha = 0.55;
            d.softness = 0.7;
            d.drag = 4;
        }
    }
    return made;
}

void DebrisSimulation::step(const LandingField* field, double dt, double wind, std::vector<Landing>& landings) {
    if (!(dt > 0) || pieces.empty()) return;
    // Fragments gather in a list of their own: appending to `pieces` inside the loop could move
    // the storage that `p` refers to.
    m_fragments.clear();
    // Runs from the back because a removed piece is replaced by the last one, which has then
    // already been stepped. Going forward, the piece moved in would miss its turn.
    for (size_t i = pieces.size(); i-- > 0;) {
        Debris& p = pieces[i];
        // An infinite life stays infinite here, so only pieces with a finite one run out.
        const double life = p.life - dt;
        bool gone = life <= 0;
        if (!gone) {
            // The share of speed lost in this step, capped at 1 so that a long step cannot
            // overshoot. Drag 2 over 0.05 s gives 0.1: the piece closes a tenth of the gap to the
            // wind's speed and loses a twentieth of its vertical speed.
            const double k = std::min(dt * p.drag, 1.0);
            // Half the drag acts vertically; horizontally the piece is pulled toward the wind.
            const double vy = (p.vy - gravity * dt) * (1 - 0.5 * k);
            const double y = p.y + vy * dt;
            const double vx = p.vx + k * (windSpeed * wind - p.vx);
            const double x = p.x + vx * dt;
            // Written so that a piece whose position became NaN leaves too.
            if (!(y >= -20 && y <= height + 400 && x >= -40 && x <= width + 40)) {
                gone = true;  // its snow is lost
            } else if (field && vy < 0 && p.volume > 0) {
                // p.y still holds the height before this step, so the search covers the whole
                // stretch fallen and a fast piece does not jump over a surface.
                if (const std::optional<SurfaceID> s = field->surfaceBelow(p.source, x, p.y, y)) {
                    landings.push_back({*s, x, p.volume, p.lump ? p.size : 0});
                    if (p.lump) {
                        const double previousY = p.y;
                        // The new motion is stored before the burst, because splash() takes its
                        // strength and sideways drift from the lump's speed.
                        p.x = x;
                        p.y = y;
                        p.vx = vx;
                        p.vy = vy;
                        p.life = life;
                        splash(p, x, previousY, m_fragments);
                    }
                    gone = true;
                }
            }
            if (!gone) {
                p.x = x;
                p.y = y;
                p.vx = vx;
                p.vy = vy;
                p.life = life;
            }
        }
        if (gone) {
            if (i + 1 != pieces.size()) p = pieces.back();
            pieces.pop_back();
        }
    }
    // Tested before subtracting, as the unsigned difference would wrap to a huge number if the
    // list were already over the limit. Fragments beyond the room are dropped; they carry no
    // volume, so no snow is lost.
    const size_t room = pieces.size() < maxPieces ? maxPieces - pieces.size() : 0;
    const size_t taken = std::min(room, m_fragments.size());
    pieces.insert(pieces.end(), m_fragments.begin(), m_fragments.begin() + std::ptrdiff_t(taken));
}

void DebrisSimulation::splash(const Debris& lump, double x, double previousY, std::vector<Debris>& out) {
    // Harder landings burst more strongly, within limits. A lump of size 11 falling at 900 pt/s
    // has c = 1 and gives 8 fragments; at 90 pt/s c is held at 0.35 and it gives 4.
    const double c = std::clamp(-lump.vy / 900, 0.35, 1.3);
    // No more fragments than could ever be kept.
    const size_t n = clampedCount(0.6 * lump.size * c + 2, 0, double(maxPieces));
    for (size_t i = 0; i < n; ++i) {
        const double angle = random.nextUnit() * (std::numbers::pi - 0.4) + 0.2;  // upward
        const double r = (random.nextUnit() * 90 + 25) * c;
        const double life = random.nextUnit() * 0.45 + 0.45;
        const double ux = random.nextUnit();
        const double uy = random.nextUnit();
        const double usize = random.nextUnit();
        const double ualpha = random.nextUnit();
        // Volume stays 0, as the landing already reported the lump's whole snow. That also keeps
        // fragments from landing or bursting again in step().
        Debris d;
        d.life = d.lifetime = life;
        d.x = (ux - 0.5) * lump.size + x;
        // Starts from the height before the landing step, which lies above the surface the lump
        // has just passed.
        d.y = previousY + 0.4 * lump.size * uy;
        d.vx = 1.4 * r * std::cos(angle) + 0.2 * lump.vx;
        d.vy = 0.7 * r * std::sin(angle);
        d.size = (usize * 0.3 + 0.3) * lump.size + 1;
        d.alpha = ualpha * 0.2 + 0.25;
        d.softness = 0.8;
        d.drag = 5;
        out.push_back(d);
    }
}

Rect DebrisSimulation::bounds(std::span<const Debris> pieces) {
    if (pieces.empty()) return {};
    double minX = infinity, maxX = -infinity, minY = infinity, maxY = -infinity;
    for (const Debris& p : pieces) {
        // Covers the path of the next 0.4 s at the present sideways speed; the margin of 40 added
        // at the end leaves room for the discs and for changes of speed.
        const double ahead = p.x + 0.4 * p.vx;
        minX = std::min({minX, p.x, ahead});
        maxX = std::max({maxX, p.x, ahead});
        // 72 pt is the fall under gravity in 0.4 s; vy² / 1800 the apex of a rising piece.
        minY = std::min({minY, p.y, p.y + 0.4 * p.vy - 72});
        // The lower of apex and straight-line rise: at 300 pt/s the apex of 50 wins over 120,
        // while at 900 the piece is still climbing after 0.4 s, so 360 wins over 450.
        maxY = std::max(maxY, p.vy > 0 ? p.y + std::min(p.vy * p.vy / 1800, 0.4 * p.vy) : p.y);
    }
    return Rect::fromEdges(minX - 40, minY - 40, maxX + 40, maxY + 40);
}

}  // namespace tevra
