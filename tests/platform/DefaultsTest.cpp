#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// Makes fsync fail with `error` on the calling thread only (a full disk reports itself there when
// the file system allocates late). False when the kernel does not let us filter system calls.
bool failFsyncOnThisThread(int error) {
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST(Defaults, RegisteredDefaultsAreReadButNeverStored) {
    MemoryDefaults d;
    d.registerDefaults({{"b", true}, {"i", int64_t(7)}, {"x", 0.5}, {"s", std::string("hi")}});
    EXPECT_TRUE(d.boolValue("b"));
    EXPECT_EQ(d.intValue("i"), 7);
    EXPECT_EQ(d.doubleValue("x"), 0.5);
    EXPECT_EQ(d.stringValue("s"), "hi");
    EXPECT_TRUE(d.storedValues().empty());
    d.setInt("i", 9);
    EXPECT_EQ(d.intValue("i"), 9);
    d.remove("i");
    EXPECT_EQ(d.intValue("i"), 7);
}

TEST(Defaults, AbsentOrOtherTypeReadsAsZero) {
    MemoryDefaults d;
    d.setString("k", "text");
    d.setDouble("x", 2.5);
    EXPECT_FALSE(d.boolValue("k"));
    EXPECT_EQ(d.intValue("x"), 0);
    EXPECT_EQ(d.doubleValue("k"), 0.0);
    EXPECT_EQ(d.stringValue("x"), std::nullopt);
    EXPECT_EQ(d.stringValue("missing"), std::nullopt);
    EXPECT_EQ(d.intValue("missing"), 0);
}

TEST(JsonFileDefaults, KeepsTypesApartAcrossARestart) {
    test::TempDir dir;
    const auto file = dir.path() / "app.tevra.desktop" / "settings.json";
    {
        JsonFileDefaults d(file);
        d.setBool("b", false);
        d.setInt("i", 3);
        d.setDouble("x", 1.0);  // a whole double stays a double
        d.setString("s", "é⌥");
    }
    JsonFileDefaults d(file);
    EXPECT_EQ(d.storedValue("b"), DefaultsValue(false));
    EXPECT_EQ(d.storedValue("i"), DefaultsValue(int64_t(3)));
    EXPECT_EQ(d.storedValue("x"), DefaultsValue(1.0));
    EXPECT_EQ(d.stringValue("s"), "é⌥");
}

TEST(JsonFileDefaults, NonFiniteDoublesNeverReachTheFile) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    JsonFileDefaults d(file);
    d.setDouble("ok", 2);
    d.setDouble("bad", NAN);
    EXPECT_TRUE(std::isnan(d.doubleValue("bad")));  // kept in memory
    auto doc = nlohmann::json::parse(*readFile(file));
    EXPECT_TRUE(doc.contains("ok"));
    EXPECT_FALSE(doc.contains("bad"));
}

TEST(JsonFileDefaults, TextThatIsNotUtf8IsSavedRepairedAndTheRestKept) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    {
        JsonFileDefaults d(file);
        d.setBool("weather.enabled", false);
        d.setString("name", "Monitor \xff");  // bytes as an outside source may give them
        EXPECT_EQ(d.stringValue("name"), "Monitor \xff");
        d.setInt("quiet.from", 600);
    }
    JsonFileDefaults again(file);
    EXPECT_FALSE(again.boolValue("weather.enabled"));
    EXPECT_EQ(again.intValue("quiet.from"), 600);
    EXPECT_EQ(again.stringValue("name"), "Monitor \xEF\xBF\xBD");
}

struct BadFile {
    const char* name;
    const char* content;
};
class JsonFileDefaultsBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(JsonFileDefaultsBadFile, IsMovedAsideNeverOverwritten) {
    test::TempDir dir;
    LogCapture log;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, GetParam().content));
    JsonFileDefaults d(file);
    EXPECT_TRUE(d.storedValues().empty());
    EXPECT_TRUE(log.contains("unreadable"));
    int asideCount = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename().string().starts_with("settings.json.corrupt-")) {
            ++asideCount;
            EXPECT_EQ(*readFile(e.path()), GetParam().content);
        }
    }
    EXPECT_EQ(asideCount, 1);
    d.setBool("b", true);  // the next write creates a fresh file
    EXPECT_TRUE(JsonFileDefaults(file).boolValue("b"));
}

