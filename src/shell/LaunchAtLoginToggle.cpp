#include "shell/LaunchAtLoginToggle.h"

#include <algorithm>
#include <system_error>

#include "platform/Log.h"

namespace tevra {

namespace {

void logFailure(const std::string& what) { Log::error("Tevra: open at login: " + what); }

// Exec quoting (freedesktop.org desktop entries): a double-quoted argument with ", `, $ and the
// backslash escaped by a backslash; then the value's own escapes: \\ for a backslash, %% for a
// percent sign, \t for a tab (a value holds no raw control character).
std::string execValue(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '\t') value += "\\t";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

}  // namespace

LaunchAtLoginToggle::LaunchAtLoginToggle(fs::path autostartFolder, std::string executable)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executable)) {
    refresh();
}

void LaunchAtLoginToggle::refresh() {
    std::error_code ec;
    m_status = fs::is_regular_file(file(), ec) ? LoginItemStatus::Enabled : LoginItemStatus::NotRegistered;
}

std::optional<std::string> LaunchAtLoginToggle::help() const {
    if (m_status != LoginItemStatus::RequiresApproval) return std::nullopt;
    return "Allow Tevra in System Settings › General › Login Items.";
}

std::optional<std::string> LaunchAtLoginToggle::desktopEntry(const std::string& executable) {
    // Control characters other than a tab have no spelling in an entry's value.
    const auto unwritable = [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; };
    if (executable.empty() || executable.front() != '/' || std::any_of(executable.begin(), executable.end(), unwritable))
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tevra\n"
           "Comment=Snow and winter decorations on the desktop\n"
           "Exec=" + execValue(executable) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void LaunchAtLoginToggle::setEnabled(bool on) {
    if (on) {
        if (const auto entry = desktopEntry(m_executable)) {
            if (const FileResult written = atomicWrite(file(), *entry); !written)
                logFailure(written.error);
        } else {
            logFailure("the program's path \"" + m_executable + "\" cannot be written into an autostart entry");
        }
    } else {
        std::error_code ec;
        fs::remove(file(), ec);
        if (ec) logFailure(ec.message());
    }
    refresh();
    // No approval step exists here, so there is no settings pane to open.
}

}  // namespace tevra
