/*
 * Chooses a corner shape for a window from its process id and computes how deep the rounding cuts
 * along the edge. forWindow() answers from a cache and otherwise asks windowProfile(), which
 * weighs the system version, the SDK major the application was built with and its bundle
 * identifier. The SDK number comes from Info.plist or, failing that, from the executable's Mach-O
 * header. The parsers answer nothing on input they can't read, and an unknown SDK is not treated
 * as an old one. Facts and cache are process-wide and have no lock.
 */
#include "stage/CornerShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "platform/Files.h"

namespace tevra {

namespace {

CornerShape::Facts& facts() {
    static CornerShape::Facts f;
    return f;
}

std::unordered_map<int32_t, CornerShape>& cache() {
    static std::unordered_map<int32_t, CornerShape> c;
    return c;
}

// The cast to uint8_t keeps a byte such as 0xCA from sign-extending before the shift. Callers must
// check that four bytes exist at `at`, since operator[] does not.
uint32_t be32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
uint32_t le32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

double CornerShape::depthAt(double m) const {
    if (extent <= 0 || m >= extent) return 0;
    // With extent 10 and exponent 2, m = 5 gives t = 0.5 and a depth of 10 * (1 - sqrt(0.75)),
    // about 1.34; m = 0 gives the full 10. A negative m counts as 0.
    const double t = 1 - std::max(m, 0.0) / extent;
    return extent * (1 - std::pow(std::max(1 - std::pow(t, exponent), 0.0), 1 / exponent));
}

void CornerShape::setFacts(Facts f) {
    facts() = std::move(f);
    // Cached shapes were derived from the previous facts.
    clearCache();
}

void CornerShape::clearCache() { cache().clear(); }

CornerShape CornerShape::forWindow(int32_t pid) {
    auto& c = cache();
    if (auto it = c.find(pid); it != c.end()) return it->second;
    const CornerShape shape = windowProfile(pid);
    if (c.size() > 256) c.clear();
    c[pid] = shape;
    return shape;
}

CornerShape CornerShape::windowProfile(int32_t pid) {
    const auto& f = facts();
    if (!f.systemAtLeast26 || !f.systemAtLeast26()) return {10, 2};
    const auto app = f.application ? f.application(pid) : std::nullopt;
    if (!app) return {22.8, 3};
    // Tested before the bundle identifier, so a com.apple. application built with an older SDK
    // gets this shape too.
    if (const auto sdk = appSDKMajor(*app); sdk && *sdk < 26) return {19.2, 3.4};
    if (app->bundleIdentifier && app->bundleIdentifier->starts_with("com.apple.") &&
        *app->bundleIdentifier != "com.apple.Terminal" && *app->bundleIdentifier != "com.apple.TextEdit")
        return {35.8, 2.9};
    return {22.8, 3};
}

std::optional<int64_t> CornerShape::appSDKMajor(const Application& app) {
    return bundleSDKMajor(app.bundlePath, app.executablePath);
}

std::optional<int64_t> CornerShape::bundleSDKMajor(const std::optional<std::filesystem::path>& bundle,
                                               const std::optional<std::filesystem::path>& executable) {
    if (bundle) {
        if (auto xml = readFile(*bundle / "Contents" / "Info.plist")) {
            // A missing key or a name without a number falls through to the executable.
            if (auto name = plistString(*xml, "DTSDKName"))
                if (auto major = sdkMajorFromName(*name)) return major;
        }
    }
    if (executable) return sdkMajorFromExecutable(*executable);
    return std::nullopt;
}

std::optional<int64_t> CornerShape::sdkMajorFromName(std::string_view name) {
    if (!name.starts_with("macosx")) return std::nullopt;
    const std::string_view rest = name.substr(6);
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    int64_t value = 0;
    // "macosx26.1" yields 26, as the digit run stops at the dot. A run too large for int64_t is
    // reported as an error and gives no answer.
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + n, value);
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<int64_t> CornerShape::sdkMajorFromExecutable(const std::filesystem::path& executable) {
    std::ifstream in(executable, std::ios::binary);  // closed on every path by its destructor
    if (!in) return std::nullopt;
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    return sdkMajorFromHeader(head, [&in](uint64_t offset) {
        // A file shorter than the head leaves failbit set, and seekg fails until it is cleared.
        in.clear();
        in.seekg(std::streamoff(offset));
        std::string slice(65536, '\0');
        if (!in) return std::string();
        in.read(slice.data(), std::streamsize(slice.size()));
        slice.resize(size_t(in.gcount()));
        return slice;
    });
}

std::optional<int64_t> CornerShape::sdkMajorFromHeader(std::string_view head,
                                                   const std::function<std::string(uint64_t)>& readSlice) {
    if (head.size() < 32) return std::nullopt;
    const uint32_t magic = be32(head, 0);
    uint64_t offset = 0;
    // The universal header is big-endian and its first architecture record starts at byte 8, which
    // puts the slice offset at 16: 64 bits wide under this magic, 32 under the next. Only that
    // first slice is examined.
    if (magic == 0xCAFEBABF) offset = uint64_t(be32(head, 16)) << 32 | be32(head, 20);
    else if (magic == 0xCAFEBABE) offset = be32(head, 16);
    std::string sliceStorage;
    std::string_view image = head;
    if (offset != 0) {
        sliceStorage = readSlice(offset);
        image = sliceStorage;
    }
    if (image.size() < 20 || le32(image, 0) != 0xFEEDFACF) return std::nullopt;
    const uint32_t count = std::min<uint32_t>(le32(image, 16), 512);
    size_t at = 32;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 8 > image.size()) return std::nullopt;
        const uint32_t cmd = le32(image, at);
        const uint32_t size = le32(image, at + 4);
        // A size of 0 would keep the loop on the same command. The second test keeps the field
        // reads below inside the image.
        if (size < 8 || at + size > image.size()) return std::nullopt;
        // The SDK version holds its major number in the high 16 bits: 0x001A0100 gives 26. The two
        // commands differ in where that field lies, 12 or 16 bytes in.
        if (cmd == 0x24 && size >= 16) return int64_t(le32(image, at + 12) >> 16);
        if (cmd == 0x32 && size >= 20) return int64_t(le32(image, at + 16) >> 16);
        at += size;
    }
    return std::nullopt;
}

std::optional<std::string> CornerShape::plistString(std::string_view xml, std::string_view key) {
    // Enough of the XML property list format for one string value: <key>K</key> then <string>V</string>.
    const std::string keyTag = "<key>" + std::string(key) + "</key>";
    const size_t k = xml.find(keyTag);
    if (k == std::string_view::npos) return std::nullopt;
    size_t at = k + keyTag.size();
    while (at < xml.size() && (xml[at] == ' ' || xml[at] == '\n' || xml[at] == '\r' || xml[at] == '\t')) ++at;
    constexpr std::string_view open = "<string>", close = "</string>";
    // A value of another type, or text that ends after the key, is rejected here.
    if (xml.substr(at, open.size()) != open) return std::nullopt;
    at += open.size();
    const size_t end = xml.find(close, at);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(xml.substr(at, end - at));
}

}  // namespace tevra
