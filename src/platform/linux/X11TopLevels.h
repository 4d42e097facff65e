#pragma once
// The top-level windows: the mapped children of the root (window manager frames, panels that
// nobody manages such as fluxbox's toolbar, i3's frames around i3bar and clients) with the client
// each holds, read in a few batched round trips. The reading only; the rules over these records
// live in X11Geometry. One reader per user; callers hold the connection's lock.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/linux/X11Connection.h"

namespace tevra {

struct X11TopLevel {
    xcb_window_t frame = 0;   // the root's child
    xcb_window_t client = 0;  // the window inside carrying WM_STATE; the frame itself when none does
    PixelRect rect;           // the frame's outer rectangle (border included), pixels
    bool overrideRedirect = false;
    bool typedDock = false;                     // the client is _NET_WM_WINDOW_TYPE_DOCK
    bool typedDesktop = false;                  // the client is _NET_WM_WINDOW_TYPE_DESKTOP
    std::vector<uint32_t> strutPartial, strut;  // the client's, raw
};

class X11TopLevels {
public:
    // Bottom to top.
    std::vector<X11TopLevel> read(X11Connection& c);

private:
    // Frame -> the client found in it. A frame keeps its client for life, so the search down
    // through its decoration windows (a dozen under openbox) runs once.
    std::unordered_map<xcb_window_t, xcb_window_t> m_clientOf;
};

// _NET_WORKAREA of the current desktop; nullopt when the window manager publishes none.
std::optional<PixelRect> readWorkArea(X11Connection& c);

}  // namespace tevra
