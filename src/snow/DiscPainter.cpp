#include "snow/DiscPainter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/render/PixelRows.h"

namespace tevra {

namespace {

bool unavailableForTesting = false;

// What the vertex stage hands every fragment of one disc, worked out once per disc.
struct DiscSetup {
    float x, y;              // centre
    float alongX, alongY;    // unit direction of the streak
    float halfLength;        // half the streak's travel
    float pad;               // radius plus 1.5 device pixels of edge
    float radius;
    float invRadius;
    float alpha;             // already dimmed for the streak
    float softness;
    float edge;         // where the feather starts (1 - feather), as a share of the radius
    float invFeather;
};

DiscSetup setUp(const DiscInstance& d, const DiscUniforms& u) {
    DiscSetup s;
    s.x = d.x;
    s.y = d.y;
    s.radius = d.size / 2;
    const float speed = std::sqrt(d.vx * d.vx + d.vy * d.vy);
    // Capped so that even fast powder never reads as rain.
    const float travel = std::min(speed * u.exposure, 2 * d.size);
    if (travel > 0.05f) {
        s.alongX = d.vx / speed;
        s.alongY = d.vy / speed;
    } else {
        s.alongX = 0;
        s.alongY = 1;
    }
    s.halfLength = travel / 2;
    s.pad = s.radius + 1.5f / u.scale;
    // A streak spreads the disc over more pixels, so it is fainter.
    s.alpha = d.alpha * s.radius / (s.radius + 0.35f * travel);
    s.softness = d.softness;
    s.invRadius = 1 / std::max(s.radius, 0.001f);
    const float feather = std::clamp(std::max(d.softness, 1.5f / std::max(s.radius * u.scale, 0.001f)), 0.05f, 1.0f);
    s.edge = 1 - feather;
    s.invFeather = 1 / feather;
    return s;
}

// Coverage times alpha at a point given in the disc's own frame (along the streak, across it).
float shade(const DiscSetup& s, float localX, float localY) {
    const float beyond = std::max(std::abs(localX) - s.halfLength, 0.0f);
    const float d2 = (beyond * beyond + localY * localY) * (s.invRadius * s.invRadius);
    if (d2 >= 1) return 0;  // outside the disc: most of the quad's corners
    const float d = std::sqrt(d2);
    const float t = std::clamp((d - s.edge) * s.invFeather, 0.0f, 1.0f);  // smoothstep(edge, 1, d)
    float a = 1 - t * t * (3 - 2 * t);
    // Soft discs also fade from the middle out, like something slightly out of focus.
    a *= 1 - s.softness * 0.55f * d * d;
    return std::clamp(a, 0.0f, 1.0f) * s.alpha;
}

// Where |x k + m| <= limit, widened into [lo, hi]; false when nowhere.
bool within(float k, float m, float limit, float& lo, float& hi) {
    if (std::abs(k) < 1e-6f) return std::abs(m) <= limit;
    float a = (-limit - m) / k, b = (limit - m) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo <= hi;
}

// The x offsets from the centre at which a row dy above the centre meets the disc or streak (a
// capsule: every point within the radius of the streak's centre line). Outside it the coverage is
// 0, so a row is walked only there instead of across the whole quad. False when the row misses it.
bool rowSpan(const DiscSetup& s, float dy, float& from, float& to) {
    const float r = s.radius;
    from = std::numeric_limits<float>::infinity();
    to = -from;
    for (const float end : {-s.halfLength, s.halfLength}) {
        const float ex = s.alongX * end, e = dy - s.alongY * end;
        if (std::abs(e) < r) {
            const float w = std::sqrt(r * r - e * e);
            from = std::min(from, ex - w);
            to = std::max(to, ex + w);
        }
    }
    // The band between the ends: |along · p| <= halfLength and |across · p| < r.
    float lo = -std::numeric_limits<float>::infinity(), hi = -lo;
    if (within(s.alongX, dy * s.alongY, s.halfLength, lo, hi) && within(-s.alongY, dy * s.alongX, r, lo, hi)) {
        from = std::min(from, lo);
        to = std::max(to, hi);
    }
    return from <= to;
}

// Premultiplied white at coverage a over the pixel: src + dst × (1 − src alpha), per channel.
uint32_t blendWhite(uint32_t dst, float a) {
    const uint32_t src = uint32_t(a * 255 + 0.5f);
    if (dst == 0) return src * 0x01010101u;
    const uint32_t keep = 255 - src;
    // Only white is ever drawn here, so every channel of a pixel equals its alpha: one sum does.
    const uint32_t da = dst >> 24;
    if (dst == da * 0x01010101u) return (src + (da * keep + 127) / 255) * 0x01010101u;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (dst >> shift) & 0xFF;
        out |= (src + (c * keep + 127) / 255) << shift;
    }
    return out;
}

DamageRect toDamage(const PixelBox& b) { return {b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY}; }

// The first marked tile at or after column `x` of a row's bits; words × 64 when none.
int nextMarked(const uint64_t* bits, int words, int x) {
    int w = x / 64;
    if (w >= words) return words * 64;
    for (uint64_t word = bits[w] & (~uint64_t(0) << (x % 64));;) {
        if (word) return w * 64 + std::countr_zero(word);
        if (++w >= words) return words * 64;
        word = bits[w];
    }
}

}  // namespace

