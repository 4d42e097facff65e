#pragma once
// Reads the X server's DPMS power level on a connection of its own. Blocking: call it on a
// background queue, one read at a time.

#include <string>

typedef struct xcb_connection_t xcb_connection_t;

namespace tevra {

class DisplaySleepReader {
public:
    enum class State { Unknown, Awake, Asleep };  // Unknown: no X server, or no DPMS there

    // `display`: an X display name; empty: $DISPLAY.
    explicit DisplaySleepReader(std::string display = {});
    ~DisplaySleepReader();
    DisplaySleepReader(const DisplaySleepReader&) = delete;
    DisplaySleepReader& operator=(const DisplaySleepReader&) = delete;

    // Asleep when DPMS is enabled and the monitors are in standby, suspend or off.
    State read();

private:
    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    bool m_failed = false;  // no server or no extension: stop asking
};

}  // namespace tevra
