#include "platform/render/Damage.h"

#include <algorithm>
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

void Damage::add(const DamageRect& rect) {
    if (rect.isEmpty()) return;
    DamageRect r = rect;
    // Join every rectangle that the new one covers or can join without waste; a join may make
    // further joins possible, so scan again after each.
    for (int i = 0; i < m_count;) {
        const DamageRect& e = m_rects[size_t(i)];
        // Apart (not even touching): neither covers the other and their union would waste the
        // gap. Most pairs are, in a frame of many small rectangles.
        if (r.x > e.maxX() || e.x > r.maxX() || r.y > e.maxY() || e.y > r.maxY()) {
            ++i;
            continue;
        }
        if (e.contains(r)) return;
        const DamageRect u = e.united(r);
        if (u.area() <= e.area() + r.area() - e.intersected(r).area()) {
            r = u;
            removeAt(i);
            i = 0;
            continue;
        }
        ++i;
    }
    if (m_count < capacity) {
        m_rects[size_t(m_count++)] = r;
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
    m_rects[size_t(best)] = m_rects[size_t(best)].united(r);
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
    // Each request costs the server a fixed amount besides the pixels: split only when that saves
    // most of the box.
    if (size_t(m_count) <= out.size() && area() * 4 < bounds().area()) {
        std::copy_n(m_rects.begin(), m_count, out.begin());
        return m_count;
    }
    out[0] = bounds();
    return 1;
}

}  // namespace tevra
