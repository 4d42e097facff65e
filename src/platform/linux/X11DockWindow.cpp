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
    // Candidates front to back: the windows the manager lists (tint2 under openbox, also when not
    // shown), then the shown top-level windows it does not list.
    std::vector<DockCandidate> candidates;
    for (const WindowInfo& w : snap.windows) {
        const bool reserves = std::find(snap.reservingSpace.begin(), snap.reservingSpace.end(), w.number) !=
                              snap.reservingSpace.end();
        std::optional<Strut> strut;
        if (reserves) strut = Strut{};  // which edge does not matter for a listed dock-type window
        candidates.push_back({snap.space.toPixels(w.frame), w.type == WindowType::Dock, strut, w.type != WindowType::Dock});
    }
    for (const auto& u : snap.unlisted) {
        const X11TopLevel& t = u.window;
        const PixelRect root{0, 0, 1 << 30, 1 << 30};  // the window's own span is what counts
        candidates.push_back({t.rect, t.typedDock, reservedStrut(t.strutPartial, t.strut, t.rect, root), false});
    }
    const auto choice = chooseDock(candidates, snap.monitors);
    if (!choice) return std::nullopt;
    DockWindowInfo d;
    if (choice->candidate < snap.windows.size()) {
        const WindowInfo& w = snap.windows[choice->candidate];
        d = {w.number, w.ownerPid, w.ownerName, 0, w.frame, ScreenEdge::Bottom, false, w.onScreen};
    } else {
        const auto& u = snap.unlisted[choice->candidate - snap.windows.size()];
        d = {u.window.client, u.pid, u.ownerName, 0, snap.space.toGlobal(u.window.rect), ScreenEdge::Bottom, false, true};
    }
    d.screen = snap.monitors[choice->monitor].number;
    d.edge = choice->edge;
    d.reservesSpace = reservesSpace(candidates[choice->candidate], choice->evidence, snap.workArea);
    return d;
}

}  // namespace tevra
