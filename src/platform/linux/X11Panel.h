#pragma once
// The real panel: a frameless, translucent Qt window that never takes the focus. Panels above the
// windows are override-redirect (the window manager leaves them alone; X11PanelFactory re-raises
// them when the stacking changes); the backdrop is a managed window in the BELOW state. Both skip
// the taskbar and the pager and show on every desktop. Click-through is an empty X input shape.
// Without an X server (Qt's offscreen platform in tests) the X-specific parts are skipped.

#include <QRasterWindow>
#include <memory>

#include "platform/desktop/Panel.h"
#include "platform/desktop/PanelCanvas.h"

struct xcb_connection_t;

namespace tevra {

class X11Panel final : public Panel {
public:
    X11Panel(PanelLevel level, const Rect& frame, const std::string& name);
    ~X11Panel() override;

    uint32_t windowNumber() const override;
    PanelLevel level() const override { return m_level; }
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    void close() override;
    bool isClosed() const override { return !m_window; }
    void setIgnoresMouse(bool ignores) override;
    bool ignoresMouse() const override { return m_ignoresMouse; }
    void setMouseHandlers(PanelMouseHandlers handlers) override;
    void setSharingType(SharingType type) override { m_sharing = type; }
    SharingType sharingType() const override { return m_sharing; }
    const std::shared_ptr<Layer>& contentLayer() const override { return m_canvas->root(); }
    std::unique_ptr<DisplayLink> makeDisplayLink(DisplayLink::Callback callback) override;

    // Puts an above-the-windows panel on top of the stack again.
    void raise();

private:
    class Window;
    void applyInputShape();
    void applyWindowManagerHints();
    double backingScale() const;

    PanelLevel m_level;
    Rect m_frame;
    std::unique_ptr<Window> m_window;
    xcb_connection_t* m_xcb = nullptr;  // Qt's connection; null off X11
    bool m_ignoresMouse = true;
    SharingType m_sharing = SharingType::None;
    std::unique_ptr<PanelCanvas> m_canvas;
};

}  // namespace tevra
