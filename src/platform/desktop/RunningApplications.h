#pragma once
// Running programs by process id, read from /proc. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevra {

struct RunningApplication {
    int32_t pid = 0;
    std::string name;            // the process's name (its command name)
    std::string executablePath;  // "" when it cannot be read (another user's process)

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // The process with that id, or nullopt when none runs.
    virtual std::optional<RunningApplication> application(int32_t pid) const = 0;
    // The ordinary applications: processes that own a window shown in the taskbar, by pid.
    virtual std::vector<RunningApplication> regularApplications() const = 0;
};

}  // namespace tevra
