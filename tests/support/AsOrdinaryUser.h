#pragma once
// Runs a scope as an ordinary user (nobody), so that file permissions really refuse: root reads and
// writes everything. ok() is false when the switch was not possible (the caller skips).

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tevra::test {

class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (geteuid() == 0) m_switched = seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        if (m_switched && seteuid(0) != 0) std::abort();
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool ok() const { return geteuid() != 0; }
    // The folder owner's chmod, from inside the scope.
    void chmodAsOwner(const std::filesystem::path& path, mode_t mode) {
        if (m_switched && seteuid(0) != 0) std::abort();
        chmod(path.c_str(), mode);
        if (m_switched && seteuid(65534) != 0) std::abort();
    }

private:
    bool m_switched = false;
};

}  // namespace tevra::test
