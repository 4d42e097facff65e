/*
 * Keeps one entry for each process that owns a normal or dialog window shown in the taskbar,
 * ordered by its first such window.
 */
#include "platform/linux/X11RunningApplications.h"

#include <set>

namespace tevra {

std::vector<RunningApplication> X11RunningApplications::regularApplications() const {
    std::vector<RunningApplication> out;
    auto list = m_windows.windowList({.onScreenOnly = false, .excludeDesktopElements = true});
    if (!list) return out;
    std::set<int32_t> seen;
    for (const WindowInfo& w : *list) {
        if (w.ownerPid <= 0 || w.states.skipTaskbar) continue;
        if (w.type != WindowType::Normal && w.type != WindowType::Dialog) continue;
        // Marked before the lookup, so a failed one is not repeated.
        if (!seen.insert(w.ownerPid).second) continue;
        if (auto app = m_proc.application(w.ownerPid)) out.push_back(*app);
    }
    return out;
}

}  // namespace tevra
