/*
 * Moves flakes forward in time steps and holds their number near a target. Both step and
 * stepLanding run advance, which works out the wind and the pointer's push, updates the gusts,
 * then moves the flakes one by one; a flake that lands or leaves goes to recycle. New flakes come
 * from spawn, which draws on the same generator as the thinning in setIntensity, so changing the
 * order or number of draws changes the snowfall that follows. Width, height and target must be set
 * before reset, which fills the screen from them.
 */
#include "snow/FlakeSimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tevra {

namespace {

// The sway uses the phase times 1, 1.3 and 2.3. Over 20π these make 10, 13 and 23 whole turns, so
// wrapping the phase here leaves no jump in the motion.
constexpr double twentyPi = 20 * std::numbers::pi;
constexpr double wrapMargin = 30;  // flakes live up to this far beyond either side
constexpr double gustLife = 1.3;
constexpr double gustSpeed = 900;  // a stroke at least this fast leaves a gust
constexpr double gustSpacing = 84;
constexpr double gustGap = 0.5;
constexpr double pushRadius = 80;

double lerp(const ClosedRange<double>& r, double u) { return r.lower + (r.upper - r.lower) * u; }

double length(Point v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Own velocity plus the sway at a phase: what a flake moves with, and what it is drawn with.
Point swayed(double swayAmount, double phase, double vx, double vy) {
    // The sideways sway peaks at 1.3 times swayAmount, when both cosines are 1. Vertically it
    // scales the fall by 0.88 to 1.12, so sway alone never turns a falling flake upward.
    return {swayAmount * (std::cos(phase) + 0.3 * std::cos(2.3 * phase)) + vx,
            (1 + 0.12 * std::sin(1.3 * phase)) * vy};
}

}  // namespace

Point Flake::shownVelocity() const { return swayed(swayAmount, phase, vx, vy); }

// Room for one gust over the limit, because updateGusts appends before it trims.
FlakeSimulation::FlakeSimulation(FallModel m) : model(std::move(m)) { gusts.reserve(maxGusts + 1); }

void FlakeSimulation::updateTarget() {
    const double wanted = double(model.flakeCount(intensity, width, height)) * multiplier;
    // A negative or NaN multiplier means no snow, not a huge count.
    target = wanted > 0 ? int64_t(wanted) : 0;
}

void FlakeSimulation::setIntensity(double i, double m) {
    intensity = i;
    multiplier = m;
    updateTarget();
    const size_t n = flakes.size();
    if (int64_t(n) <= target) return;
    // A real ratio: integer division would make it 0 and thin every flake above the top.
    const double keep = double(target) / double(n);
    // In index order, one draw per flake above the top, keeping the order of the rest.
    size_t out = 0;
    // With 100 flakes and a target of 60, keep is 0.6, so a flake above the top goes with a chance
    // of 0.4. Flakes already in view stay; recycle drops the rest of the surplus as they land or
    // leave.
    for (size_t i = 0; i < n; ++i) {
        if (flakes[i].y > height && random.nextUnit() > keep) continue;
        if (out != i) flakes[out] = flakes[i];
        ++out;
    }
    flakes.resize(out);
}

void FlakeSimulation::reset() {
    flakes.clear();
    flakes.reserve(size_t(std::max<int64_t>(target, 0)));
    for (int64_t k = 0; k < target; ++k) {
        const double u = random.nextUnit();
        flakes.push_back(spawn(u * 1.2 * height));
    }
}

Flake FlakeSimulation::spawn(double y) {
    const FallModel& m = model;
    Flake f;
    // Each draw from here on has its own statement, which fixes the order of the draws. The
    // branches differ in length: a foreground flake takes seven draws in all, another flake eight.
    f.x = random.nextUnit() * (width + 2 * wrapMargin) - wrapMargin;
    double fall = 0;
    if (m.foregroundShare > random.nextUnit()) {
        fall = lerp(m.foregroundSpeed, random.nextUnit());
        f.size = lerp(m.foregroundSize, random.nextUnit()) * sizeScale;
        f.phase = random.nextUnit() * twentyPi;
        f.swayRate = lerp(m.swayRate, random.nextUnit());
        f.swayAmount = lerp(m.foregroundSway, random.nextUnit());
        f.depth = 1;
        f.alpha = m.foregroundAlpha;
        f.softness = m.foregroundSoftness;
        f.windResponse = 1;
        f.lands = false;
    } else {
        // A depthBias above 1 crowds flakes toward the far end: with a bias of 2, a draw of 0.5
        // gives a depth of 0.25.
        const double d = std::pow(random.nextUnit(), m.depthBias);
        fall = m.speed.at(d) + random.nextUnit() * m.speedJitter;
        f.size = (m.size.at(d) + random.nextUnit() * m.sizeJitter) * sizeScale;
        f.phase = random.nextUnit() * twentyPi;
        f.swayRate = lerp(m.swayRate, random.nextUnit());
        f.swayAmount = m.sway.at(d) + random.nextUnit() * m.swayJitter;
        f.depth = d;
        f.alpha = m.alpha.at(d);
        f.softness = m.softness.at(d);
        f.windResponse = m.windResponse.at(d);
        f.lands = true;
    }
    f.y = y;
    f.vx = 0;
    f.vy = -fall;
    f.fallSpeed = fall;
    return f;
}

void FlakeSimulation::recycle(size_t i) {
    if (int64_t(flakes.size()) > target) {
        // Fills the gap with the last flake. advance walks the indices downward, so that flake has
        // already been moved in this step and is neither skipped nor moved twice.
        flakes[i] = flakes.back();
        flakes.pop_back();
        return;
    }
    const double u = random.nextUnit();
    flakes[i] = spawn(height + 4 + u * 36);
}

void FlakeSimulation::updateGusts(const std::optional<PointerInput>& pointer, double dt) {
    // The floor of 0 keeps a step longer than 0.4 s from reversing the gust. At 0.04 s the factor
    // is 0.9.
    const double damping = std::max(0.0, 1 - 2.5 * dt);
    for (Gust& g : gusts) {
        g.age += dt;
        g.point.x += g.velocity.x * dt;
        g.point.y += g.velocity.y * dt;
        g.velocity.x *= damping;
        g.velocity.y *= damping;
    }
    std::erase_if(gusts, [](const Gust& g) { return g.age >= gustLife; });
    if (!pointer) return;
    const double speed = length(pointer->velocity);
    // Written as a negation so that a NaN speed also leaves no gust.
    if (!(speed >= gustSpeed)) return;
    if (!gusts.empty()) {
        const Gust& last = gusts.back();
        const Point d{last.point.x - pointer->point.x, last.point.y - pointer->point.y};
        // Both must hold to suppress a new gust: the last one is younger than 0.5 s and still
        // within 84 pt of the pointer. A fast stroke so leaves a trail of gusts, not one per
        // frame.
        if (last.age < gustGap && length(d) < gustSpacing) return;
    }
    const double spin = (gusts.empty() || gusts.back().spin > 0) ? -1 : 1;
    // Speeds here are at least 900, so the cap of 1 does not apply and the gust starts at 350 pt/s
    // along the stroke: at 1400 pt/s, k is 0.25.
    const double k = std::min(700 / speed, 1.0) * 0.5;
    gusts.push_back({pointer->point, {pointer->velocity.x * k, pointer->velocity.y * k}, 0, spin});
    if (gusts.size() > maxGusts) gusts.erase(gusts.begin(), gusts.end() - maxGusts);
}

void FlakeSimulation::step(const std::optional<PointerInput>& pointer, double dt, double wind) {
    advance(pointer, dt, wind, nullptr, nullptr);
}

void FlakeSimulation::stepLanding(const std::optional<PointerInput>& pointer, double dt, double wind,
                                  const LandingField& field, std::vector<Landing>& landings) {
    advance(pointer, dt, wind, &field, &landings);
}

void FlakeSimulation::advance(const std::optional<PointerInput>& pointer, double dt, double wind,
                              const LandingField* field, std::vector<Landing>* landings) {
    // Nothing moves, not even the clock, on a zero, negative or NaN step or before a width is set.
    if (!(dt > 0) || !(width > 0)) return;
    time += dt;
    // Three slow sines of unrelated periods, about 88, 36 and 15 s, vary the wind by at most 0.3
    // either way.
    const double drift = wind + 0.16 * std::sin(0.071 * time + 0.4) + 0.09 * std::sin(0.173 * time + 2.2) +
                         0.05 * std::sin(0.41 * time + 5);

    bool push = false;
    Point pushAt, pushVelocity;
    if (pointer) {
        const double s = length(pointer->velocity);
        if (s > 20) {
            push = true;
            pushAt = pointer->point;
            // Caps the push at 500 pt/s and keeps its direction: a pointer at 1000 pt/s gets k =
            // 0.5.
            const double k = s > 500 ? 500 / s : 1;
            pushVelocity = {pointer->velocity.x * k, pointer->velocity.y * k};
        }
    }
    updateGusts(pointer, dt);

    // The share of the gap to the wanted speed closed in this step: at 0.05 s, 0.06 sideways and
    // 0.08 in the fall. The cap of 1 stops a long step from overshooting.
    const double kx = std::min(1.2 * dt, 1.0);
    const double ky = std::min(1.6 * dt, 1.0);
    const bool canLand = field && !field->surfaces.empty();
    const double span = width + 2 * wrapMargin;

    for (size_t i = flakes.size(); i-- > 0;) {
        Flake& f = flakes[i];
        double vx = f.vx, vy = f.vy;
        vx += (drift * model.windSpeed * f.windResponse - vx) * kx;
        vy += (-f.fallSpeed - vy) * ky;

        if (push) {
            const double dx = f.x - pushAt.x, dy = f.y - pushAt.y;
            const double d2 = dx * dx + dy * dy;
            if (d2 < pushRadius * pushRadius) {
                const double w = 1 - std::sqrt(d2) / pushRadius;
                // The push fades with the square of the nearness: 40 pt away, w is 0.5, so a 0.05
                // s step closes 5% of the gap to the pointer's velocity.
                const double k = std::min(4 * w * w * dt, 1.0);
                vx += k * (pushVelocity.x - vx);
                vy += k * (pushVelocity.y - vy);
            }
        }

        for (const Gust& g : gusts) {
            const double dx = f.x - g.point.x, dy = f.y - g.point.y;
            const double d2 = dx * dx + dy * dy;
            // Skips the gust's very centre, which also keeps the division by d below away from
            // zero.
            if (d2 <= 1) continue;
            // The reach grows with age, from 84 pt at birth toward 144 pt at the end.
            const double r = (0.5 * g.age / gustLife + 0.7) * 120;
            if (d2 >= r * r) continue;
            const double d = std::sqrt(d2);
            const double strength = (1 - g.age / gustLife) * (1 - d / r);
            const double k = std::min(6 * strength * dt, 1.0);
            // Dividing by d makes (-dy, dx) / d a unit vector at right angles to the offset, so
            // the swirl runs at 260 times strength whatever the distance. A positive spin turns
            // counterclockwise.
            const double swirl = 260 * strength * g.spin / d;
            const double wantX = strength * g.velocity.x + swirl * -dy;
            const double wantY = strength * g.velocity.y + swirl * dx;
            vx += k * (wantX - vx);
            vy += k * (wantY - vy);
        }

        double phase = f.phase + f.swayRate * dt;
        if (phase > twentyPi) phase -= twentyPi;
        const Point v = swayed(f.swayAmount, phase, vx, vy);
        double x = f.x + v.x * dt;
        if (x < -wrapMargin)
            x += span;
        else if (x > width + wrapMargin)
            x -= span;
        const double y = f.y + v.y * dt;

        if (canLand && f.lands && y < height) {
            if (const auto hit = field->surfaceBelow(std::nullopt, x, f.y, y)) {
                // The volume is read from the flake before recycle overwrites its slot. landings
                // is set whenever field is, since stepLanding passes both.
                landings->push_back({*hit, x, f.size * f.size * model.deposition, 0});
                recycle(i);
                continue;
            }
        }
        // A flake that may land goes on until its centre passes the bar's top: the pile it lands on
        // lies on that edge where no garland lifts it, and ending it a radius early left the pile
        // without snow.
        if (y < -2 * f.size || (field && field->stopsAt(x, y, canLand && f.lands ? 0 : f.size))) {
            recycle(i);
            continue;
        }
        f.x = x;
        f.y = y;
        // Stores the velocity without the sway, which is worked out anew from the phase; storing v
        // would add the sway up step after step.
        f.vx = vx;
        f.vy = vy;
        f.phase = phase;
    }

    // Missing flakes start anywhere from the top to one screen height above it, so a raised target
    // arrives as a gradual thickening and not as one row.
    while (int64_t(flakes.size()) < target) {
        const double u = random.nextUnit();
        flakes.push_back(spawn(height + u * height));
    }
}

}  // namespace tevra
