/*
 * Works out the particles of an emitter layer for a media time directly from seed, cell and birth
 * number, with no simulation step from one frame to the next. Settings live in a list of eras in
 * time order: a setter changes the current state and commits it, which opens a new era or replaces
 * one that has not begun to emit, so living particles keep the values they were born with. For a
 * frame, prepareFrame() forgets eras that have died out and computes the particles and their
 * bounds; contentBounds() then reports those bounds and drawContent() turns the particles into
 * tinted, turned sprites from a cache. Each edit makes the computed particles and the cached end
 * time stale.
 */
#include "platform/render/EmitterLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/Log.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {

constexpr double kCountSlack = 1e-9;      // births that fall on an era's edge belong to the later era
constexpr size_t kMaxParticles = 200000;  // a runaway rate must not take the machine with it
// One step is 11.25 degrees; rounding to a step lets many particles share one sprite.
constexpr int kTurns = 32;                // rotation steps of a spinning picture
// Looked at once before a frame is drawn, so a single frame may take the cache past it.
constexpr size_t kMaxSprites = 2048;

// Mixes all 64 bits so that inputs differing in one bit give unrelated results; distinct inputs
// stay distinct.
uint64_t finalize(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Counter-based: the values of particle k of cell c need no earlier particle.
struct Draws {
    uint64_t state;
    // The same seed, cell and birth number give the same sequence again, which is what lets a
    // particle be recomputed at each frame instead of being stored.
    Draws(uint32_t seed, uint32_t cell, uint64_t k)
        : state(finalize(finalize((uint64_t(seed) << 32) | cell) + k * 0x9E3779B97F4A7C15ull)) {}
    // The top 53 bits fill a double's precision exactly, so the result lies in [0, 1) and never
    // reaches 1.
    double unit() {
        state += 0x9E3779B97F4A7C15ull;
        return double(finalize(state) >> 11) * 0x1.0p-53;
    }
    // Even over `value` ± `range`: 5 and 2 give 3 up to 7. A draw is used up even when the range
    // is 0, so changing a range does not shift the draws that follow.
    double spread(double value, double range) { return value + range * (2 * unit() - 1); }
};

// The longest life spread() can give. The range may be negative, which only mirrors the spread: 5
// with -2 still reaches 7.
double maxLifetime(const EmitterCell& c) { return c.lifetime + std::abs(c.lifetimeRange); }

bool emits(const EmitterCell& c, double rate) { return c.birthRate * rate > 0 && maxLifetime(c) > 0; }

using Field = double EmitterCell::*;
// Order matters for the last two: "x.color.alpha" also ends in ".alpha", and would give a cell
// called "x.color" if the shorter name were tried first.
constexpr std::array<std::pair<std::string_view, Field>, 19> kFields{{
    {"contentsScale", &EmitterCell::contentsScale},
    {"birthRate", &EmitterCell::birthRate},
    {"lifetime", &EmitterCell::lifetime},
    {"lifetimeRange", &EmitterCell::lifetimeRange},
    {"velocity", &EmitterCell::velocity},
    {"velocityRange", &EmitterCell::velocityRange},
    {"emissionLongitude", &EmitterCell::emissionLongitude},
    {"emissionRange", &EmitterCell::emissionRange},
    {"xAcceleration", &EmitterCell::xAcceleration},
    {"yAcceleration", &EmitterCell::yAcceleration},
    {"scale", &EmitterCell::scale},
    {"scaleRange", &EmitterCell::scaleRange},
    {"scaleSpeed", &EmitterCell::scaleSpeed},
    {"alphaRange", &EmitterCell::alphaRange},
    {"alphaSpeed", &EmitterCell::alphaSpeed},
    {"spin", &EmitterCell::spin},
    {"spinRange", &EmitterCell::spinRange},
    {"color.alpha", nullptr},  // the colour's alpha, handled apart
    {"alpha", nullptr},
}};

// "emitterCells.NAME.PROPERTY" -> NAME, PROPERTY.
std::optional<std::pair<std::string_view, std::string_view>> splitKeyPath(std::string_view path) {
    // The property is matched from the end, so a cell name may hold dots itself:
    // "emitterCells.a.b.scale" gives "a.b" and "scale". The name must have at least one character.
    // It is returned as a view into `path` and lives no longer than the caller's string.
    constexpr std::string_view prefix = "emitterCells.";
    if (!path.starts_with(prefix)) return std::nullopt;
    path.remove_prefix(prefix.size());
    for (const auto& [property, field] : kFields) {
        if (path.size() > property.size() + 1 && path.ends_with(property) &&
            path[path.size() - property.size() - 1] == '.')
            return std::pair{path.substr(0, path.size() - property.size() - 1), property};
    }
    return std::nullopt;
}

// Gives a pointer into `cell`, null for an unknown property. A write through it goes past the
// setters, so the caller has to commit the state afterwards.
double* fieldOf(EmitterCell& cell, std::string_view property) {
    if (property == "color.alpha" || property == "alpha") return &cell.color.a;
    for (const auto& [name, field] : kFields)
        if (name == property && field) return &(cell.*field);
    return nullptr;
}

}  // namespace