PixelBox PixelBox::united(const PixelBox& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return {std::min(minX, o.minX), std::min(minY, o.minY), std::max(maxX, o.maxX), std::max(maxY, o.maxY)};
}

std::unique_ptr<DiscPainter> DiscPainter::make() {
    if (unavailableForTesting) return nullptr;
    return std::make_unique<DiscPainter>();
}

void DiscPainter::setUnavailableForTesting(bool unavailable) { unavailableForTesting = unavailable; }

std::span<DiscInstance> DiscPainter::instanceBuffer(size_t count) {
    const size_t needed = count * sizeof(DiscInstance);
    if (needed > instanceBufferBytes()) {
        size_t bytes = minimumBufferBytes;
        while (bytes < needed) bytes *= 2;
        m_instances.resize(bytes / sizeof(DiscInstance));
    }
    return {m_instances.data(), count};
}

PixelBox DiscPainter::clearDrawn(const PixelSurface& t) {
    const PixelBox whole{0, 0, t.width, t.height};
    PixelBox changed;
    int64_t area = 0;
    for (const PixelBox& b : m_drawn) {
        changed = changed.united(b);
        area += b.area();
    }
    changed = {std::max(changed.minX, 0), std::max(changed.minY, 0), std::min(changed.maxX, t.width),
               std::min(changed.maxY, t.height)};
    if (changed.isEmpty()) {
        m_drawn.clear();
        return {};
    }
    if (area * 2 > whole.area()) {
        // Dense snow: one sweep over the rows is cheaper than many small boxes.
        for (int y = changed.minY; y < changed.maxY; ++y)
            std::memset(t.pixels + size_t(y) * t.stride + changed.minX, 0,
                        size_t(changed.maxX - changed.minX) * sizeof(uint32_t));
        m_changed.add(toDamage(changed));
    } else {
        for (const PixelBox& b : m_drawn) {
            const PixelBox c{std::max(b.minX, 0), std::max(b.minY, 0), std::min(b.maxX, t.width),
                             std::min(b.maxY, t.height)};
            for (int y = c.minY; y < c.maxY; ++y)
                clearPixelRow(t.pixels + size_t(y) * t.stride + c.minX, size_t(std::max(c.maxX - c.minX, 0)));
            markTiles(c);
        }
    }
    m_drawn.clear();
    return changed;
}

PixelBox DiscPainter::draw(const PixelSurface& target, const DiscUniforms& u, size_t count) {
    return draw(target, u, std::span<const DiscInstance>(m_instances.data(), std::min(count, m_instances.size())));
}

void DiscPainter::markTiles(const PixelBox& b) {
    if (b.isEmpty()) return;
    const int x0 = b.minX / tile, x1 = (b.maxX - 1) / tile;
    const int y0 = b.minY / tile, y1 = (b.maxY - 1) / tile;
    m_tileRowsFrom = std::min(m_tileRowsFrom, y0);
    m_tileRowsTo = std::max(m_tileRowsTo, y1 + 1);
    for (int y = y0; y <= y1; ++y) {
        PixelBox* row = &m_tiles[size_t(y) * size_t(m_tilesWide)];
        uint64_t* bits = &m_tileBits[size_t(y) * size_t(m_wordsWide)];
        // Whole tile rows: rectangles that share their top and bottom edges cost the server's
        // region arithmetic far less than ragged ones (every distinct edge splits the region).
        const int top = y * tile, bottom = std::min((y + 1) * tile, m_rowsHigh);
        for (int x = x0; x <= x1; ++x) {
            row[x] = row[x].united({std::max(b.minX, x * tile), top, std::min(b.maxX, (x + 1) * tile), bottom});
            bits[x / 64] |= uint64_t(1) << (x % 64);
        }
    }
}

