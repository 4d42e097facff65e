#pragma once
// The status item in the system tray: an icon with a tooltip that doubles as its accessible
// label, a click handler that may open a popup window beside the icon, and a small context menu.
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

class Image;

struct TrayMenuItem {
    std::string title;
    std::function<void()> action;
};

class Tray {
public:
    virtual ~Tray() = default;

    // False on a desktop without a system tray; the item then shows nowhere but keeps its state.
    virtual bool isAvailable() const = 0;
    virtual void setImage(const Image& image) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual std::string toolTip() const = 0;
    // A primary click on the icon.
    virtual void setClickHandler(std::function<void()> handler) = 0;
    // The secondary-click menu.
    virtual void setMenu(std::vector<TrayMenuItem> items) = 0;
    // The icon's frame in global points, when the tray tells it.
    virtual std::optional<Rect> iconFrame() const = 0;

    // Where a popup of `size` goes: beside the icon, on the side facing the screen's middle,
    // kept inside `screen` (global points); under the pointer `fallback` when the icon's frame is
    // unknown.
    static Rect popupFrame(Size size, std::optional<Rect> icon, Point fallback, const Rect& screen);
};

}  // namespace tevra
