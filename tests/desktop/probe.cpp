// tevra_desktop_probe: prints what the X11 desktop backend senses, as JSON lines, for the
// end-to-end tests and for debugging. One line each, in this order:
//   {"screens":[{"number","name","frame":[x,y,w,h],"visibleFrame":[...],"scale","primary"}...]}
//   {"windows":[{"number","pid","owner","layer","type","frame","alpha","onScreen","fullScreen","desktop"}...]}
//       front to back; --all adds windows not on screen and desktop elements
//   {"dock":{"window","pid","owner","screen","frame","edge","reservesSpace","onScreen"}} or {"dock":null}
//   {"pointer":{"location":[x,y],"buttons","modifiers"}}
// Frames are global points: origin at the bottom left of the primary monitor, y up.
// Exit status 2 when the display cannot be opened, 3 when the window list cannot be read.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/linux/X11Desktop.h"

namespace {

using nlohmann::json;

// Window and process names are outside input: text that is not UTF-8 is printed repaired.
std::string line(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json rect(const tevra::Rect& r) { return json::array({r.minX(), r.minY(), r.width(), r.height()}); }

const char* typeName(tevra::WindowType t) {
    using T = tevra::WindowType;
    switch (t) {
    case T::Normal: return "normal";
    case T::Desktop: return "desktop";
    case T::Dock: return "dock";
    case T::Toolbar: return "toolbar";
    case T::Menu: return "menu";
    case T::Utility: return "utility";
    case T::Splash: return "splash";
    case T::Dialog: return "dialog";
    case T::Notification: return "notification";
    case T::Popup: return "popup";
    }
    return "normal";
}

const char* edgeName(tevra::ScreenEdge e) {
    switch (e) {
    case tevra::ScreenEdge::Bottom: return "bottom";
    case tevra::ScreenEdge::Top: return "top";
    case tevra::ScreenEdge::Left: return "left";
    case tevra::ScreenEdge::Right: return "right";
    }
    return "bottom";
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) all = true;
        else {
            std::fprintf(stderr, "usage: %s [--all]\n", argv[0]);
            return 1;
        }
    }
    auto desktop = tevra::X11Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "tevra_desktop_probe: cannot open the X display\n");
        return 2;
    }

    json screens = json::array();
    for (const auto& s : desktop->screens().screens())
        screens.push_back({{"number", s.number}, {"name", s.name}, {"frame", rect(s.frame)},
                           {"visibleFrame", rect(s.visibleFrame)}, {"scale", s.scale}, {"primary", s.primary}});
    std::cout << line(json{{"screens", screens}}) << "\n";

    auto list = desktop->windowServer().windowList({.onScreenOnly = !all, .excludeDesktopElements = !all});
    if (!list) {
        std::fprintf(stderr, "tevra_desktop_probe: the window list cannot be read\n");
        return 3;
    }
    json windows = json::array();
    for (const auto& w : *list)
        windows.push_back({{"number", w.number}, {"pid", w.ownerPid}, {"owner", w.ownerName}, {"layer", w.layer},
                           {"type", typeName(w.type)}, {"frame", rect(w.frame)}, {"alpha", w.alpha},
                           {"onScreen", w.onScreen}, {"fullScreen", w.fullScreen}, {"desktop", w.desktop}});
    std::cout << line(json{{"windows", windows}}) << "\n";

    json dock = nullptr;
    if (auto d = desktop->dockWindow().dock())
        dock = {{"window", d->window}, {"pid", d->pid}, {"owner", d->ownerName}, {"screen", d->screen},
                {"frame", rect(d->frame)}, {"edge", edgeName(d->edge)}, {"reservesSpace", d->reservesSpace},
                {"onScreen", d->onScreen}};
    std::cout << line(json{{"dock", dock}}) << "\n";

    auto& p = desktop->pointer();
    const auto loc = p.location();
    std::cout << line(json{{"pointer", {{"location", json::array({loc.x, loc.y})}, {"buttons", p.pressedButtons()},
                                        {"modifiers", p.modifierFlags()}}}})
              << "\n";
    return 0;
}
