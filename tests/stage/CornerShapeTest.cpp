/*
 * Builds small executables and property lists by hand and checks the window corner shape that
 * follows from them. The synthetic image is written once and then reused bare, wrapped in a
 * multi-architecture container, damaged, or saved to disk, so one expected SDK major of 14 runs
 * through several tests. The later tests replace the system and application lookups with callbacks
 * over local variables, which must be withdrawn again before the test returns. The last test
 * checks the curve itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/Files.h"
#include "stage/CornerShape.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// Grows the string with zero bytes when the field would end past it, so fields can be written at
// an offset before the image has its final size. Bytes go lowest first: 0x32 becomes 32 00 00 00.
void put32le(std::string& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
// The container header is big-endian whatever the byte order of the slice inside it, hence a
// second writer beside the little-endian one.
void put32be(std::string& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * (3 - i))) & 0xff);
}

// A 64-bit Mach-O image: a segment-like filler command, then the given command.
std::string machO(uint32_t cmd, uint32_t sdk) {
    const uint32_t fillerSize = 72;
    // The 64-bit header takes 32 bytes; the command count of 2 sits at offset 16, and the first
    // command starts right after the header.
    std::string b(32, '\0');
    put32le(b, 0, 0xFEEDFACF);
    put32le(b, 16, 2);
    put32le(b, 32, 0x19);
    put32le(b, 36, fillerSize);
    // Pads the filler to its declared 72 bytes, which puts the second command at 32 + 72 = 104. A
    // reader gets there only by adding the declared size to the first command's offset.
    b.resize(32 + fillerSize, '\0');
    const size_t at = b.size();
    put32le(b, at, cmd);
    put32le(b, at + 4, 24);
    put32le(b, at + 8, 0x000E0000);
    // The two commands keep the SDK in different places: 12 bytes in for the minimum-version form,
    // 16 bytes in for the build-version form.
    if (cmd == 0x24) put32le(b, at + 12, sdk);
    else put32le(b, at + 16, sdk);
    // Brings the image to exactly 128 bytes, matching the command's declared size of 24. Cutting
    // even a few bytes makes the command run past the end, which a case below relies on.
    b.resize(at + 24, '\0');
    return b;
}

std::string universal(const std::string& slice, bool wide) {
    std::string b(64, '\0');
    put32be(b, 0, wide ? 0xCAFEBABF : 0xCAFEBABE);
    put32be(b, 8, 0x0100000C);  // first slice for another processor: still read
    // In the wide form the slice offset is a 64-bit big-endian number, so its high half comes
    // first and 4096 lands at byte 20. Read as a narrow header it would give offset 0.
    if (wide) {
        put32be(b, 16, 0);
        put32be(b, 20, 4096);
    } else {
        put32be(b, 16, 4096);
    }
    b.resize(4096, '\0');
    return b + slice;
}

// Versions are packed with the major above bit 16 and the minor in the next byte, so 14.5 is
// 0x000E0500 and shifting right by 16 gives 14.
constexpr uint32_t kSdk14_5 = 14 * 65536 + 5 * 256;

}  // namespace

TEST(CornerShape, SdkNameParsing) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"macosx14.2", 14}, {"macosx26", 26}, {"macosx", std::nullopt}, {"iphoneos17.0", std::nullopt},
        {"macosx.1", std::nullopt}, {"macosx99999999999999999999", std::nullopt}, {"macosx15.2", 15},
        // The version is a 64-bit integer: only what overflows that gives no value.
        {"macosx2147483648", 2147483648}, {"macosx9223372036854775807", INT64_MAX},
        {"macosx9223372036854775808", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(CornerShape::sdkMajorFromName(name), expected) << name;
}

TEST(CornerShape, ExecutableHeaders) {
    auto noSlice = [](uint64_t) { return std::string(); };
    const std::string build = machO(0x32, kSdk14_5);
    std::string zeroSize = build;
    // Offset 36 is the filler's size field. A size of zero would never move a walk on to the next
    // command, so the header must be refused.
    put32le(zeroSize, 36, 0);
    struct Case {
        const char* name;
        // What the parser is handed directly. The universal cases cut it at 4096, just before the
        // slice, so their 14 can come only through the reader callback.
        std::string head;
        std::string slice;
        std::optional<int64_t> expected;
    } cases[] = {
        {"buildVersion", build, {}, 14},
        {"minVersion", machO(0x24, 26 << 16), {}, 26},
        {"universal", universal(build, false).substr(0, 4096), build, 14},
        {"universal64", universal(build, true).substr(0, 4096), build, 14},
        {"short", std::string(31, '\0'), {}, std::nullopt},
        {"wrongMagic", std::string(64, '\x01'), {}, std::nullopt},
        {"zeroSizeCommand", zeroSize, {}, std::nullopt},
        {"commandPastImage", build.substr(0, build.size() - 4), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The reader answers at offset 4096 and nowhere else, so a wrongly decoded slice offset
        // yields an empty string and fails the case.
        auto reader = c.slice.empty() ? std::function<std::string(uint64_t)>(noSlice)
                                      : [&c](uint64_t off) { return off == 4096 ? c.slice : std::string(); };
        EXPECT_EQ(CornerShape::sdkMajorFromHeader(c.head, reader), c.expected) << c.name;
    }
}

TEST(CornerShape, ExecutableFileAndPlistFallback) {
    test::TempDir dir;
    const auto exe = dir.path() / "App";
    ASSERT_TRUE(atomicWrite(exe, universal(machO(0x32, kSdk14_5), false)));
    EXPECT_EQ(CornerShape::sdkMajorFromExecutable(exe), 14);
    EXPECT_EQ(CornerShape::sdkMajorFromExecutable(dir.path() / "missing"), std::nullopt);

    const auto bundle = dir.path() / "App.app";
    // The property list names 15 and the executable carries 14, so the result tells which source
    // answered. The third row has a usable SDK name under another key, which must not be picked
    // up.
    const std::pair<const char*, std::optional<int64_t>> plists[] = {
        {"<dict><key>DTSDKName</key>\n  <string>macosx15.2</string></dict>", 15},
        {"<dict><key>DTSDKName</key><string>macosx</string></dict>", 14},  // falls back to the executable
        {"<dict><key>Other</key><string>macosx15.2</string></dict>", 14},
    };
    for (const auto& [xml, expected] : plists) {
        ASSERT_TRUE(atomicWrite(bundle / "Contents" / "Info.plist", xml));
        EXPECT_EQ(CornerShape::bundleSDKMajor(bundle, exe), expected) << xml;
    }
    EXPECT_EQ(CornerShape::bundleSDKMajor(std::nullopt, std::nullopt), std::nullopt);
}

TEST(CornerShape, RuleRowsAndCache) {
    test::TempDir dir;
    ASSERT_TRUE(atomicWrite(dir.path() / "old.app" / "Contents" / "Info.plist",
                            "<key>DTSDKName</key><string>macosx15.2</string>"));
    ASSERT_TRUE(atomicWrite(dir.path() / "new.app" / "Contents" / "Info.plist",
                            "<key>DTSDKName</key><string>macosx26.0</string>"));
    std::map<int32_t, CornerShape::Application> apps{
        {1, {"org.example.old", dir.path() / "old.app", std::nullopt}},
        {2, {"com.apple.Safari", dir.path() / "new.app", std::nullopt}},
        {3, {"com.apple.Terminal", dir.path() / "new.app", std::nullopt}},
        {4, {"org.example.new", dir.path() / "new.app", std::nullopt}},
        {5, {std::nullopt, std::nullopt, std::nullopt}},
    };
    bool modern = false;
    int lookups = 0;
    // Both callbacks read the locals by reference, so flipping modern or erasing an application
    // takes effect without setting the facts again.
    CornerShape::setFacts({[&] { return modern; },
                           [&](int32_t pid) -> std::optional<CornerShape::Application> {
                               ++lookups;
                               if (auto it = apps.find(pid); it != apps.end()) return it->second;
                               return std::nullopt;
                           }});
    EXPECT_EQ(CornerShape::windowProfile(2), (CornerShape{10, 2}));
    EXPECT_EQ(lookups, 0);  // an older system never looks at the application
    modern = true;
    // On the newer system, an application built with SDK 15 gets its own shape, and Safari differs
    // from Terminal although both point to the same bundle. Process 5 has no details and 99 is
    // unknown; both get the same shape as an ordinary new application.
    const std::pair<int32_t, CornerShape> rows[] = {
        {1, {19.2, 3.4}}, {2, {35.8, 2.9}}, {3, {22.8, 3}}, {4, {22.8, 3}}, {5, {22.8, 3}}, {99, {22.8, 3}},
    };
    for (const auto& [pid, shape] : rows) EXPECT_EQ(CornerShape::windowProfile(pid), shape) << pid;

    CornerShape::clearCache();
    EXPECT_EQ(CornerShape::forWindow(2), (CornerShape{35.8, 2.9}));
    // With the application gone, a fresh lookup of process 2 would give 22.8, so a 35.8 from here
    // on can come only from the cache.
    apps.erase(2);
    EXPECT_EQ(CornerShape::forWindow(2), (CornerShape{35.8, 2.9}));  // cached
    for (int32_t pid = 1000; pid < 1256; ++pid) CornerShape::forWindow(pid);  // 257 entries now
    EXPECT_EQ(CornerShape::forWindow(2), (CornerShape{35.8, 2.9}));
    CornerShape::forWindow(5000);  // the 258th distinct id empties the cache first
    EXPECT_EQ(CornerShape::forWindow(2), (CornerShape{22.8, 3}));
    // The callbacks refer to locals of this test and the facts outlive it, so they are replaced
    // before those locals go away.
    CornerShape::setFacts({});
}

TEST(CornerShape, DepthFollowsTheSuperellipse) {
    const CornerShape circle{10, 2};
    EXPECT_DOUBLE_EQ(circle.depthAt(0), 10);
    EXPECT_DOUBLE_EQ(circle.depthAt(10), 0);
    // Halfway along, the circle gives 10 × (1 − √(1 − 0.5²)), about 1.34. With exponent 4 the same
    // point gives about 0.16.
    EXPECT_NEAR(circle.depthAt(5), 10 * (1 - std::sqrt(0.75)), 1e-12);
    EXPECT_LT(CornerShape({10, 4}).depthAt(5), circle.depthAt(5));  // squarer corners sit higher
}
