#pragma once
// Process facts from /proc. A pid is only ever formatted as a number into the path.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/RunningApplications.h"

namespace tevra {

class ProcFs {
public:
    // `root`: the proc folder ("/proc"; tests pass a folder of their own).
    explicit ProcFs(std::string root = "/proc") : m_root(std::move(root)) {}
    // nullopt when no such process runs (or pid is not positive).
    std::optional<RunningApplication> application(int32_t pid) const;

private:
    std::string m_root;
};

}  // namespace tevra
