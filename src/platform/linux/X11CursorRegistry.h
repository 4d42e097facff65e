#pragma once
// The named pointers of an X server. A name is what a program asks the cursor theme for through
// libXcursor (GTK, Qt and window managers do); XFixes ChangeCursorByName replaces every cursor of
// that name server-wide, also the ones in use. Cursors made from the core cursor font without the
// theme (xterm's) carry no name and keep their look.
//
// Registered pictures become ARGB cursors (RENDER). Originals come from the user's cursor theme at
// the display's size. While names are held, the shown cursor is watched (XFixes cursor
// notifications): a cursor of a held name made after the registration gets it too.
//
// Has its own Xlib connection, as libXcursor speaks Xlib. Without XFixes 2 or ARGB cursors the
// registry is unavailable (logged once) and changes nothing. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/CursorRegistry.h"

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace tevra {

class X11CursorRegistry final : public CursorRegistry {
public:
    // `display`: null for $DISPLAY. `scale`: device pixels per point of the primary screen.
    explicit X11CursorRegistry(const char* display = nullptr, double scale = 1);
    ~X11CursorRegistry() override;
    X11CursorRegistry(const X11CursorRegistry&) = delete;
    X11CursorRegistry& operator=(const X11CursorRegistry&) = delete;

    bool available() const override { return m_available; }
    bool registerCursor(const std::string& name, const CursorPictures& pictures) override;
    std::optional<CursorPictures> copy(const std::string& name) override;
    void remove(const std::string& name) override;
    void hold(std::vector<std::string> names) override;

    // Handles what the server sent; the Qt loop calls it when the connection has input, tests
    // call it themselves. How many held names were sent again.
    int processEvents();
    // Waits until the server has answered everything asked so far, so that every notice caused by
    // requests the server handled before (any client's) is queued for processEvents.
    void sync();

private:
    struct Registered {
        unsigned long cursor = 0;     // kept for sending it again
        std::vector<uint32_t> argb;   // the first frame, to tell it from another cursor's
        int width = 0, height = 0;
    };
    void handleCursorNotify(unsigned long name, unsigned long serial);
    void drainSoon();
    void forget(const std::string& name);

    Display* m_display = nullptr;
    double m_scale = 1;
    bool m_available = false;
    int m_fixesEvent = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<std::string, Registered> m_registered;
    std::set<std::string> m_held;
    std::map<unsigned long, std::string> m_atomNames;
    std::set<unsigned long> m_checkedSerials;  // shown cursors already looked at once
    int m_resent = 0;
};

}  // namespace tevra
