#pragma once
// The desktop picture of each screen: what it shows now and setting a picture file there. X11 has
// no such service of its own; the Linux back ends set the root window's picture as feh and
// hsetroot do. Any one thread at a time (the wallpaper queue), never the frame's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Screens.h"

namespace tevra {

// How a picture fills its screen. scaling 3 = proportionally up or down; allowClipping: the
// picture may overflow the screen (so it fills it). Absent values are the service's defaults.
struct DesktopPictureOptions {
    std::optional<uint64_t> scaling;
    std::optional<bool> allowClipping;
    friend bool operator==(const DesktopPictureOptions&, const DesktopPictureOptions&) = default;
};

struct DesktopPicture {
    std::string url;  // "file://" URL of an absolute path
    DesktopPictureOptions options;
};

// Empty `error` is success; otherwise a sentence the user can read.
struct DesktopPictureResult {
    std::string error;
    bool ok() const { return error.empty(); }
};

class DesktopPictures {
public:
    virtual ~DesktopPictures() = default;
    // The picture `screen` shows, none when it shows none. `key` names the screen in the saved
    // state; a back end that must keep a copy of the picture names the copy by it, and fails
    // (error set) when the copy cannot be kept.
    struct Current {
        std::optional<DesktopPicture> picture;
        std::string error;
    };
    virtual Current current(const Screen& screen, const std::string& key) = 0;
    // Shows the picture file of `url` on `screen`.
    virtual DesktopPictureResult set(const Screen& screen, const std::string& key, const std::string& url,
                                     const DesktopPictureOptions& options) = 0;
    // Puts `screen` back to showing no picture, only the desktop's background colour, as it did
    // before we set one there.
    virtual DesktopPictureResult clear(const Screen& screen, const std::string& key) = 0;
    // clear() for several screens; a back end whose screens share one picture puts them all back
    // in one change, so none shows a half-restored desktop meanwhile. Stops at the first failure.
    struct Target {
        Screen screen;
        std::string key;
    };
    virtual DesktopPictureResult clearEach(const std::vector<Target>& targets) {
        for (const Target& t : targets)
            if (auto r = clear(t.screen, t.key); !r.ok()) return r;
        return {};
    }
};

// "file://" + the path with bytes outside the unreserved set and '/' percent-encoded.
std::string fileURL(const std::string& absolutePath);
// The absolute path of a "file://" URL (empty or "localhost" host), none for anything else: other
// schemes, relative paths, bad escapes, NUL bytes and ".." components are refused.
std::optional<std::string> pathOfFileURL(const std::string& url);

}  // namespace tevra
