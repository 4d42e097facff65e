#pragma once
// The rounding of a window's top corners: a superellipse corner that reaches `extent` points along
// the edge, with `exponent` 2 for a quarter circle and more for squarer corners. Snow piles follow it.
//
// The shape depends on the system version and on how the window's application was built. Those facts
// come from the platform (`CornerShape::Facts`); on the Linux desktop no window manager is the system
// version whose newer shapes the rule knows, so every window gets the first row's shape there. The
// full rule and its parsers are kept so that it stays complete where such facts exist.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tevra {

struct CornerShape {
    double extent = 10;
    double exponent = 2;

    // How far below the straight edge the rounded surface lies at distance m from an end of the edge.
    double depthAt(double m) const;

    struct Application {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::filesystem::path> bundlePath;      // holds Contents/Info.plist
        std::optional<std::filesystem::path> executablePath;
    };
    // What the rule asks of the machine; main thread.
    struct Facts {
        std::function<bool()> systemAtLeast26;
        std::function<std::optional<Application>(int32_t pid)> application;
    };
    static void setFacts(Facts facts);  // empty members: an older system, no applications

    // Cached per process id (the cache empties itself when it passes 256 entries).
    static CornerShape forWindow(int32_t pid);
    static CornerShape windowProfile(int32_t pid);
    static void clearCache();

    static std::optional<int64_t> appSDKMajor(const Application& app);
    static std::optional<int64_t> bundleSDKMajor(const std::optional<std::filesystem::path>& bundle,
                                             const std::optional<std::filesystem::path>& executable);
    static std::optional<int64_t> sdkMajorFromName(std::string_view name);
    static std::optional<int64_t> sdkMajorFromExecutable(const std::filesystem::path& executable);
    // The header parse on bytes already read: the first 4 KiB, and a reader for a universal file's
    // slice (offset, up to 64 KiB).
    static std::optional<int64_t> sdkMajorFromHeader(std::string_view head,
                                                 const std::function<std::string(uint64_t offset)>& readSlice);
    // The string under a key of an XML property list's top dictionary.
    static std::optional<std::string> plistString(std::string_view xml, std::string_view key);

    friend bool operator==(const CornerShape&, const CornerShape&) = default;
};

}  // namespace tevra