void DiscPainter::emitTiles() {
    // Runs of the row above, still open: a run below with the same columns lengthens one (a disc
    // taller than a tile row) instead of becoming a rectangle of its own.
    size_t open = 0;
    for (int y = m_tileRowsFrom; y < m_tileRowsTo; ++y) {
        PixelBox* row = &m_tiles[size_t(y) * size_t(m_tilesWide)];
        uint64_t* bits = &m_tileBits[size_t(y) * size_t(m_wordsWide)];
        size_t next = open;  // this row's runs go after the open ones, then move down
        size_t o = 0;
        for (int x = nextMarked(bits, m_wordsWide, 0); x < m_tilesWide; x = nextMarked(bits, m_wordsWide, x)) {
            PixelBox run;
            for (; x < m_tilesWide && (bits[x / 64] >> (x % 64) & 1); ++x) {
                run = run.united(row[x]);
                row[x] = {};
            }
            while (o < open && m_runs[o].maxX <= run.minX) m_changed.add(toDamage(m_runs[o++]));
            if (o < open && m_runs[o].minX == run.minX && m_runs[o].maxX == run.maxX && m_runs[o].maxY == run.minY) {
                run.minY = m_runs[o++].minY;
            }
            if (next == m_runs.size()) m_runs.push_back(run);  // grows to the widest frame, then stays
            else m_runs[next] = run;
            ++next;
        }
        while (o < open) m_changed.add(toDamage(m_runs[o++]));
        std::fill(bits, bits + m_wordsWide, 0);
        std::copy(m_runs.begin() + ptrdiff_t(open), m_runs.begin() + ptrdiff_t(next), m_runs.begin());
        open = next - open;
    }
    for (size_t o = 0; o < open; ++o) m_changed.add(toDamage(m_runs[o]));
    m_tileRowsFrom = m_tilesHigh;
    m_tileRowsTo = 0;
}

PixelBox DiscPainter::drawDisc(const PixelSurface& t, const DiscUniforms& u, const DiscInstance& disc) {
    if (!(disc.size > 0) || !(disc.alpha > 0)) return {};
    const float scale = u.scale;
    const float invScale = 1 / scale;
    // Pixel centres in overlay-local points: column i at left + i / scale, row j at top - j / scale.
    const float left = u.originX + 0.5f * invScale;
    const float top = u.originY + u.viewHeight - 0.5f * invScale;
    const DiscSetup s = setUp(disc, u);
    const float reach = s.halfLength + s.pad;
    // The quad's corners: centre ± along × reach ± across × pad; its bounding box in points.
    const float ex = std::abs(s.alongX) * reach + std::abs(s.alongY) * s.pad;
    const float ey = std::abs(s.alongY) * reach + std::abs(s.alongX) * s.pad;
    const float x0 = (s.x - ex - left) * scale, x1 = (s.x + ex - left) * scale;
    const float y0 = (top - (s.y + ey)) * scale, y1 = (top - (s.y - ey)) * scale;
    if (!(x1 >= 0 && y1 >= 0 && x0 < float(t.width) && y0 < float(t.height))) return {};
    PixelBox box{std::max(int(std::ceil(x0)), 0), std::max(int(std::ceil(y0)), 0),
                 std::min(int(std::floor(x1)) + 1, t.width), std::min(int(std::floor(y1)) + 1, t.height)};
    if (box.isEmpty()) return {};
    for (int j = box.minY; j < box.maxY; ++j) {
        uint32_t* row = t.pixels + size_t(j) * t.stride;
        const float dy = top - float(j) * invScale - s.y;
        float from, to;
        if (!rowSpan(s, dy, from, to)) continue;
        // One pixel of slack either side: the span is exact, the rounding of floats is not.
        const int i0 = std::max(box.minX, int(std::floor((s.x + from - left) * scale)) - 1);
        const int i1 = std::min(box.maxX, int(std::ceil((s.x + to - left) * scale)) + 2);
        for (int i = i0; i < i1; ++i) {
            const float dx = left + float(i) * invScale - s.x;
            const float localX = dx * s.alongX + dy * s.alongY;
            const float localY = -dx * s.alongY + dy * s.alongX;
            const float a = shade(s, localX, localY);
            if (a > 0) row[i] = blendWhite(row[i], a);
        }
    }
    return box;
}

bool DiscPainter::holds(const DiscInstance& now, const DiscInstance& was, const DiscUniforms& u) const {
    if (now.size != was.size || now.softness != was.softness || now.alpha != was.alpha) return false;
    const float hold = m_holdPixels / u.scale;  // points
    if (!(std::abs(now.x - was.x) < hold && std::abs(now.y - was.y) < hold)) return false;
    // The streak drawn stays within a quarter of a pixel of the one it would be now.
    const float streak = 0.25f / (u.scale * u.exposure);  // pt/s
    return std::abs(now.vx - was.vx) < streak && std::abs(now.vy - was.vy) < streak;
}

bool DiscPainter::meetsCleared(const PixelBox& b) const {
    if (b.isEmpty()) return false;
    for (int y = b.minY / tile; y <= (b.maxY - 1) / tile; ++y) {
        const uint64_t* bits = &m_clearedBits[size_t(y) * size_t(m_wordsWide)];
        for (int x = b.minX / tile; x <= (b.maxX - 1) / tile; ++x)
            if (bits[x / 64] >> (x % 64) & 1) return true;
    }
    return false;
}

