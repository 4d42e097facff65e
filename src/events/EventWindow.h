#pragma once
// The windows of the event features, as the events window controller sees them: one ordinary
// top-level window per kind, made once and kept (hidden, not destroyed, when closed), whose
// content can be replaced while its frame stays. The Qt windows live in events/views; tests use
// a recording fake. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/Geometry.h"
#include "state/EventProgram.h"

namespace tevra {

class AdventCalendarModel;
class WallpapersModel;
class CenterpieceViewModel;
class Store;

enum class EventWindowKind { Advent, Collection, Wallpapers, Centerpiece };

// The case name that ends a window's frame key ("advent", "collection", ...).
const char* eventWindowKindName(EventWindowKind kind);

// The Advent calendar window's content: a calendar over a new model.
struct AdventContent {
    std::shared_ptr<AdventCalendarModel> model;
    std::function<void()> onShowCollection;
    std::function<void()> onShowWallpapers;
    bool embedded = false;
};

// The collection of found decorations and wallpapers. The store outlives the window.
struct CollectionContent {
    EventProgram program;
    Store* store = nullptr;
    bool showsTitle = true;
};

// The wallpapers window: the season's wallpapers over a new model.
struct WallpapersContent {
    std::shared_ptr<WallpapersModel> model;
};

// The tree's decorating window.
struct CenterpieceContent {
    std::shared_ptr<CenterpieceViewModel> model;
};

// What a window shows.
using EventWindowContent = std::variant<AdventContent, CollectionContent, WallpapersContent, CenterpieceContent>;

class EventWindow {
public:
    virtual ~EventWindow() = default;
    virtual bool isVisible() const = 0;
    // Fresh content in the window's current frame: the user's size and place stay.
    virtual void replaceContent(EventWindowContent content) = 0;
    // Shows the window, raises it and makes it the active window.
    virtual void bringToFront() = 0;
};

class EventWindowMaker {
public:
    virtual ~EventWindowMaker() = default;
    // A new, not yet shown window of `contentSize` points, centred, or at the frame kept for its
    // kind when that frame lies on a screen.
    virtual std::unique_ptr<EventWindow> make(EventWindowKind kind, const std::string& title, Size contentSize,
                                              EventWindowContent content) = 0;
};

}  // namespace tevra
