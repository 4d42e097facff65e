/*
 * Turns full-screen decisions into text lines and appends them to a file. The static builders
 * format just their arguments, so they work without a log object; write() stamps the finished text
 * with the time since the start. Coordinates take two forms: truncated for window rectangles,
 * decimal for screens.
 */
#include "shell/FullScreenLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tevra {

namespace {

// A number as the log writes a coordinate: shortest form, with at least one fractional digit.
std::string decimal(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // The shortest form of a double fits easily in 64 bytes; a failed conversion would give an
    // empty string.
    std::string s(buf, ec == std::errc() ? end : buf);
    // 3 comes out of to_chars as "3" and becomes "3.0", while 2.5 and 1e+30 stay as they are.
    // Infinities and NaN get no suffix.
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Truncated toward zero; a coordinate too large for an integer is written as it is.
std::string truncated(double v) {
    const double t = std::trunc(v);
    // The cast to int64_t is undefined outside its range, which ends near 9.22e18, so the limit
    // sits just below. -3.7 gives "-3"; NaN and infinities also take the decimal path.
    if (!std::isfinite(t) || std::abs(t) > 9.0e18) return decimal(v);
    return std::to_string(int64_t(t));
}

}  // namespace

fs::path FullScreenLog::defaultFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* name = "tevra-fullscreen.log";
    // A relative path is passed over, since it would make the file depend on the working
    // directory.
    if (runtime && fs::path(runtime).is_absolute()) return fs::path(runtime) / name;
    return DataFolders::appData() / name;
}

void FullScreenLog::write(double now, std::string_view text) const {
    if (!m_on) return;
    (void)appendPrivate(m_file, line(now - m_start, text));
}

std::string FullScreenLog::line(double elapsed, std::string_view text) {
    char stamp[64];
    // Seconds become whole milliseconds, right-aligned to eight places so the texts line up: 1.5
    // gives four spaces, then "1500 ms".
    std::snprintf(stamp, sizeof stamp, "%8.0f ms  ", elapsed * 1000);
    std::string out = stamp;
    out.append(text);
    out += '\n';
    return out;
}

std::string FullScreenLog::setText(const DisplaySet& displays) {
    std::string out = "[";
    for (uint32_t id : displays) {
        // Anything beyond the opening bracket means an id was already written, so a separator is
        // due.
        if (out.size() > 1) out += ", ";
        out += std::to_string(id);
    }
    return out + "]";
}

std::string FullScreenLog::rectText(const Rect& r) {
    return truncated(r.minX()) + "," + truncated(r.minY()) + " " + truncated(r.width()) + "x" +
           truncated(r.height());
}

std::string FullScreenLog::screenText(const ScreenInfo& s) {
    return std::to_string(s.id) + " (" + decimal(s.frame.minX()) + ", " + decimal(s.frame.minY()) +
           ", " + decimal(s.frame.width()) + ", " + decimal(s.frame.height()) + ")";
}

std::string FullScreenLog::quotedList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        out += '"' + texts[i] + '"';
    }
    return out + "]";
}

std::string FullScreenLog::spaceChangedLine(const std::optional<std::string>& frontmost,
                                            const DisplaySet& shown) {
    return "Space changed; frontmost " + frontmost.value_or("?") + ", shown full screen " +
           setText(shown);
}

std::string FullScreenLog::activatedLine(const std::optional<std::string>& name,
                                         const std::vector<Rect>& windows,
                                         const DisplaySet& covered,
                                         const std::vector<ScreenInfo>& screens) {
    std::vector<std::string> rects, screenTexts;
    for (const Rect& r : windows) rects.push_back(rectText(r));
    for (const ScreenInfo& s : screens) screenTexts.push_back(screenText(s));
    return "activated " + name.value_or("?") + ": windows " + quotedList(rects) +
           ", full screen on " + setText(covered) + "; screens " + quotedList(screenTexts);
}

std::string FullScreenLog::trackerLine(bool dockBarShown, const DisplaySet& shown,
                                       const DisplaySet& shaped, size_t windowCount) {
    return std::string("tracker: Dock bar ") + (dockBarShown ? "on screen" : "gone") +
           ", full screen " + setText(shown) + ", shaped " + setText(shaped) + ", " +
           std::to_string(windowCount) + " windows";
}

bool FullScreenLog::refreshChangesSomething(bool panelVisible, bool shown, bool full,
                                            bool dockShown) {
    // The Dock panel is wanted when the display is not full screen, so equal flags mean a
    // mismatch: both true, it has to go; both false, it has to appear.
    return panelVisible != shown || full == dockShown;
}

std::string FullScreenLog::refreshLine(uint32_t display, bool shown, bool full,
                                       const std::optional<DisplaySet>& guess,
                                       const DisplaySet& tracker) {
    // The panel's state is worked out from the flags, not read from the panel: shown and full both
    // true give "overlay shown, Dock panel hidden". A missing guess prints "none", which keeps it
    // apart from an empty one, "[]".
    return "screen " + std::to_string(display) + ": overlay " + (shown ? "shown" : "hidden") +
           ", Dock panel " + (shown && !full ? "shown" : "hidden") + " (full screen " +
           (full ? "true" : "false") + ", guess " + (guess ? setText(*guess) : "none") +
           ", tracker " + setText(tracker) + ")";
}

}  // namespace tevra
