#pragma once
// One Tevra per user and X display. The first start holds an exclusive flock(2) on a file named for
// the display in the user's runtime folder ($XDG_RUNTIME_DIR, else a private /tmp/tevra-<uid>); a
// later start finds it held. The kernel drops the lock when its holder ends, however it ends (kill -9
// too), so a file left by a dead process never blocks a start. Where no lock can be made the start
// goes on (logged once): a missing runtime folder must not keep the program from running.

#include <filesystem>
#include <string>
#include <string_view>

namespace tevra {

class SingleInstance {
public:
    // Tries to take the lock of `display` (an X display name such as ":0" or "host:1.0"; the screen
    // number does not count).
    explicit SingleInstance(std::string_view display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds this display's lock.
    bool isFirst() const { return m_first; }
    // The lock file; empty when none could be made.
    const std::filesystem::path& lockFile() const { return m_file; }

    // $DISPLAY, or "" when unset.
    static std::string displayFromEnvironment();

private:
    int m_fd = -1;
    bool m_first = true;
    std::filesystem::path m_file;
};

}  // namespace tevra
