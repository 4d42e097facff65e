#pragma once
// A borderless, transparent window over one screen that never takes the keyboard focus, shows on
// every desktop and stays out of the taskbar, the pager and the window cycle: the overlay, the Dock
// strip and the backdrop of each screen. Its content is a layer tree that the compositor draws when
// a commit changed it or an animation runs, at most once per frame of the panel's own frame clock
// (see PanelCanvas). Main thread only.
//
// Frames are global points (origin bottom-left of the primary screen, y up); mouse points are
// panel-local points (origin bottom-left of the panel, y up). A mouse event comes with the time it
// happened, in media seconds (Clock::media()): a busy main thread handles queued events late, all
// at once, and only their own times still give a drag's speed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/desktop/DisplayLink.h"

namespace tevra {

class Layer;

enum class PanelLevel {
    AboveWindows,  // over every application window and the dock (the overlay, the Dock strip)
    BelowWindows,  // just below ordinary application windows (the backdrop)
    // A desktop widget (the countdown card): over the desktop's own windows (a file manager's
    // icons), under the backdrops and every application window.
    DesktopWidget,
};

// Whether screen capture may see the panel. X11 has no such notion: the value is only recorded.
enum class SharingType { None, ReadOnly };

struct PanelMouseHandlers {
    std::function<void(Point, double)> down;
    std::function<void(Point, double)> dragged;
    std::function<void(Point, double)> up;
};

class Panel {
public:
    virtual ~Panel() = default;

    // A unique window number (the X window id on X11), so that the window list can tell our own
    // panels apart; 0 once closed.
    virtual uint32_t windowNumber() const = 0;
    virtual PanelLevel level() const = 0;

    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;

    // Shows the panel at its level; a panel above the windows goes in front of everything there.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Hides the panel for good; later calls do nothing.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;

    // Click-through: while true, every press passes to the windows below. True at creation.
    virtual void setIgnoresMouse(bool ignores) = 0;
    virtual bool ignoresMouse() const = 0;
    // Presses, drags and releases while the panel takes the mouse.
    virtual void setMouseHandlers(PanelMouseHandlers handlers) = 0;
    // Where a panel that takes the mouse takes presses (panel-local points); presses elsewhere pass
    // to what lies below. None: the whole panel. A drag that began inside follows the pointer out.
    virtual void setMouseRegion(std::optional<Rect> region) = 0;

    // True while windows stacked above the shown panel cover all of it (a hidden panel counts as
    // covered). Worked out from the window list, not from visibility notices, which say little
    // under a compositing manager.
    virtual bool isOccluded() const = 0;

    virtual void setSharingType(SharingType type) = 0;
    virtual SharingType sharingType() const = 0;

    // Whether the panel's picture is mostly clear and changes in few places (decorations along
    // the edges and on windows, no falling snow). Where the system can, the compositing manager
    // then skips the clear parts when it repaints what lies beneath. False at creation.
    virtual void setMostlyClear(bool mostlyClear) = 0;
    virtual bool isMostlyClear() const = 0;

    // The root of the panel's layer tree: bounds (0, 0, width, height) in the panel's points, y up,
    // kept in step with the frame by the panel. Add sublayers; do not re-frame it.
    virtual const std::shared_ptr<Layer>& contentLayer() const = 0;

    // A frame clock for a renderer drawing into this panel; starts paused.
    virtual std::unique_ptr<DisplayLink> makeDisplayLink(DisplayLink::Callback callback) = 0;
};

class PanelFactory {
public:
    virtual ~PanelFactory() = default;
    // A new panel, hidden, click-through, sharing type None. `name` is for people reading window
    // lists ("Tevra overlay", ...).
    virtual std::shared_ptr<Panel> makePanel(PanelLevel level, const Rect& frame,
                                             const std::string& name) = 0;
};

}  // namespace tevra
