#pragma once
// The real panel: a frameless, translucent Qt window that never takes the focus. Both levels are
// override-redirect: the window manager leaves them alone, so they show on every desktop, stay out
// of the taskbar, the pager and the window cycle, and keep their place in the stack as
// X11PanelFactory puts them there (above every window, or just above the desktop windows for the
// backdrop). A managed BELOW-state backdrop does not work: window managers take an undecorated,
// monitor-sized window for an old-style full-screen one (openbox lifts it over every window while
// the focus is on another monitor). Click-through is an empty X input shape. Frames are drawn into
// a shared-memory image and only their damage is copied to the window (X11ShmImage), not through
// Qt's backing store.
// Without an X server (Qt's offscreen platform in tests) the X-specific parts are skipped.

#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/desktop/Panel.h"
#include "platform/desktop/PanelCanvas.h"

struct xcb_connection_t;

namespace tevra {

class FrameClock;
class X11Connection;
class X11ShmImage;
enum class X11Atom;

// What a panel of a level tells window managers and window lists about itself (every panel is
// override-redirect besides): its _NET_WM_STATE atoms, its window type, and whether it names its
// process (_NET_WM_PID), as a desktop widget must to be known as ours.
struct X11PanelHints {
    std::vector<X11Atom> states;
    std::optional<X11Atom> type;
    bool namesProcess = false;
};
X11PanelHints panelHints(PanelLevel level);

class X11Panel final : public Panel {
public:
    // `place` puts the shown panel where its level belongs in the stack (the factory's rule).
    // `atoms`: the desktop's connection, whose atoms name the window-manager hints (null: none set).
    // `clock`: the frame clock the panel draws on and its renderers step on, shared by all panels.
    X11Panel(PanelLevel level, const Rect& frame, const std::string& name, std::shared_ptr<X11Connection> atoms,
             std::function<void(X11Panel&)> place, std::shared_ptr<FrameClock> clock);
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
    void setMouseRegion(std::optional<Rect> region) override;
    bool isOccluded() const override;
    void setSharingType(SharingType type) override { m_sharing = type; }
    SharingType sharingType() const override { return m_sharing; }
    void setMostlyClear(bool mostlyClear) override;
    bool isMostlyClear() const override { return m_mostlyClear; }
    const std::shared_ptr<Layer>& contentLayer() const override { return m_canvas->root(); }
    std::unique_ptr<DisplayLink> makeDisplayLink(DisplayLink::Callback callback) override;

    // Restacks the shown panel: over every other window, or right above `sibling` (0: at the
    // bottom of the stack).
    void stackOnTop();
    void stackAbove(uint32_t sibling);
    // Whether a compositing manager runs (the factory follows it). Without one the server shows
    // the window opaque: the backdrop then shows its picture over a copy of the root picture,
    // whole; the other levels are cut to the pixels they draw, reshaped a few times a second at
    // most (ShowMode).
    void setComposited(bool composited);
    // The root picture changed (the factory watches the root's properties).
    void rootPictureChanged();
    // Without a compositing manager: every frame reshapes the window to its pixels, as before the
    // opaque modes (TEVRA_RESHAPE_EVERY_FRAME=1, to compare the two; it makes the desktop lag).
    void setReshapeEveryFrame(bool every) { m_reshapeEveryFrame = every; }
    // What the root shows where it has no picture (0xRRGGBB).
    void setRootColour(uint32_t rgb) { m_rootColour = rgb; }
    // Bounding-shape requests this panel has sent so far.
    uint64_t shapeRequests() const;
    // Right below `sibling`, another program's window.
    void stackBelow(uint32_t sibling);
    // Whether the windows above cover this panel's frame (the factory knows the window list).
    void setCoverTest(std::function<bool(const X11Panel&)> covered) { m_covered = std::move(covered); }

private:
    class Window;
    void applyInputShape();
    void applyWindowManagerHints();
    // Sends the picture again within `boxes` (window pixels, rows from the top), all of it when none.
    void exposed(std::span<const DamageRect> boxes);
    // Without a compositor a panel that draws nothing is unmapped rather than shaped to nothing.
    void followShape();
    // Without a compositor: the picture's mode, its background, and the cut to its ink when due.
    void showOpaque();
    void readRootPicture();
    void followCutout();
    // Under a compositing manager, a mostly clear panel's shape follows its inked tiles.
    void followInk();
    void startInk();
    // Where the window takes presses (window pixels, rows from the top); none while it ignores them.
    std::optional<DamageRect> mouseBox() const;
    double backingScale() const;

    PanelLevel m_level;
    Rect m_frame;
    std::unique_ptr<Window> m_window;
    xcb_connection_t* m_xcb = nullptr;  // Qt's connection; null off X11
    std::shared_ptr<X11Connection> m_atoms;
    std::function<void(X11Panel&)> m_place;
    bool m_ignoresMouse = true;
    std::optional<Rect> m_mouseRegion;  // panel-local points; none: the whole panel
    std::function<bool(const X11Panel&)> m_covered;
    SharingType m_sharing = SharingType::None;
    std::unique_ptr<X11ShmImage> m_picture;  // null off X11
    bool m_composited = true;
    bool m_mostlyClear = false;
    // The ink shape's timing (media seconds): since when it has shown clear tiles, when it last
    // grew, and until when the window stays unshaped after a burst of growth.
    std::optional<double> m_clearSince;
    std::vector<double> m_growths;
    std::optional<double> m_unshapedUntil;
    bool m_unmappedEmpty = false;  // shown to Qt, unmapped by followShape()
    std::shared_ptr<FrameClock> m_clock;
    std::unique_ptr<PanelCanvas> m_canvas;
    uint32_t m_rootColour = 0;
    bool m_reshapeEveryFrame = false;
    TimerHandle m_cutoutTimer;  // the next cut to the ink, when one waits
    Lifetime m_lifetime;
};

}  // namespace tevra