// restart() puts in the first era; the rest of the class relies on the list never being empty.
EmitterLayer::EmitterLayer() : m_beginTime(Transaction::mediaTime()) { restart(); }

// Drops the whole history and counts births from 0 again, under the current settings. With an
// unchanged seed the same sequence of random values plays once more.
void EmitterLayer::restart() {
    Era era = m_state;
    era.start = m_beginTime;
    era.countAtStart.assign(era.cells.size(), 0.0);
    m_eras.clear();
    m_eras.push_back(std::move(era));
    edited();
}

void EmitterLayer::edited() {
    ++m_version;
    // NaN equals no time, so the next particlesAt() computes anew whatever time it is asked for.
    m_computedAt = std::numeric_limits<double>::quiet_NaN();
    changed(Change::Content);
}

double EmitterLayer::eraEnd(size_t i) const {
    return i + 1 < m_eras.size() ? m_eras[i + 1].start : std::numeric_limits<double>::infinity();
}

// Call after changing m_state. Birth counts carry over with their fractions, so an edit neither
// repeats nor skips a birth: at 10 a second, 1.25 seconds give 12.5, so births 0 to 12 stay in the
// old era. If the new rate is 5, number 13 comes 0.1 seconds after the change.
void EmitterLayer::commitState() {
    const double now = Transaction::mediaTime();
    Era& last = m_eras.back();
    if (now <= last.start) {
        // Nothing was born under the last era's values yet: they are simply replaced.
        std::vector<double> counts = std::move(last.countAtStart);
        // The era keeps its start and the counts it inherited; only cells added at the end begin
        // at 0.
        counts.resize(m_state.cells.size(), 0.0);
        const double start = last.start;
        last = m_state;
        last.start = start;
        last.countAtStart = std::move(counts);
    } else {
        Era next = m_state;
        next.start = now;
        next.countAtStart.assign(next.cells.size(), 0.0);
        // Cells are paired by their place in the list, not by name. A cell without a predecessor
        // starts at 0.
        for (size_t c = 0; c < next.cells.size() && c < last.cells.size(); ++c)
            next.countAtStart[c] = last.countAtStart[c] + last.cells[c].birthRate * last.rate * (now - last.start);
        // This may move the eras in memory, so `last` must not be used after it.
        m_eras.push_back(std::move(next));
    }
    edited();
}

void EmitterLayer::setEmitterShape(EmitterShape shape) {
    if (shape == m_state.shape) return;
    m_state.shape = shape;
    commitState();
}
void EmitterLayer::setEmitterMode(EmitterMode mode) {
    if (mode == m_state.mode) return;
    m_state.mode = mode;
    commitState();
}
// The position is stored twice: in the era, for particles born while it is not animated, and in
// the layer's model values.
void EmitterLayer::setEmitterPosition(Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p == m_state.position) return;
    m_state.position = p;
    modelValues().emitterPosition = p;
    commitState();
}
void EmitterLayer::setEmitterSize(Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height) || s == m_state.size) return;
    m_state.size = s;
    commitState();
}
// A negative rate counts as 0. That stops births but lets living particles finish, because they
// belong to earlier eras.
void EmitterLayer::setBirthRate(double rate) {
    if (!std::isfinite(rate)) return;
    rate = std::max(0.0, rate);
    if (rate == m_state.rate) return;
    m_state.rate = rate;
    commitState();
}
// The seed is not part of an era: living particles change their random values at once, while their
// birth times stay.
void EmitterLayer::setSeed(uint32_t seed) {
    if (seed == m_seed) return;
    m_seed = seed;
    edited();
}
void EmitterLayer::setBeginTime(double mediaTime) {
    if (!std::isfinite(mediaTime) || mediaTime == m_beginTime) return;
    m_beginTime = mediaTime;
    restart();
}
void EmitterLayer::setRenderMode(EmitterRenderMode mode) {
    if (mode == m_renderMode) return;
    m_renderMode = mode;
    edited();
}
void EmitterLayer::setCells(std::vector<EmitterCell> cells) {
    if (cells == m_state.cells) return;
    m_state.cells = std::move(cells);
    commitState();
}

