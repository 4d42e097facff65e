#pragma once
// The dock: the dock-type window lying along a screen edge (a panel such as tint2). Its live
// geometry is read on request, from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace tevra {

enum class ScreenEdge { Bottom, Top, Left, Right };

struct DockWindowInfo {
    uint32_t window = 0;        // X window id
    int32_t pid = 0;
    std::string ownerName;
    uint32_t screen = 0;        // display number of the screen it lies on
    Rect frame;                 // global points: the bar itself
    ScreenEdge edge = ScreenEdge::Bottom;
    // It reserves space (a strut); a dock that reserves none hides itself (auto-hide).
    bool reservesSpace = false;
    bool onScreen = false;      // mapped and not hidden now

    friend bool operator==(const DockWindowInfo&, const DockWindowInfo&) = default;
};

class DockWindow {
public:
    virtual ~DockWindow() = default;
    // The dock as it is now, or nullopt when there is no dock-type window along a screen edge.
    virtual std::optional<DockWindowInfo> dock() = 0;
};

}  // namespace tevra
