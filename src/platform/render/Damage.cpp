#include "platform/render/Damage.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace tevra {

DamageRect DamageRect::united(const DamageRect& r) const {
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    const int x0 = std::min(x, r.x), y0 = std::min(y, r.y);
    return {x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
}

DamageRect DamageRect::intersected(const DamageRect& r) const {
    const int x0 = std::max(x, r.x), y0 = std::max(y, r.y);
    const int x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool DamageRect::contains(const DamageRect& r) const {
    return !isEmpty() && r.x >= x && r.y >= y && r.maxX() <= maxX() && r.maxY() <= maxY();
}

namespace {

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Calls f with each band a rectangle meets, the row under its bottom edge included (a rectangle
// touching it there may join); every band once when it spans more than all of them.
template <int bandRows, int bandCount, typename F>
void forEachBand(const DamageRect& r, F&& f) {
    const int first = floorDiv(r.y, bandRows);
    const int n = std::min(floorDiv(r.maxY(), bandRows) - first + 1, bandCount);
    for (int b = 0, band = ((first % bandCount) + bandCount) % bandCount; b < n; ++b, band = (band + 1) % bandCount)
        f(size_t(band));
}

}  // namespace

void Damage::clear() {
    if (m_count == 0) return;
    m_count = 0;
    m_bands = {};
}

void Damage::index(int i) {
    const uint64_t bit = uint64_t(1) << (i % 64);
    forEachBand<bandRows, bandCount>(m_rects[size_t(i)], [&](size_t band) { m_bands[band][size_t(i / 64)] |= bit; });
}

void Damage::unindex(int i) {
    const uint64_t keep = ~(uint64_t(1) << (i % 64));
    forEachBand<bandRows, bandCount>(m_rects[size_t(i)], [&](size_t band) { m_bands[band][size_t(i / 64)] &= keep; });
}

void Damage::removeAt(int i) {
    unindex(i);
    const int last = --m_count;
    if (i == last) return;
    unindex(last);
    m_rects[size_t(i)] = m_rects[size_t(last)];
    index(i);
}

void Damage::add(const DamageRect& rect) {
    if (rect.isEmpty()) return;
    DamageRect r = rect;
    // Join every rectangle that the new one covers or can join without waste; a join may make
    // further joins possible, so look again after each. Only rectangles in the bands the new one
    // meets can touch it; they are looked at in list order, as a walk of the whole list would.
    for (bool joined = true; joined;) {
        joined = false;
        Mask near{};
        forEachBand<bandRows, bandCount>(r, [&](size_t band) {
            for (size_t w = 0; w < near.size(); ++w) near[w] |= m_bands[band][w];
        });
        for (int w = 0; w < maskWords && !joined; ++w) {
            for (uint64_t bits = near[size_t(w)]; bits != 0; bits &= bits - 1) {
                const int i = w * 64 + std::countr_zero(bits);
                const DamageRect& e = m_rects[size_t(i)];
                // Apart (not even touching): neither covers the other and their union would waste
                // the gap.
                if (r.x > e.maxX() || e.x > r.maxX() || r.y > e.maxY() || e.y > r.maxY()) continue;
                if (e.contains(r)) return;
                const DamageRect u = e.united(r);
                if (u.area() <= e.area() + r.area() - e.intersected(r).area()) {
                    r = u;
                    removeAt(i);
                    joined = true;
                    break;
                }
            }
        }
    }
    if (m_count < capacity) {
        m_rects[size_t(m_count)] = r;
        index(m_count++);
        return;
    }
    int best = 0;
    int64_t growth = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < m_count; ++i) {
        const int64_t g = m_rects[size_t(i)].united(r).area() - m_rects[size_t(i)].area();
        if (g < growth) {
            growth = g;
            best = i;
        }
    }
    unindex(best);
    m_rects[size_t(best)] = m_rects[size_t(best)].united(r);
    index(best);
}

DamageRect Damage::bounds() const {
    DamageRect b;
    for (const DamageRect& r : rects()) b = b.united(r);
    return b;
}

int64_t Damage::area() const {
    int64_t a = 0;
    for (const DamageRect& r : rects()) a += r.area();
    return a;
}

int Damage::uploadBoxes(std::span<DamageRect> out) const {
    if (m_count == 0 || out.empty()) return 0;
    // The server's cost follows the bytes, far more than the requests: the boxes go as they are,
    // however scattered, unless they fill most of their bounding box anyway.
    if (size_t(m_count) <= out.size() && area() * 4 < bounds().area() * 3) {
        std::copy_n(m_rects.begin(), m_count, out.begin());
        return m_count;
    }
    out[0] = bounds();
    return 1;
}

}  // namespace tevra
