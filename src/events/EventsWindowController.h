#pragma once
// The one opener of the event windows (the Advent calendar, the collection, and later the
// wallpapers and the tree's decorating window). It holds the season's event program and the
// Store the windows show, keeps one window per kind for the whole run, and gives a window that
// is not on screen fresh content when it opens it; a window on screen keeps its content and is
// brought to the front. Frames are kept in the settings under "Tevra.Events." + the kind's name
// by the windows themselves. Main thread.

#include <map>
#include <memory>
#include <optional>

#include "events/EventWindow.h"
#include "state/Centerpiece.h"
#include "state/EventClock.h"
#include "state/EventProgram.h"

namespace tevra {

class DesktopPictures;
class Screens;

class EventsWindowController : public std::enable_shared_from_this<EventsWindowController> {
public:
    // `clock` serves every Advent window's model; `maker` (kept by the caller, outliving the
    // controller) makes the windows, none: nothing opens (logged once).
    static std::shared_ptr<EventsWindowController> make(EventClock clock, EventWindowMaker* maker);

    // The program's controller over the live calendar clock, made on first use; its clock reads
    // "debug.date" then, once.
    static EventsWindowController& shared();
    // Installs the real windows (main); nullptr drops the windows made so far (at quit, before
    // the toolkit goes).
    void setWindowMaker(EventWindowMaker* maker) {
        m_maker = maker;
        if (!maker) m_windows.clear();
    }

    // Keeps the program and the shared Store, and grants the rewards of doors opened earlier
    // that are not owned yet.
    void configure(const EventProgram& program);
    // Keeps `store` instead of the shared one (tests, and callers with a store of their own).
    void configure(const EventProgram& program, Store& store);

    // The screens and desktop pictures the wallpapers window works on (main; either may be
    // null: no screens, or no picture to change). Both outlive the controller's windows.
    void setDesktop(Screens* screens, DesktopPictures* pictures) {
        m_screens = screens;
        m_pictures = pictures;
    }
    Screens* screens() const { return m_screens; }
    DesktopPictures* pictures() const { return m_pictures; }

    void showAdvent();
    void showCollection();
    void showWallpapers();
    // The decorating window of the season's tree, the tree drawn 460 pt high.
    void showCenterpiece(const Centerpiece& spec, const std::string& season, const std::string& title);

    // The window factory of every show operation: reuses the kind's window or makes it.
    void present(EventWindowKind kind, const std::string& title, EventWindowContent content, Size size);
    void reportNotConfigured() const;

    static constexpr Size adventSize{700, 560};
    static constexpr Size collectionSize{560, 520};
    static constexpr Size wallpapersSize{640, 560};
    // 460 × the tree picture's aspect + 480 wide.
    static Size centerpieceSize(const Centerpiece& spec);

    const std::optional<EventProgram>& program() const { return m_program; }
    const EventClock& clock() const { return m_clock; }
    EventWindow* window(EventWindowKind kind) const;

private:
    EventsWindowController(EventClock clock, EventWindowMaker* maker) : m_clock(std::move(clock)), m_maker(maker) {}
    // The store of a show operation: the shared one when none was configured. False (logged)
    // when not configured at all.
    bool readyToShow();

    std::optional<EventProgram> m_program;
    Store* m_store = nullptr;
    EventClock m_clock;
    EventWindowMaker* m_maker;
    Screens* m_screens = nullptr;
    DesktopPictures* m_pictures = nullptr;
    std::map<EventWindowKind, std::unique_ptr<EventWindow>> m_windows;
};

}  // namespace tevra
