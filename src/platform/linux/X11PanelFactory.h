#pragma once
// Makes the real panels and keeps the ones above the windows on top: it watches the stacking of
// the managed windows on a connection of its own and re-raises those panels after every change
// (the window manager restacks its frames above override-redirect windows). Main thread only.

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
    void scheduleRaise();
    bool isOwn(uint32_t window) const;

    std::vector<std::weak_ptr<X11Panel>> m_panels;
    xcb_connection_t* m_watch = nullptr;  // own connection; null without an X server
    uint32_t m_stackingAtom = 0;  // _NET_CLIENT_LIST_STACKING
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_raiseScheduled = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tevra
