#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace tevra {

namespace {
std::mutex g_resMutex;
fs::path g_resourcesFallback;

fs::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v && v[0] == '/') return fs::path(v);
    return {};
}
}  // namespace

fs::path DataFolders::home() {
    if (auto h = absoluteEnv("HOME"); !h.empty()) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/tmp");
}

fs::path DataFolders::configHome() {
    if (auto p = absoluteEnv("XDG_CONFIG_HOME"); !p.empty()) return p;
    return home() / ".config";
}

fs::path DataFolders::dataHome() {
    if (auto p = absoluteEnv("XDG_DATA_HOME"); !p.empty()) return p;
    return home() / ".local" / "share";
}

fs::path DataFolders::resources() {
    if (auto p = absoluteEnv("TEVRA_RESOURCES"); !p.empty()) return p;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / "tevra";
        if (fs::is_directory(installed, ec)) return installed;
    }
    std::lock_guard lock(g_resMutex);
    return g_resourcesFallback;
}

void DataFolders::setResourcesFallback(fs::path path) {
    std::lock_guard lock(g_resMutex);
    g_resourcesFallback = std::move(path);
}

FileResult atomicWrite(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    const fs::path dir = path.parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return {false, "cannot create " + dir.string() + ": " + ec.message()};
    }
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return {false, "cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno)};
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return {false, "cannot write " + path.string() + ": " + err};
        }
        p += n;
        left -= size_t(n);
    }
    fchmod(fd, 0644);
    // Close even when the flush fails (a full disk may only tell here), or every failed save
    // would keep a descriptor open.
    const bool flushed = ::fsync(fd) == 0;
    const int flushError = errno;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        const std::string err = std::strerror(flushed ? errno : flushError);
        ::unlink(tmpl.c_str());
        return {false, "cannot flush " + path.string() + ": " + err};
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const std::string err = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return {false, "cannot replace " + path.string() + ": " + err};
    }
    return {};
}

std::optional<std::string> readFile(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return ss.str();
}

fs::path unusedSibling(const fs::path& path, const std::string& suffix) {
    std::error_code ec;
    fs::path candidate = path.string() + suffix;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = path.string() + suffix + "-" + std::to_string(n);
    return candidate;
}

FileResult appendPrivate(const fs::path& path, std::string_view bytes) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return {false, path.string() + ": " + std::strerror(errno)};
    FileResult result;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = {false, path.string() + ": " + std::strerror(errno)};
            break;
        }
        bytes.remove_prefix(size_t(n));
    }
    ::close(fd);
    return result;
}

}  // namespace tevra
