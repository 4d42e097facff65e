#pragma once
// Makes the real panels and keeps each at its level: it watches the stacking of the managed windows
// on a connection of its own and, after every change, puts the panels above the windows back on
// top (a window manager restacks its frames over override-redirect windows) and the backdrops right
// above the desktop windows (a file manager's desktop, say), or at the bottom when there are none.
// Main thread only.

#include <QObject>
#include <memory>
#include <vector>

#include "platform/desktop/Panel.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace tevra {

class X11Panel;

class X11PanelFactory final : public PanelFactory {
public:
    X11PanelFactory();
    ~X11PanelFactory() override;

    std::shared_ptr<Panel> makePanel(PanelLevel level, const Rect& frame,
                                     const std::string& name) override;

private:
    void readEvents();
    void scheduleRestack();
    void place(X11Panel& panel);
    bool isOwn(uint32_t window) const;
    // The top-level window (a child of the root) holding the highest desktop-type window; 0 if none.
    uint32_t topDesktopWindow();

    std::vector<std::weak_ptr<X11Panel>> m_panels;
    xcb_connection_t* m_watch = nullptr;  // own connection; null without an X server
    uint32_t m_stackingAtom = 0;  // _NET_CLIENT_LIST_STACKING
    uint32_t m_clientListAtom = 0, m_typeAtom = 0, m_typeDesktopAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_restackScheduled = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tevra
