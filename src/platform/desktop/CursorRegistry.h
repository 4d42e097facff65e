#pragma once
// The window server's named pointers: a picture registered under a name replaces, server-wide,
// every pointer of that name, also the ones already in use. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace tevra {

// One pointer's pictures as the window server takes and gives them.
struct CursorPictures {
    double width = 0, height = 0;        // points
    double hotspotX = 0, hotspotY = 0;   // points from the top-left corner
    int frames = 1;                      // > 1: `images` are the frames of an animation
    double frameDuration = 1;            // seconds
    // frames == 1: the same picture at several pixel sizes (the server takes the nearest);
    // otherwise one image per frame.
    std::vector<Image> images;
};

class CursorRegistry {
public:
    virtual ~CursorRegistry() = default;
    // Whether names can be registered at all; never changes while the program runs.
    virtual bool available() const = 0;
    // Registers `pictures` under `name`; false when the server refused them.
    virtual bool registerCursor(const std::string& name, const CursorPictures& pictures) = 0;
    // What the desktop's own pointer of that name looks like, or none when it has no such pointer.
    virtual std::optional<CursorPictures> copy(const std::string& name) = 0;
    // Takes our registration of `name` back to the server's built-in pointer, where it has one.
    virtual void remove(const std::string& name) = 0;
    // Names whose last registration must also reach pointers programs make later; empty: none.
    virtual void hold(std::vector<std::string> names) = 0;
};

}  // namespace tevra
