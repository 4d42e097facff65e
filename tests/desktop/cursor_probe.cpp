// Tells what pointer the X server shows (XFixes GetCursorImage, which carries the name): one line
// "<name> <width>x<height> <hash of the pixels>". With "hold NAME", first opens a 400 × 400 window at
// the top left whose cursor is loaded by NAME from the cursor theme (as toolkits load theirs), puts the
// pointer in it, and keeps it until stdin closes, answering a line for every line read.
// With "save FILE", answers once and writes the shown picture to FILE as raw RGBA (rgba:FILE).
// With "hotspot", answers "<x> <y> <alpha>": the hot spot and how opaque the picture is there.
//   tevra_cursor_probe                 one answer for the cursor shown now
//   tevra_cursor_probe save FILE
//   tevra_cursor_probe hotspot
//   tevra_cursor_probe hold left_ptr

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void report(Display* dpy, const std::string& saveTo = {}) {
    XSync(dpy, False);
    XFixesCursorImage* shown = XFixesGetCursorImage(dpy);  // version 2: with the name
    if (!shown) {
        std::puts("none 0x0 0");
        std::fflush(stdout);
        return;
    }
    // FNV-1a over the ARGB pixels, so two pictures compare by one word.
    uint64_t hash = 1469598103934665603ull;
    const size_t n = size_t(shown->width) * shown->height;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(shown->pixels[i]);
        for (int b = 0; b < 4; ++b) hash = (hash ^ ((p >> (8 * b)) & 0xff)) * 1099511628211ull;
    }
    std::printf("%s %dx%d %016llx\n", shown->name && *shown->name ? shown->name : "-", shown->width,
                shown->height, static_cast<unsigned long long>(hash));
    std::fflush(stdout);
    if (!saveTo.empty()) {
        if (FILE* f = std::fopen(saveTo.c_str(), "wb")) {
            for (size_t i = 0; i < n; ++i) {
                // Premultiplied ARGB to straight RGBA.
                const uint32_t p = uint32_t(shown->pixels[i]);
                const unsigned a = p >> 24;
                auto straight = [a](unsigned c) { return a ? uint8_t(std::min(255u, c * 255 / a)) : uint8_t(0); };
                const uint8_t rgba[4] = {straight((p >> 16) & 0xff), straight((p >> 8) & 0xff), straight(p & 0xff),
                                         uint8_t(a)};
                std::fwrite(rgba, 1, 4, f);
            }
            std::fclose(f);
        }
    }
    XFree(shown);
}

}  // namespace

int main(int argc, char** argv) {
    XSetErrorHandler([](Display*, XErrorEvent* e) {
        std::fprintf(stderr, "cursor_probe: X error %d of request %d.%d\n", e->error_code, e->request_code, e->minor_code);
        return 0;
    });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fputs("cursor_probe: no display\n", stderr);
        return 2;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(dpy, &eventBase, &errorBase)) {
        std::fputs("cursor_probe: no XFixes\n", stderr);
        return 2;
    }
    int major = 6, minor = 0;
    XFixesQueryVersion(dpy, &major, &minor);
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
        const int screen = DefaultScreen(dpy);
        const Window root = RootWindow(dpy, screen);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window w = XCreateWindow(dpy, root, 0, 0, 400, 400, 0,
                                       CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        const Cursor cursor = XcursorLibraryLoadCursor(dpy, argv[2]);
        if (!cursor) {
            std::fprintf(stderr, "cursor_probe: the theme has no %s\n", argv[2]);
            return 2;
        }
        XDefineCursor(dpy, w, cursor);
        XMapRaised(dpy, w);
        XWarpPointer(dpy, None, w, 0, 0, 0, 0, 20, 20);
        XSync(dpy, False);
        std::string line;
        report(dpy);
        while (std::getline(std::cin, line)) report(dpy);
    } else if (argc >= 2 && std::strcmp(argv[1], "hotspot") == 0) {
        XFixesCursorImage* shown = XFixesGetCursorImage(dpy);
        if (!shown || shown->xhot >= shown->width || shown->yhot >= shown->height) {
            std::puts("0 0 0");
        } else {
            const uint32_t p = uint32_t(shown->pixels[size_t(shown->yhot) * shown->width + shown->xhot]);
            std::printf("%d %d %u\n", shown->xhot, shown->yhot, p >> 24);
        }
        if (shown) XFree(shown);
    } else {
        report(dpy, argc >= 3 && std::strcmp(argv[1], "save") == 0 ? argv[2] : "");
    }
    XCloseDisplay(dpy);
    return 0;
}