bool EmitterLayer::setValue(std::string_view keyPath, double value) {
    const auto parts = splitKeyPath(keyPath);
    auto cell = parts ? std::find_if(m_state.cells.begin(), m_state.cells.end(),
                                     [&](const EmitterCell& c) { return c.name == parts->first; })
                      : m_state.cells.end();
    // The pointer leads into m_state itself, so the assignment below is already the edit and only
    // the commit remains.
    double* field = cell != m_state.cells.end() ? fieldOf(*cell, parts->second) : nullptr;
    if (!field || !std::isfinite(value)) {
        logOnce("emitter.keypath." + std::string(keyPath), LogLevel::Error, "render",
                "emitter key path without a cell property or a finite value ignored: " + std::string(keyPath));
        return false;
    }
    // An unchanged value is a success but opens no era.
    if (*field == value) return true;
    *field = value;
    commitState();
    return true;
}

std::optional<double> EmitterLayer::value(std::string_view keyPath) const {
    const auto parts = splitKeyPath(keyPath);
    if (!parts) return std::nullopt;
    for (const EmitterCell& c : m_state.cells) {
        if (c.name != parts->first) continue;
        // fieldOf() wants a cell it may write to, so a const one is copied first.
        EmitterCell copy = c;
        if (double* field = fieldOf(copy, parts->second)) return *field;
    }
    return std::nullopt;
}

// First and last birth number, both included, of cell `c` in era `i` between the two times; last
// below first means none. Birth k happens when the running count reaches k, at start + (k - n0) /
// rate. With n0 = 0, rate 10 and an era of one second, the count ends at 10: this era gets 0 to 9
// and the next begins with 10. The slack keeps that split when rounding makes the count
// 10.0000000001.
std::pair<double, double> EmitterLayer::births(size_t i, size_t c, double from, double until) const {
    const Era& era = m_eras[i];
    const double rate = era.cells[c].birthRate * era.rate;
    const double n0 = era.countAtStart[c];
    const double end = eraEnd(i);
    from = std::max(era.start, from);
    const double first = std::max(0.0, std::ceil(n0 + rate * (from - era.start) - kCountSlack));
    // Births before the era's end, and none after `until`.
    const double last = end <= until ? std::ceil(n0 + rate * (end - era.start) - kCountSlack) - 1
                                     : std::floor(n0 + rate * (until - era.start) + kCountSlack);
    return {first, last};
}

