#pragma once
// Binds the window tracker, the dock geometry and the dock reader to the platform's desktop
// interfaces. The same bindings serve the real X11 desktop and the fake desktop of the tests.

#include "stage/DockAXReader.h"
#include "stage/DockInfo.h"
#include "stage/WindowTracker.h"

namespace tevra {

struct Desktop;
class Defaults;
class DockWindow;

WindowTracker::Environment windowTrackerEnvironment(const Desktop& desktop);
DockInfo::Environment dockInfoEnvironment(const Desktop& desktop, Defaults* defaults);
DockAXWatcher::Environment dockWatcherEnvironment(const Desktop& desktop);

// The dock's element tree on X11: the dock window is the list, its live geometry the list's frame,
// and it exposes no icon elements. Reading it needs no permission.
class DockWindowAccessibility final : public DockAccessibility {
public:
    explicit DockWindowAccessibility(DockWindow& dock) : m_dock(dock) {}
    std::optional<Element> findList(int32_t pid) override;
    std::optional<Rect> listFrame(Element list) override;
    std::vector<double> applicationItemWidths(Element) override { return {}; }

private:
    DockWindow& m_dock;  // owned by the desktop, which outlives the reader
};

}  // namespace tevra