void DiscPainter::markCleared(const PixelBox& b) {
    if (b.isEmpty()) return;
    for (int y = b.minY / tile; y <= (b.maxY - 1) / tile; ++y) {
        uint64_t* bits = &m_clearedBits[size_t(y) * size_t(m_wordsWide)];
        for (int x = b.minX / tile; x <= (b.maxX - 1) / tile; ++x) bits[x / 64] |= uint64_t(1) << (x % 64);
    }
}

PixelBox DiscPainter::drawChanged(const PixelSurface& t, const DiscUniforms& u, std::span<const DiscInstance> discs) {
    const size_t n = discs.size(), last = m_last.size();
    const PixelBox whole{0, 0, t.width, t.height};
    auto clip = [&whole](const PixelBox& b) {
        return PixelBox{std::max(b.minX, whole.minX), std::max(b.minY, whole.minY), std::min(b.maxX, whole.maxX),
                        std::min(b.maxY, whole.maxY)};
    };
    m_redraw.assign(std::max(n, last), 1);
    std::fill(m_clearedBits.begin(), m_clearedBits.end(), 0);
    // What moves or goes is cleared; what it uncovers of a disc that stays is drawn again, and
    // that disc's box cleared in turn, until nothing more meets the cleared tiles. Only white is
    // drawn, whose source-over is the same in any order: a disc drawn over one that stays needs
    // no clear.
    for (size_t i = 0; i < std::max(n, last); ++i) {
        if (i < n && i < last && holds(discs[i], m_last[i], u)) m_redraw[i] = 0;
        else if (i < last) markCleared(clip(m_drawn[i]));
    }
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < std::min(n, last); ++i) {
            if (m_redraw[i] || !meetsCleared(clip(m_drawn[i]))) continue;
            m_redraw[i] = 2;
            markCleared(clip(m_drawn[i]));
            more = true;
        }
    }
    PixelBox changed;
    for (size_t i = 0; i < last; ++i) {
        if (!m_redraw[i]) continue;
        const PixelBox c = clip(m_drawn[i]);
        if (c.isEmpty()) continue;
        for (int y = c.minY; y < c.maxY; ++y)
            clearPixelRow(t.pixels + size_t(y) * t.stride + c.minX, size_t(c.maxX - c.minX));
        markTiles(c);
        changed = changed.united(c);
    }
    m_last.resize(n);
    m_drawn.resize(n);
    m_held = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!m_redraw[i]) {
            ++m_held;
            continue;
        }
        // A disc that stays is drawn as it was (2), one that moved where it is now (1).
        if (m_redraw[i] == 1) m_last[i] = discs[i];
        const PixelBox box = drawDisc(t, u, m_last[i]);
        m_drawn[i] = box;
        markTiles(box);
        changed = changed.united(box);
    }
    return changed;
}

PixelBox DiscPainter::draw(const PixelSurface& t, const DiscUniforms& u, std::span<const DiscInstance> discs) {
    m_changed.clear();
    m_held = 0;
    if (!t.pixels || t.width <= 0 || t.height <= 0 || !(u.scale > 0)) return {};
    const int tilesWide = (t.width + tile - 1) / tile, tilesHigh = (t.height + tile - 1) / tile;
    m_rowsHigh = t.height;
    if (tilesWide != m_tilesWide || tilesHigh != m_tilesHigh) {
        // A new size: grown once, not per frame.
        m_tilesWide = tilesWide;
        m_tilesHigh = tilesHigh;
        m_tiles.assign(size_t(tilesWide) * size_t(tilesHigh), PixelBox{});
        m_wordsWide = (tilesWide + 63) / 64;
        m_tileBits.assign(size_t(m_wordsWide) * size_t(tilesHigh), 0);
        m_clearedBits.assign(m_tileBits.size(), 0);
        m_tileRowsFrom = tilesHigh;
        m_tileRowsTo = 0;
    }
    PixelBox changed;
    // Another surface or another view of it: everything is drawn again.
    const bool incremental = m_holdPixels > 0 && u == m_lastUniforms && t.pixels == m_lastPixels &&
                             t.stride == m_lastStride && !m_last.empty();
    m_lastUniforms = u;
    m_lastPixels = t.pixels;
    m_lastStride = t.stride;
    if (incremental) {
        changed = drawChanged(t, u, discs);
    } else {
        changed = clearDrawn(t);
        m_last.assign(discs.begin(), discs.end());
        m_drawn.resize(discs.size());
        for (size_t i = 0; i < discs.size(); ++i) {
            m_drawn[i] = drawDisc(t, u, discs[i]);
            markTiles(m_drawn[i]);
            changed = changed.united(m_drawn[i]);
        }
    }
    emitTiles();
    return changed;
}

}  // namespace tevra
