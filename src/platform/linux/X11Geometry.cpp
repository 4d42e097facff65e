#include "platform/linux/X11Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tevra {

X11Space X11Space::of(const std::vector<X11Monitor>& ordered, PixelRect root, double scale) {
    const PixelRect p = ordered.empty() ? root : ordered.front().rect;
    return {double(p.x), double(p.bottom()), scale > 0 ? scale : 1};
}

PixelRect X11Space::toPixels(const Rect& r) const {
    const int64_t x0 = std::llround(r.minX() * scale + originX), x1 = std::llround(r.maxX() * scale + originX);
    const int64_t y0 = std::llround(bottomY - r.maxY() * scale), y1 = std::llround(bottomY - r.minY() * scale);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<X11Monitor> orderMonitors(std::vector<X11Monitor> monitors) {
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    if (primary == monitors.end())
        primary = std::find_if(monitors.begin(), monitors.end(),
                               [](const X11Monitor& m) { return m.rect.x == 0 && m.rect.y == 0; });
    if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
    // Only the first keeps the flag: it is the one the program treats as primary.
    for (size_t i = 0; i < monitors.size(); ++i) monitors[i].primary = i == 0;
    return monitors;
}

std::optional<Strut> Strut::fromCardinals(const std::vector<uint32_t>& v, PixelRect root) {
    Strut s;
    if (v.size() >= 12) {
        s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
        s.leftStartY = v[4], s.leftEndY = v[5], s.rightStartY = v[6], s.rightEndY = v[7];
        s.topStartX = v[8], s.topEndX = v[9], s.bottomStartX = v[10], s.bottomEndX = v[11];
        return s;
    }
    if (v.size() >= 4) {
        s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
        s.leftStartY = s.rightStartY = 0;
        s.leftEndY = s.rightEndY = root.height - 1;
        s.topStartX = s.bottomStartX = 0;
        s.topEndX = s.bottomEndX = root.width - 1;
        return s;
    }
    return std::nullopt;
}

PixelRect visibleRect(const PixelRect& m, const std::vector<Strut>& struts, PixelRect root) {
    int64_t left = m.x, right = m.right(), top = m.y, bottom = m.bottom();
    // A strut's range is inclusive on both ends; it applies where it overlaps the monitor's span.
    auto overlaps = [](int64_t a0, int64_t a1, int64_t b0, int64_t bEnd) { return a0 <= bEnd - 1 && a1 >= b0; };
    for (const Strut& s : struts) {
        if (s.bottom > 0 && overlaps(s.bottomStartX, s.bottomEndX, m.x, m.right())) {
            const int64_t edge = root.bottom() - s.bottom;
            if (edge < m.bottom() && edge > m.y) bottom = std::min(bottom, edge);
        }
        if (s.top > 0 && overlaps(s.topStartX, s.topEndX, m.x, m.right())) {
            const int64_t edge = root.y + s.top;
            if (edge > m.y && edge < m.bottom()) top = std::max(top, edge);
        }
        if (s.left > 0 && overlaps(s.leftStartY, s.leftEndY, m.y, m.bottom())) {
            const int64_t edge = root.x + s.left;
            if (edge > m.x && edge < m.right()) left = std::max(left, edge);
        }
        if (s.right > 0 && overlaps(s.rightStartY, s.rightEndY, m.y, m.bottom())) {
            const int64_t edge = root.right() - s.right;
            if (edge < m.right() && edge > m.x) right = std::min(right, edge);
        }
    }
    if (right <= left || bottom <= top) return m;
    return {left, top, right - left, bottom - top};
}

int windowLayer(WindowType type, const WindowStates& states, bool coversMonitor, bool overrideRedirect) {
    switch (type) {
    case WindowType::Desktop: return coversMonitor ? WindowLayer::desktop : WindowLayer::widget;
    case WindowType::Dock: return WindowLayer::dock;
    case WindowType::Notification:
    case WindowType::Splash: return WindowLayer::notification;
    case WindowType::Menu:
    case WindowType::Popup: return WindowLayer::popup;
    default: break;
    }
    if (overrideRedirect) return WindowLayer::popup;
    if (states.below) return WindowLayer::below;
    if (states.above) return WindowLayer::above;
    return WindowLayer::normal;
}

std::optional<ScreenEdge> dockEdge(const PixelRect& bar, const PixelRect& m) {
    constexpr int64_t slack = 2;
    const bool wide = bar.width >= bar.height;
    if (wide && std::llabs(bar.bottom() - m.bottom()) <= slack) return ScreenEdge::Bottom;
    if (wide && std::llabs(bar.y - m.y) <= slack) return ScreenEdge::Top;
    if (!wide && std::llabs(bar.x - m.x) <= slack) return ScreenEdge::Left;
    if (!wide && std::llabs(bar.right() - m.right()) <= slack) return ScreenEdge::Right;
    return std::nullopt;
}

}  // namespace tevra
