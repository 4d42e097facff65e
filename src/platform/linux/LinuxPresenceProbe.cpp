#include "platform/linux/LinuxPresenceProbe.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tevra {

namespace {

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

DirPtr openDir(const std::string& path) { return DirPtr(::opendir(path.c_str()), &::closedir); }

bool isNumber(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Reads a small file whole (procfs files report no size); empty on any error.
std::string readSmallFile(const std::string& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(limit, '\0');
    size_t used = 0;
    while (used < limit) {
        const ssize_t n = ::read(fd, text.data() + used, limit - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += size_t(n);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

// Calls f(name) for each entry of path whose name starts with prefix; stops when f returns true.
template <class F>
bool anyEntry(const std::string& path, const char* prefix, F&& f) {
    DirPtr dir = openDir(path);
    if (!dir) return false;
    while (dirent* e = ::readdir(dir.get())) {
        if (startsWith(e->d_name, prefix) && f(std::string(e->d_name))) return true;
    }
    return false;
}

}  // namespace

std::optional<std::set<std::string>> LinuxPresenceProbe::processNames() {
    DirPtr dir = openDir(m_roots.proc);
    if (!dir) return std::nullopt;
    std::set<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(dir.get())) {
        if (!isNumber(e->d_name)) continue;
        // The kernel keeps at most 15 bytes of the name; a process that ended meanwhile reads empty.
        std::string name = readSmallFile(m_roots.proc + "/" + e->d_name + "/comm", 64);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (!name.empty()) names.insert(std::move(name));
        errno = 0;
    }
    if (errno != 0) return std::nullopt;
    return names;
}

bool LinuxPresenceProbe::cameraInUse() {
    // No video device, no camera: skip the fd scan.
    const bool anyDevice = anyEntry(m_roots.dev, "video", [](const std::string&) { return true; });
    if (!anyDevice) return false;
    const std::string videoPrefix = m_roots.dev + "/video";
    std::string target(4096, '\0');
    return anyEntry(m_roots.proc, "", [&](const std::string& pid) {
        if (!isNumber(pid.c_str())) return false;
        const std::string fdDir = m_roots.proc + "/" + pid + "/fd";
        // Other users' processes are not readable (EACCES): they are skipped.
        return anyEntry(fdDir, "", [&](const std::string& fd) {
            if (fd == "." || fd == "..") return false;
            const ssize_t n = ::readlink((fdDir + "/" + fd).c_str(), target.data(), target.size());
            if (n <= 0) return false;
            return std::string_view(target.data(), size_t(n)).starts_with(videoPrefix);
        });
    });
}

bool LinuxPresenceProbe::microphoneInUse() {
    const std::string asound = m_roots.proc + "/asound";
    return anyEntry(asound, "card", [&](const std::string& card) {
        const std::string cardDir = asound + "/" + card;
        return anyEntry(cardDir, "pcm", [&](const std::string& pcm) {
            if (pcm.empty() || pcm.back() != 'c') return false;  // capture devices end in 'c'
            const std::string pcmDir = cardDir + "/" + pcm;
            return anyEntry(pcmDir, "sub", [&](const std::string& sub) {
                const std::string status = readSmallFile(pcmDir + "/" + sub + "/status", 512);
                return status.find("state: RUNNING") != std::string::npos;
            });
        });
    });
}

}  // namespace tevra
