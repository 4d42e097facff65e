#pragma once
// Desktop pictures as light X11 desktops keep them: one pixmap the size of the root window, set as
// the root's background and named by _XROOTPMAP_ID and ESETROOT_PMAP_ID (what feh, hsetroot and
// xwallpaper write, and picom, tint2 and most panels read). Setting a monitor's picture paints
// that monitor's region and copies the rest from the current root picture.
//
// The root has no file name to give back, so the pictures we set are recorded per screen key,
// with our pixmap id, in the root property _TEVRA_DESKTOP_PICTURES; any other picture is read
// back as a PNG copy of the monitor's region in `copyFolder`. Each call opens a connection of its
// own: the one that sets a picture is closed in RetainPermanent mode so that the pixmap outlives
// it, and the earlier retained pixmap is freed. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/DesktopPictures.h"

struct xcb_connection_t;
struct xcb_screen_t;

namespace tevra {

// The colour (0xRRGGBB) a root without a picture shows, read where no window covers it: the
// root's strips are copied onto black and onto white, and only pixels that came out the same are
// the root's own. None when too little of the root shows or it is no single colour (the server's
// woven default).
std::optional<uint32_t> rootBackgroundColour(xcb_connection_t* c, const xcb_screen_t& screen);

class X11RootPicture final : public DesktopPictures {
public:
    // `display` empty: $DISPLAY.
    X11RootPicture(std::string display, std::filesystem::path copyFolder);
    Current current(const Screen& screen, const std::string& key) override;
    DesktopPictureResult set(const Screen& screen, const std::string& key, const std::string& url,
                             const DesktopPictureOptions& options) override;
    DesktopPictureResult clear(const Screen& screen, const std::string& key) override;
    DesktopPictureResult clearEach(const std::vector<Target>& targets) override;

private:
    std::string m_display;
    std::filesystem::path m_copyFolder;
};

}  // namespace tevra
