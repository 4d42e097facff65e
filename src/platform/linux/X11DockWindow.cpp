#include "platform/linux/X11DockWindow.h"

namespace tevra {

std::optional<DockWindowInfo> X11DockWindow::dock() {
    auto snap = m_windows.snapshot();
    if (!snap) return std::nullopt;
    std::vector<DockWindowInfo> found;
    std::vector<xcb_window_t> ids;
    for (const WindowInfo& w : snap->windows) {
        if (w.type != WindowType::Dock) continue;
        const PixelRect bar = snap->space.toPixels(w.frame);
        const double cx = double(bar.x) + double(bar.width) / 2, cy = double(bar.y) + double(bar.height) / 2;
        for (const X11Monitor& m : snap->monitors) {
            if (cx < double(m.rect.x) || cx >= double(m.rect.right()) || cy < double(m.rect.y) ||
                cy >= double(m.rect.bottom()))
                continue;
            auto edge = dockEdge(bar, m.rect);
            if (!edge) break;
            found.push_back({w.number, w.ownerPid, w.ownerName, m.number, w.frame, *edge, false, w.onScreen});
            ids.push_back(w.number);
            break;
        }
    }
    if (found.empty()) return std::nullopt;

    X11Connection& c = *m_conn;
    {
        auto lock = c.lock();
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        for (xcb_window_t id : ids)
            cookies.push_back({c.requestProperty(id, c.atom(X11Atom::NetWmStrutPartial), XCB_ATOM_CARDINAL, 12),
                               c.requestProperty(id, c.atom(X11Atom::NetWmStrut), XCB_ATOM_CARDINAL, 4)});
        for (size_t i = 0; i < cookies.size(); ++i) {
            auto partial = c.cardinals(cookies[i].first);
            auto plain = c.cardinals(cookies[i].second);
            auto strut = Strut::fromCardinals(partial.size() >= 12 ? partial : plain, c.rootRect());
            found[i].reservesSpace = strut && strut->reservesSpace();
        }
    }
    for (const auto& d : found)
        if (d.edge == ScreenEdge::Bottom) return d;
    return found.front();
}

}  // namespace tevra
