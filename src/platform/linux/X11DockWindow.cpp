#include "platform/linux/X11DockWindow.h"

#include <algorithm>

namespace tevra {

std::optional<DockWindowInfo> X11DockWindow::dock() {
    auto snap = m_windows.latest();
    if (!snap) snap = m_windows.snapshot();
    if (!snap) return std::nullopt;
    return find(*snap);
}

std::optional<DockWindowInfo> X11DockWindow::find(const X11WindowServer::Snapshot& snap) {
    std::vector<DockWindowInfo> found;
    for (const WindowInfo& w : snap.windows) {
        if (w.type != WindowType::Dock) continue;
        const PixelRect bar = snap.space.toPixels(w.frame);
        const double cx = double(bar.x) + double(bar.width) / 2, cy = double(bar.y) + double(bar.height) / 2;
        for (const X11Monitor& m : snap.monitors) {
            if (cx < double(m.rect.x) || cx >= double(m.rect.right()) || cy < double(m.rect.y) ||
                cy >= double(m.rect.bottom()))
                continue;
            auto edge = dockEdge(bar, m.rect);
            if (!edge) break;
            const bool reserves = std::find(snap.reservingSpace.begin(), snap.reservingSpace.end(), w.number) !=
                                  snap.reservingSpace.end();
            found.push_back({w.number, w.ownerPid, w.ownerName, m.number, w.frame, *edge, reserves, w.onScreen});
            break;
        }
    }
    if (found.empty()) return std::nullopt;
    for (const auto& d : found)
        if (d.edge == ScreenEdge::Bottom) return d;
    return found.front();
}

}  // namespace tevra