INSTANTIATE_TEST_SUITE_P(Table, JsonFileDefaultsBadFile,
                         testing::Values(BadFile{"garbage", "{not json"}, BadFile{"array", "[1,2]"},
                                         BadFile{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonFileDefaults, UnsupportedValuesAreSkippedOthersKept) {
    test::TempDir dir;
    LogCapture log;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, R"({"a": [1], "b": true, "c": null, "huge": 18446744073709551615})"));
    JsonFileDefaults d(file);
    EXPECT_TRUE(d.boolValue("b"));
    EXPECT_FALSE(d.storedValue("a"));
    EXPECT_FALSE(d.storedValue("huge"));
    EXPECT_TRUE(log.contains("\"a\""));
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaries) {
    test::TempDir dir;
    const auto file = dir.path() / "sub" / "f.txt";
    ASSERT_TRUE(atomicWrite(file, "one"));
    ASSERT_TRUE(atomicWrite(file, "two"));
    EXPECT_EQ(*readFile(file), "two");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Files, AtomicWriteFailureKeepsTheOldFile) {
    test::TempDir dir;
    const auto file = dir.path() / "f.txt";
    ASSERT_TRUE(atomicWrite(file, "keep"));
    // A directory in the way of the temporary's folder makes the write fail.
    const auto blocked = dir.path() / "nofolder" / "f.txt";
    ASSERT_TRUE(atomicWrite(dir.path() / "nofolder", "a file, not a folder"));
    const auto r = atomicWrite(blocked, "x");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(*readFile(file), "keep");
}

TEST(Files, AtomicWriteThatCannotFlushClosesItsFileAndKeepsTheOldOne) {
    test::TempDir dir;
    const auto file = dir.path() / "f.txt";
    ASSERT_TRUE(atomicWrite(file, "keep"));
    const int before = openDescriptors();
    bool filtered = false;
    FileResult results[3];
    // The filter dies with the thread.
    std::thread([&] {
        filtered = failFsyncOnThisThread(EIO);
        if (filtered)
            for (auto& r : results) r = atomicWrite(file, "new");
    }).join();
    if (!filtered) GTEST_SKIP() << "system call filters are not available here";
    for (const auto& r : results) {
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("flush"), std::string::npos) << r.error;
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(*readFile(file), "keep");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Files, UnusedSiblingNeverNamesAnExistingFile) {
    test::TempDir dir;
    const auto file = dir.path() / "state.json";
    EXPECT_EQ(unusedSibling(file, ".x"), dir.path() / "state.json.x");
    ASSERT_TRUE(atomicWrite(dir.path() / "state.json.x", ""));
    ASSERT_TRUE(atomicWrite(dir.path() / "state.json.x-2", ""));
    EXPECT_EQ(unusedSibling(file, ".x"), dir.path() / "state.json.x-3");
}

TEST(Files, XdgFoldersHonourAbsolutePathsOnly) {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    test::ScopedEnv data("XDG_DATA_HOME", "relative/data");
    test::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(DataFolders::appConfig(), fs::path("/tmp/cfg/app.tevra.desktop"));
    EXPECT_EQ(DataFolders::appData(), fs::path("/home/u/.local/share/app.tevra.desktop"));
}

TEST(Log, SinkReceivesCategoryAndMessageAndOnceMeansOnce) {
    LogCapture log;
    Log::write(LogLevel::Error, "Store", "could not save");
    logOnce("test-once-key", LogLevel::Info, {}, "Tevra: first");
    logOnce("test-once-key", LogLevel::Info, {}, "Tevra: second");
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].category, "Store");
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[1].message, "Tevra: first");
}