// Builds the list from nothing for time `t`, so times may be asked for in any order as long as the
// eras they need are still held.
void EmitterLayer::compute(double t) const {
    m_particles.clear();
    m_particleBounds = Rect::null();
    m_computedAt = t;
    // With an animated position each particle starts where the emitter was at its own birth, not
    // where it is now.
    const bool moving = animates(KeyPath::EmitterPosition);
    for (size_t i = 0; i < m_eras.size(); ++i) {
        const Era& era = m_eras[i];
        if (era.start > t) break;
        for (size_t c = 0; c < era.cells.size(); ++c) {
            const EmitterCell& cell = era.cells[c];
            const double rate = cell.birthRate * era.rate;
            if (!emits(cell, rate)) continue;
            const double n0 = era.countAtStart[c];
            // Only births within the longest lifetime before `t` can still be alive: with 7
            // seconds at t = 20, those from 13 on.
            const auto [first, last] = births(i, c, t - maxLifetime(cell), t);
            const double count = last - first + 1;
            if (!(count > 0)) continue;
            // `count` still includes particles that have died early. A cell that would pass the
            // limit is left out whole for this era, and later, smaller ones may still fit.
            if (m_particles.size() + size_t(count) > kMaxParticles) {
                logOnce("emitter.too.many", LogLevel::Error, "render", "an emitter would show too many particles; some left out");
                continue;
            }
            for (double kk = first; kk <= last; kk += 1) {
                const uint64_t k = uint64_t(kk);
                const double born = era.start + (kk - n0) / rate;
                // The slack in births() can let in a birth a hair after `t`; its age is then 0,
                // not negative.
                const double age = std::max(0.0, t - born);
                Draws d(m_seed, uint32_t(c), k);
                // The lifetime must stay the first draw, because liveUntil() draws only that one
                // and has to get the same value. The draws below are taken in one fixed order
                // whatever the shape, so inserting one would change the look of each particle
                // after it.
                const double life = d.spread(cell.lifetime, cell.lifetimeRange);
                const double speed = d.spread(cell.velocity, cell.velocityRange);
                // This range is the full width of the cone, half to each side, unlike the ranges
                // given to spread().
                const double longitude = cell.emissionLongitude + cell.emissionRange * (d.unit() - 0.5);
                const double scale0 = d.spread(cell.scale, cell.scaleRange);
                const double alpha0 = std::clamp(d.spread(cell.color.a, cell.alphaRange), 0.0, 1.0);
                const double spin = d.spread(cell.spin, cell.spinRange);
                const double u = d.unit(), w = d.unit();
                // Also drops particles whose lifetime came out as 0 or less, since the age is at
                // least 0.
                if (!(age < life)) continue;
                Point origin = moving ? presentation(born, m_scratch).emitterPosition : era.position;
                const double sw = era.size.width, sh = era.size.height;
                switch (era.shape) {
                case EmitterShape::Point: break;
                case EmitterShape::Line: origin.x += (u - 0.5) * sw; break;
                case EmitterShape::Rectangle:
                    if (era.mode == EmitterMode::Surface) {
                        origin.x += (u - 0.5) * sw;
                        origin.y += (w - 0.5) * sh;
                    } else {
                        // Around the edges: bottom, right, top, left.
                        double along = u * 2 * (sw + sh);
                        if (along < sw) {
                            origin.x += along - sw / 2;
                            origin.y -= sh / 2;
                        } else if ((along -= sw) < sh) {
                            origin.x += sw / 2;
                            origin.y += along - sh / 2;
                        } else if ((along -= sh) < sw) {
                            origin.x += sw / 2 - along;
                            origin.y += sh / 2;
                        } else {
                            along -= sw;
                            origin.x -= sw / 2;
                            origin.y += sh / 2 - along;
                        }
                    }
                    break;
                }
                Particle p;
                // Position under constant acceleration, straight from the age. Longitude 0 heads
                // towards smaller y, and a quarter turn heads towards larger x.
                p.position = {origin.x + std::sin(longitude) * speed * age + 0.5 * cell.xAcceleration * age * age,
                              origin.y - std::cos(longitude) * speed * age + 0.5 * cell.yAcceleration * age * age};
                p.scale = std::max(0.0, scale0 + cell.scaleSpeed * age);
                p.alpha = std::clamp(alpha0 + cell.alphaSpeed * age, 0.0, 1.0);
                p.rotation = spin * age;
                p.birthTime = born;
                p.cell = uint32_t(c);
                p.index = k;
                // Points into the era's own cell list, so a particle must not be used once the
                // eras have been edited.
                p.source = &cell;
                m_particles.push_back(p);
                if (p.alpha > 0 && p.scale > 0 && !cell.contents.isNull()) {
                    // Size in points: 64 pixels at a contentsScale of 2 and a particle scale of
                    // 0.5 measure 16.
                    const double pw = cell.contents.pixelWidth() / cell.contentsScale * p.scale;
                    const double ph = cell.contents.pixelHeight() / cell.contentsScale * p.scale;
                    // A turned picture may reach its half diagonal in any direction.
                    const double half = p.rotation != 0 ? std::hypot(pw, ph) / 2 : std::max(pw, ph) / 2;
                    m_particleBounds = m_particleBounds.united(
                        Rect(p.position.x - half, p.position.y - half, 2 * half, 2 * half));
                }
            }
        }
    }
}

