#pragma once
// "Open at login": an XDG autostart entry, $XDG_CONFIG_HOME/autostart/app.tevra.desktop.desktop,
// that starts this program when the desktop session starts. The entry exists = enabled; no entry
// = not registered. Linux has no approval step and no Login Items pane, so "requires approval"
// never occurs here. Main thread only.

#include <optional>
#include <string>

#include "platform/Files.h"

namespace tevra {

enum class LoginItemStatus { NotRegistered, Enabled, RequiresApproval, NotFound };

class LaunchAtLoginToggle {
public:
    static constexpr const char* fileName = "app.tevra.desktop.desktop";

    // `executable`: this program's absolute path, written into the entry.
    LaunchAtLoginToggle(fs::path autostartFolder, std::string executable);
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart).
    static fs::path defaultFolder() { return DataFolders::configHome() / "autostart"; }

    fs::path file() const { return m_folder / fileName; }
    LoginItemStatus status() const { return m_status; }
    // Reads the status again (the view does so when it appears).
    void refresh();
    bool isOn() const { return m_status == LoginItemStatus::Enabled || m_status == LoginItemStatus::RequiresApproval; }
    // The switch's help text, shown only while the system waits for approval.
    std::optional<std::string> help() const;

    // Writes or removes the entry; a failure is logged ("Tevra: open at login: ...") and the status
    // read again either way.
    void setEnabled(bool on);

    // The entry's text for that program; none when the path cannot be written into an entry
    // (not absolute, or with a line break).
    static std::optional<std::string> desktopEntry(const std::string& executable);

private:
    fs::path m_folder;
    std::string m_executable;
    LoginItemStatus m_status = LoginItemStatus::NotRegistered;
};

}  // namespace tevra
