#include "platform/SingleInstance.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"

namespace tevra {

namespace fs = std::filesystem;

namespace {

// ":0.1" and ":0" are one display; the name becomes a file name, so only plain characters stay.
std::string displayKey(std::string_view display) {
    std::string name(display);
    if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        if (const auto dot = name.find('.', colon); dot != std::string::npos) name.erase(dot);
    }
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return name.empty() ? "none" : name;
}

// A folder only this user can reach, or empty (`why` says why not).
fs::path runtimeFolder(std::string& why) {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/') {
        struct stat st {};
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
        why = std::string("XDG_RUNTIME_DIR ") + dir + " is not a folder";
    }
    // The fallback lies in a shared folder: it must be ours, a real folder, closed to others.
    const fs::path dir = "/tmp/tevra-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create " + dir.string() + ": " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        why = dir.string() + " is not a private folder of this user";
        return {};
    }
    return dir;
}

}  // namespace

SingleInstance::SingleInstance(std::string_view display) {
    std::string why;
    const fs::path dir = runtimeFolder(why);
    if (dir.empty()) {
        Log::error("Tevra: no lock against a second start (" + why + ")");
        return;
    }
    m_file = dir / ("tevra-display-" + displayKey(display) + ".lock");
    // Close-on-exec: a child that kept the descriptor would keep the lock after this process ends.
    m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        Log::error("Tevra: no lock against a second start (cannot open " + m_file.string() + ": " +
                   std::strerror(errno) + ")");
        m_file.clear();
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) m_first = false;
    else Log::error("Tevra: no lock against a second start (cannot lock " + m_file.string() + ": " + std::strerror(errno) + ")");
    ::close(m_fd);
    m_fd = -1;
}

SingleInstance::~SingleInstance() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string SingleInstance::displayFromEnvironment() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

}  // namespace tevra