// The list is shared and refilled in place, so the reference holds only until another time is
// computed.
const std::vector<EmitterLayer::Particle>& EmitterLayer::particlesAt(double mediaTime) const {
    if (!(m_computedAt == mediaTime)) compute(mediaTime);
    return m_particles;
}

void EmitterLayer::prepareFrame(double mediaTime) {
    // Eras whose every particle has died are forgotten (time only runs forward for frames).
    size_t drop = 0;
    // Stops at the first era that may still show something, and keeps the last one always. An era
    // ending at 10 with a longest lifetime of 7 stays up to and including 17.
    while (drop + 1 < m_eras.size()) {
        const Era& era = m_eras[drop];
        double longest = 0;
        for (const EmitterCell& c : era.cells) longest = std::max(longest, maxLifetime(c));
        if (eraEnd(drop) + longest >= mediaTime) break;
        ++drop;
    }
    if (drop > 0) m_eras.erase(m_eras.begin(), m_eras.begin() + std::ptrdiff_t(drop));
    particlesAt(mediaTime);
}

// Reads what the last computation left behind, so prepareFrame() has to run first for the frame's
// time.
Rect EmitterLayer::contentBounds(const LayerValues&) const { return m_particleBounds; }

// Older eras count too, as their particles can outlive the removal of all cells.
bool EmitterLayer::isLive() const {
    return std::any_of(m_eras.begin(), m_eras.end(), [](const Era& e) { return !e.cells.empty(); });
}

// Depends on the eras alone and not on the time passed in, so one result serves until the next
// edit.
double EmitterLayer::liveUntil(double) const {
    if (m_liveVersion == m_version) return m_liveUntil;
    m_liveVersion = m_version;
    m_liveUntil = -std::numeric_limits<double>::infinity();
    const Era& current = m_eras.back();
    for (const EmitterCell& c : current.cells) {
        // One cell still giving birth is enough to make the layer endless.
        if (emits(c, current.rate)) return m_liveUntil = std::numeric_limits<double>::infinity();
    }
    // Nothing emits any more: the last death among the births of each era's final lifetime.
    for (size_t i = 0; i < m_eras.size(); ++i) {
        const Era& era = m_eras[i];
        const double end = eraEnd(i);
        for (size_t c = 0; c < era.cells.size(); ++c) {
            const EmitterCell& cell = era.cells[c];
            const double rate = cell.birthRate * era.rate;
            if (!emits(cell, rate)) continue;
            const double n0 = era.countAtStart[c];
            // Anything born earlier than this window is dead by the era's end. A birth exactly on
            // the end is left to the next era.
            const auto [first, last] = births(i, c, end - maxLifetime(cell), end);
            for (double kk = first; kk <= last && kk - first < double(kMaxParticles); kk += 1) {
                Draws d(m_seed, uint32_t(c), uint64_t(kk));
                const double life = d.spread(cell.lifetime, cell.lifetimeRange);
                if (life > 0) m_liveUntil = std::max(m_liveUntil, era.start + (kk - n0) / rate + life);
            }
        }
    }
    return m_liveUntil;
}

