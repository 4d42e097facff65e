/*
 * Ties each change to an object's lifetime: the constructor makes it, the destructor undoes it,
 * and copying is barred so that it is undone once.
 */
#pragma once
// Small fixtures for tests: a temporary folder removed afterwards, and an environment variable
// set for one scope.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tevra::test {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tevra-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken away the folder's own permissions, which would block the removal.
        // The error codes keep the destructor from throwing.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // Copied before setenv can invalidate the pointer; no value means the variable was unset,
        // unlike an empty one.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace tevra::test
