#pragma once
// Makes the real panels and keeps each at its level: it watches the stacking of the managed windows
// through the desktop's main connection and its event-fed window model and, after every change,
// puts the panels above the windows back on top (a window manager restacks its frames over
// override-redirect windows) and the backdrops right above the desktop windows (a file manager's
// desktop, say), or at the bottom when there are none. "On top" stops below other programs' popups
// mapped while we run (a window manager's menu, a toolkit's menu or tooltip, a notification):
// restacking must not bury a menu under the snow. It also follows whether a compositing manager
// runs, and tells the panels. Nothing here waits on the server but three round trips at start.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/desktop/Panel.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

class FrameClock;
class X11Desktop;
class X11Panel;

class X11PanelFactory final : public PanelFactory {
public:
    // `desktop` (may be null: panels without a stacking watch) outlives the factory.
    explicit X11PanelFactory(X11Desktop* desktop);
    ~X11PanelFactory() override;

    std::shared_ptr<Panel> makePanel(PanelLevel level, const Rect& frame,
                                     const std::string& name) override;
    // The top-level window (a child of the root) holding the highest desktop-type window; 0 if none.
    uint32_t topDesktopWindow() const;

private:
    void scheduleRestack();
    void place(X11Panel& panel);
    bool isOwn(uint32_t window) const;
    bool ownWidget(uint32_t window) const;
    bool ownBackdrop(uint32_t window) const;
    bool coveredByWindows(const X11Panel& panel) const;
    void watchCompositor();
    // Others' menus and tooltips already open when we start.
    void findOpenPopups();
    void setComposited(bool composited);
    // The popup the panels above windows go right below (panelCeiling); nullopt: on top.
    std::optional<uint32_t> popupCeiling() const;

    X11Desktop* m_desktop;
    std::vector<std::weak_ptr<X11Panel>> m_panels;
    // One clock for all panels: renderers step and panels draw on the same wake-up.
    std::shared_ptr<FrameClock> m_clock;
    Subscription m_listening;
    bool m_restackScheduled = false;
    // The compositing manager owns _NET_WM_CM_S<screen>; XFixes tells when the owner changes.
    uint32_t m_compositorAtom = 0;
    uint32_t m_rootColour = 0;                // 0xRRGGBB: what a root without a picture shows
    uint8_t m_xfixesEvent = 0;  // 0: no XFixes, the owner is read once
    bool m_composited = true;
    std::set<uint32_t> m_popups;  // others' windows mapped while we run, shown or not, and popups open at start
    Lifetime m_lifetime;
};

}  // namespace tevra