// Finds or makes the picture of a cell at a pixel width, turn step and colour. The caller keeps
// the pointer until the sprites are drawn, so the cache must not be cleared in between.
const EmitterLayer::Sprite* EmitterLayer::sprite(const EmitterCell& cell, int pixels, int turn) const {
    // The colour enters without alpha, which is applied per particle when drawing; otherwise each
    // step of a fade would need its own sprite.
    const uint64_t key = finalize(uint64_t(reinterpret_cast<uintptr_t>(cell.contents.identity())) ^
                                  (uint64_t(pixels) << 40) ^ (uint64_t(turn) << 32) ^
                                  uint64_t(Color::rgba(cell.color.r, cell.color.g, cell.color.b).toPremultipliedARGB32() & 0xffffff));
    auto found = m_sprites.find(key);
    if (found != m_sprites.end()) return &found->second;
    const Image& src = cell.contents;
    const int w = pixels;
    // Keeps the picture's proportions, but at least one row for very flat ones.
    const int h = std::max(1, int(std::lround(double(pixels) * src.pixelHeight() / src.pixelWidth())));
    const double angle = 2 * std::numbers::pi * turn / kTurns;
    // A turned picture gets a square as wide as its diagonal, so no corner is cut off: 30 by 40
    // needs 50.
    const int side = turn ? int(std::ceil(std::hypot(w, h))) : 0;
    BitmapContext bc(turn ? side : w, turn ? side : h, 1);
    if (!bc.isValid()) return nullptr;
    bc.setInterpolationQuality(InterpolationQuality::High);
    // With the origin in the middle, the picture turns about its own centre, which is the point
    // drawContent() places.
    bc.translate(bc.pixelWidth() / 2.0, bc.pixelHeight() / 2.0);
    if (turn) bc.rotate(angle);
    bc.drawImage(src, Rect(-w / 2.0, -h / 2.0, w, h));
    const Color tint = cell.color;
    if (tint.r < 1 || tint.g < 1 || tint.b < 1) {
        // Colour multiplies the picture (premultiplied, so alpha stays).
        uint8_t* bytes = bc.mutableBytes();
        for (int y = 0; y < bc.pixelHeight(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bytes + size_t(y) * size_t(bc.bytesPerRow()));
            for (int x = 0; x < bc.pixelWidth(); ++x) {
                const uint32_t p = row[x];
                // Scales one 8-bit channel and puts it back in its place: 128 times 0.5 gives 64.
                auto ch = [&](int shift, double f) { return uint32_t(std::lround(((p >> shift) & 0xff) * f)) << shift; };
                row[x] = (p & 0xff000000u) | ch(16, tint.r) | ch(8, tint.g) | ch(0, tint.b);
            }
        }
    }
    Sprite s{bc.makeImage(), double(bc.pixelWidth()), double(bc.pixelHeight())};
    return &m_sprites.emplace(key, std::move(s)).first->second;
}

void EmitterLayer::drawContent(BitmapContext& ctx, const LayerValues&, double mediaTime) const {
    const std::vector<Particle>& particles = particlesAt(mediaTime);
    if (particles.empty()) return;
    if (m_sprites.size() > kMaxSprites) m_sprites.clear();  // before any pointer into it is kept
    const AffineTransform m = ctx.transform();
    const double scale = ctx.scale();
    // The square root of the area factor gives one scale for both directions: a transform of 2 by
    // 8 counts as 4.
    const double pixelsPerPoint = scale * std::sqrt(std::abs(m.determinant()));
    const double height = ctx.pixelHeight();
    m_drawList.clear();
    for (const Particle& p : particles) {
        const EmitterCell& cell = *p.source;
        if (!(p.alpha > 0) || !(p.scale > 0) || cell.contents.isNull()) continue;
        const double widthPt = cell.contents.pixelWidth() / cell.contentsScale * p.scale;
        // Whole pixels, so particles of nearly equal size share a sprite; a tiny one still shows
        // as one pixel.
        const int pixels = std::max(1, int(std::lround(widthPt * pixelsPerPoint)));
        int turn = 0;
        if (p.rotation != 0) {
            // A quarter turn gives step 8. Backwards it gives -8, as % keeps the sign, and the
            // line below makes that 24.
            turn = int(std::lround(p.rotation / (2 * std::numbers::pi) * kTurns)) % kTurns;
            if (turn < 0) turn += kTurns;
        }
        const Sprite* s = sprite(cell, pixels, turn);
        if (!s) continue;
        // The particle's position is the sprite's centre, while the list wants its top left corner
        // with rows from the top. In a target 100 pixels high, a centre 30 up and a sprite 20 high
        // give row 60.
        const Point c = m.apply(p.position);
        m_drawList.push_back({&s->image, int(std::lround(c.x * scale - s->width / 2)),
                              int(std::lround(height - c.y * scale - s->height / 2)), float(p.alpha)});
    }
    // Saved and restored so that the additive blend mode does not reach what is drawn next.
    ctx.save();
    if (m_renderMode == EmitterRenderMode::Additive) ctx.setBlendMode(BlendMode::Plus);
    ctx.drawPixelSprites(m_drawList);
    ctx.restore();
}

void EmitterLayer::describe(std::string& out) const {
    out += " cells=" + std::to_string(m_state.cells.size());
    if (m_state.rate != 1) out += " birthRate=" + std::to_string(m_state.rate);
    if (m_renderMode == EmitterRenderMode::Additive) out += " additive";
}

}  // namespace tevra
