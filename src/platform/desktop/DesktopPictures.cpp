/*
 * Converts between absolute paths and file URLs, byte by byte. The decoder restores what the
 * encoder escaped, and refuses a URL outright instead of repairing it.
 */
#include "platform/desktop/DesktopPictures.h"

namespace tevra {

std::string fileURL(const std::string& absolutePath) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    // Unsigned, so that a byte above 127 gives a valid index into the digits: 0xC3 becomes %C3.
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> pathOfFileURL(const std::string& url) {
    std::string_view rest = url;
    if (rest.substr(0, 7) != "file://") return std::nullopt;
    rest.remove_prefix(7);
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    // Also rejects other hosts: "localhostx/a" has "x/a" left here.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must be there: "/a%4" has size 4 and '%' at 2, so 4 >= 4 refuses it,
            // while "/a%41" gives "/aA".
            if (i + 2 >= rest.size()) return std::nullopt;
            const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            path += char(hi * 16 + lo);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            return std::nullopt;
        } else {
            path += rest[i];
        }
    }
    // This and the ".." check run on the decoded path, so the escaped forms %00 and %2E%2E are
    // caught too.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    // A saved URL only ever names a picture to read; still, no climbing out of where it points.
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string_view part = std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
        // Compares whole components: "/a/../b" is refused, "/a/..b" passes.
        if (part == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path;
}

}  // namespace tevra
