#pragma once
// The developer's full-screen diagnostic log ("debug.fullScreenLog"): one line per decision about
// full-screen displays, stamped with the milliseconds since the manager was made.
//
// The file is $XDG_RUNTIME_DIR/tevra-fullscreen.log (else tevra-fullscreen.log in the data
// folder), never a fixed name in /tmp: another user could plant a link there to one of our files.
// It is opened for appending without following links and created private (0600). Every file error
// is ignored. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/Geometry.h"
#include "stage/DesktopLinks.h"
#include "stage/ScreenInfo.h"

namespace tevra {

class FullScreenLog {
public:
    // `start`: media seconds the stamps count from.
    FullScreenLog(bool on, double start, fs::path file = defaultFile())
        : m_on(on), m_start(start), m_file(std::move(file)) {}

    bool isOn() const { return m_on; }
    const fs::path& file() const { return m_file; }
    // Appends one line at media time `now`; nothing while the log is off.
    void write(double now, std::string_view text) const;

    static fs::path defaultFile();

    // The line for `text` written `elapsed` seconds after the start: "%8.0f ms  " then the text.
    static std::string line(double elapsed, std::string_view text);
    // "[1, 2]" (in increasing order), "[]" when empty.
    static std::string setText(const DisplaySet& displays);
    // "x,y wxh", each truncated toward zero.
    static std::string rectText(const Rect& r);
    // "id (x, y, w, h)", each with at least one fractional digit.
    static std::string screenText(const ScreenInfo& s);
    // ["a", "b"]
    static std::string quotedList(const std::vector<std::string>& texts);

    // The lines of the decisions. `name`: the application's name, none when unknown.
    static std::string spaceChangedLine(const std::optional<std::string>& frontmost,
                                        const DisplaySet& shown);
    static std::string activatedLine(const std::optional<std::string>& name,
                                     const std::vector<Rect>& windows, const DisplaySet& covered,
                                     const std::vector<ScreenInfo>& screens);
    static std::string trackerLine(bool dockBarShown, const DisplaySet& shown,
                                   const DisplaySet& shaped, size_t windowCount);
    // An overlay refresh, logged when the overlay's visibility changes or its Dock panel is about
    // to (`full` equal to the panel's current `dockShown`).
    static bool refreshChangesSomething(bool panelVisible, bool shown, bool full, bool dockShown);
    static std::string refreshLine(uint32_t display, bool shown, bool full,
                                   const std::optional<DisplaySet>& guess,
                                   const DisplaySet& tracker);

private:
    bool m_on;
    double m_start;
    fs::path m_file;
};

}  // namespace tevra
