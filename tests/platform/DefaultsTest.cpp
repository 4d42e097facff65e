#include <gtest/gtest.h>

#include <fstream>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/BackgroundSaves.h"
#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/AsOrdinaryUser.h"
#include "support/InlineQueues.h"
#include "support/NonBlocking.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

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

// Someone editing settings.json by hand (or jq) writes 1 for 1.0: it is still the number 1.
TEST(JsonFileDefaults, AWholeNumberWrittenByHandReadsAsThatNumber) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    {
        std::ofstream out(file);
        out << R"({"weather.intensity": 1, "weather.wind": -2})";
    }
    JsonFileDefaults d(file);
    EXPECT_EQ(d.doubleValue("weather.intensity"), 1.0);
    EXPECT_EQ(d.doubleValue("weather.wind"), -2.0);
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

// Keys the program does not read, of every kind, survive a rewrite to the letter.
TEST(JsonFileDefaults, KeysItDoesNotReadAreKeptExactlyAcrossAWrite) {
    test::TempDir dir;
    LogCapture log;
    const auto file = dir.path() / "settings.json";
    const std::pair<const char*, const char*> kept[] = {
        {"nothing", "null"},
        {"list", R"([1, "two", {"three": [3.10]}])"},
        {"nested", R"({"a": {"b": null}, "c": 1e2})"},
        {"beyondSigned", "9223372036854775808"},
        {"beyondUnsigned", "100000000000000000000000"},
        {"belowSigned", "-9223372036854775809"},
    };
    std::string text = "{\n  \"flag\": true,\n  \"scale\": 1.25";
    for (const auto& [key, value] : kept) text += ",\n  \"" + std::string(key) + "\": " + value;
    text += "\n}\n";
    ASSERT_TRUE(atomicWrite(file, text));
    {
        JsonFileDefaults d(file);
        for (const auto& [key, value] : kept) EXPECT_FALSE(d.storedValue(key)) << key;
        EXPECT_EQ(d.doubleValue("scale"), 1.25);
        d.setBool("flag", false);
    }
    const std::string written = *readFile(file);
    for (const auto& [key, value] : kept) {
        EXPECT_NE(written.find("\"" + std::string(key) + "\": " + value), std::string::npos) << key << "\n" << written;
        int lines = 0;
        for (const auto& m : log.messages()) lines += m.find("\"" + std::string(key) + "\"") != std::string::npos;
        EXPECT_EQ(lines, 1) << key;
    }
    auto doc = nlohmann::json::parse(written);
    EXPECT_EQ(doc["flag"], false);
    EXPECT_EQ(doc["scale"], 1.25);
    EXPECT_EQ(doc.size(), std::size(kept) + 2);

    // A key the program assigns itself replaces the kept value.
    JsonFileDefaults again(file);
    again.setInt("nothing", 4);
    again.flush();
    EXPECT_EQ(nlohmann::json::parse(*readFile(file))["nothing"], 4);
    EXPECT_NE(readFile(file)->find(R"("list": [1, "two", {"three": [3.10]}])"), std::string::npos);
}

// Removing a key also removes a value kept from the file, whether or not the program assigned the
// key since: otherwise the old value returns at the next write.
TEST(JsonFileDefaults, RemovedKeysStayRemovedEvenWhenTheFileHeldAValueItDoesNotRead) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, R"({"assigned": null, "untouched": [1], "other": [2]})"));
    {
        JsonFileDefaults d(file);
        d.setInt("assigned", 4);
        d.remove("assigned");
        d.remove("untouched");
    }
    const auto doc = nlohmann::json::parse(*readFile(file));
    EXPECT_FALSE(doc.contains("assigned")) << doc.dump();
    EXPECT_FALSE(doc.contains("untouched")) << doc.dump();
    EXPECT_EQ(doc["other"], nlohmann::json::array({2}));
}

// A file it cannot use is logged with its reason. A regular one is moved aside; a FIFO or a device
// is left as it is (and never replaced), and the start never waits on it.
struct UnusableFile {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* reason;
    bool movedAside;
};

class JsonFileDefaultsUnusableFile : public testing::TestWithParam<UnusableFile> {};

TEST_P(JsonFileDefaultsUnusableFile, IsLoggedWithItsReasonAndNeverHangsTheStart) {
    test::TempDir dir;
    LogCapture log;
    const auto file = dir.path() / "settings.json";
    GetParam().make(file);
    const auto typeBefore = fs::symlink_status(file).type();

    auto loaded = test::loadWithoutBlocking(file, [&] { return std::make_shared<JsonFileDefaults>(file); });
    ASSERT_TRUE(loaded) << "loading blocked";
    auto d = *loaded;
    EXPECT_TRUE(d->storedValues().empty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find(GetParam().reason), std::string::npos) << log.messages()[0];

    d->setBool("b", true);
    d->flush();
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) aside += e.path().filename().string().starts_with("settings.json.corrupt-");
    if (GetParam().movedAside) {
        EXPECT_EQ(aside, 1);
        EXPECT_TRUE(JsonFileDefaults(file).boolValue("b"));
    } else {
        EXPECT_EQ(aside, 0);
        EXPECT_EQ(fs::symlink_status(file).type(), typeBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonFileDefaultsUnusableFile,
    testing::Values(
        UnusableFile{"Garbage", [](const fs::path& f) { ASSERT_TRUE(atomicWrite(f, "{not json")); }, "(not valid JSON)", true},
        UnusableFile{"NotAnObject", [](const fs::path& f) { ASSERT_TRUE(atomicWrite(f, "[1]")); }, "(not a JSON object)", true},
        UnusableFile{"Oversized",
                     [](const fs::path& f) { ASSERT_TRUE(atomicWrite(f, "{\"k\": \"" + std::string(5 << 20, 'x') + "\"}")); },
                     "is too large", true},
        UnusableFile{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file", false},
        UnusableFile{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "not a regular file", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonFileDefaults, AFileItMayNotReadIsLoggedAsPermissionDenied) {
    test::TempDir dir;
    LogCapture log;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, R"({"b": true})"));
    ::chmod(file.c_str(), 0);
    ::chmod(dir.path().c_str(), 0777);
    test::AsOrdinaryUser user;
    if (!user.ok()) GTEST_SKIP() << "cannot drop privileges";
    {
        JsonFileDefaults d(file);
        ASSERT_FALSE(log.messages().empty());
        EXPECT_NE(log.messages()[0].find("Permission denied"), std::string::npos) << log.messages()[0];
        EXPECT_NE(log.messages()[0].find("left where it is"), std::string::npos) << log.messages()[0];
        // Nothing is saved this session: the user's file is fine, only not readable by us now.
        d.setBool("b", false);
        d.flush();
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::none);
}

TEST(JsonFileDefaults, LeftoverTemporariesAreRemovedAtLoad) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, R"({"b": true})"));
    const auto leftover = dir.path() / ".settings.json.Ab3dE9";
    ASSERT_TRUE(atomicWrite(leftover, R"({"b": fa)"));
    const timeval old{::time(nullptr) - 3600, 0};
    const timeval times[2] = {old, old};
    ASSERT_EQ(::utimes(leftover.c_str(), times), 0);
    JsonFileDefaults d(file);
    EXPECT_TRUE(d.boolValue("b"));
    EXPECT_FALSE(fs::exists(leftover));
}

namespace {

// Counts the files renamed into place in a folder: one per atomic write.
class RenameCounter {
public:
    explicit RenameCounter(const fs::path& dir) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(m_fd, dir.c_str(), IN_MOVED_TO);
    }
    ~RenameCounter() { ::close(m_fd); }
    int take() {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (ssize_t len; (len = ::read(m_fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + len; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++n;
        return n;
    }

private:
    int m_fd;
};

}  // namespace

// A slider dragged at 60 changes a second must not write 60 flushed files a second.
TEST(JsonFileDefaults, AnyNumberOfAssignmentsInOneTurnMakeOneWrite) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, R"({"kept": [1]})"));
    test::VirtualMainLoop loop;
    test::InlineQueues queues;  // the writer writes on this thread, when handed the save
    RenameCounter renames(dir.path());
    JsonFileDefaults d(file);
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i <= 100; ++i) {
            d.setDouble("intensity", i / 100.0 * round);
            d.setInt("count", i * round);
        }
        EXPECT_EQ(renames.take(), 0) << "written before the turn ended";
        loop.runPending();
        EXPECT_EQ(renames.take(), 1) << "round " << round;
        const auto doc = nlohmann::json::parse(*readFile(file));
        EXPECT_EQ(doc["intensity"], 1.0 * round);
        EXPECT_EQ(doc["count"], 100 * round);
        EXPECT_EQ(doc["kept"], nlohmann::json::array({1}));
    }
    loop.runPending();
    EXPECT_EQ(renames.take(), 0);  // nothing changed, nothing written
}

// The turn's write never comes when the program quits first: the quit writes what is pending.
TEST(JsonFileDefaults, AssignmentsOfTheLastTurnReachTheFileAtQuit) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    test::VirtualMainLoop loop;
    RenameCounter renames(dir.path());
    {
        JsonFileDefaults d(file);
        for (int i = 0; i < 50; ++i) d.setInt("last", i);
        d.flush();  // the program's quit
        EXPECT_EQ(renames.take(), 1);
        d.setString("name", "after the flush");
        // ...and a store dropped with a change still pending writes it as it goes.
    }
    EXPECT_EQ(renames.take(), 1);
    loop.runPending();  // the job posted for the dropped store does nothing
    EXPECT_EQ(renames.take(), 0);
    JsonFileDefaults again(file);
    EXPECT_EQ(again.intValue("last"), 49);
    EXPECT_EQ(again.stringValue("name"), "after the flush");
}

namespace {

// What a typed read of a key makes of the file's value.
struct TypedRead {
    const char* name;
    const char* member;      // the file's member for key "k"
    char kind;               // 'b' bool, 'i' int, 'd' double, 's' string
    double expected;         // the number read (bools as 0/1; strings: 0 when absent)
    const char* logged;      // the log line's fragments after the key, or nullptr: nothing logged
};

double readAs(const Defaults& d, char kind) {
    switch (kind) {
    case 'b': return d.boolValue("k");
    case 'i': return double(d.intValue("k"));
    case 'd': return d.doubleValue("k");
    default: return d.stringValue("k") ? 1 : 0;
    }
}

class WrongTypedSetting : public testing::TestWithParam<TypedRead> {};

}  // namespace

// "weather.enabled": "yes" turning the weather off is the reading kept; the user is told why, once,
// and the file keeps "yes" until the setting is changed.
TEST_P(WrongTypedSetting, ReadsAsZeroLogsOnceAndStaysInTheFile) {
    const auto& c = GetParam();
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, std::string("{\"k\": ") + c.member + ", \"other\": 1}"));
    LogCapture log;
    JsonFileDefaults d(file);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readAs(d, c.kind), c.expected);
    std::vector<std::string> lines;
    for (const auto& m : log.messages())
        if (m.find("\"k\"") != std::string::npos) lines.push_back(m);
    if (!c.logged) {
        EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.member), std::string::npos) << lines[0];
    }
    d.setInt("other", 2);
    d.flush();
    EXPECT_EQ(nlohmann::json::parse(*readFile(file))["k"], nlohmann::json::parse(c.member));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrongTypedSetting,
    testing::Values(TypedRead{"TextForABool", R"("yes")", 'b', 0, "should be true or false but holds \"yes\"; using false"},
                    TypedRead{"NumberForABool", "1", 'b', 0, "should be true or false but holds 1; using false"},
                    TypedRead{"TextForANumber", R"("lots")", 'd', 0, "should be a number but holds \"lots\"; using 0"},
                    TypedRead{"FractionForAWholeNumber", "2.5", 'i', 0, "should be a whole number but holds 2.5; using 0"},
                    TypedRead{"BoolForAString", "true", 's', 0, "should be a string but holds true; using nothing"},
                    TypedRead{"WholeNumberForANumber", "1", 'd', 1, nullptr},
                    TypedRead{"RightType", "true", 'b', 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Two stores on one file, as two instances of the program on two displays sharing one home.
struct TwoInstances {
    struct ProgramMode {  // as the program runs: the files are watched
        ProgramMode() { setSavesInBackground(true); }
        ~ProgramMode() { setSavesInBackground(false); }
    } mode;
    test::VirtualMainLoop loop;
    test::InlineQueues queues;
    test::TempDir dir;
    fs::path file = dir.path() / "settings.json";
    int changedElsewhere = 0;
    std::unique_ptr<JsonFileDefaults> a = std::make_unique<JsonFileDefaults>(file);
    std::unique_ptr<JsonFileDefaults> b = make(file);

    std::unique_ptr<JsonFileDefaults> make(const fs::path& f) {
        auto d = std::make_unique<JsonFileDefaults>(f);
        d->setChangedElsewhere([this] { ++changedElsewhere; });
        return d;
    }
    nlohmann::json onDisk() const { return nlohmann::json::parse(*readFile(file)); }
};

}  // namespace

// Each instance rewrites the whole file from memory: without a merge the later one drops the
// other's changes.
TEST(JsonFileDefaults, TwoInstancesOnOneFileKeepEachOthersChangesAndTheNewerWins) {
    TwoInstances t;
    t.a->setBool("only.a", true);
    t.a->setInt("both", 1);
    t.loop.runPending();
    t.b->setDouble("only.b", 0.5);
    t.b->setInt("both", 2);  // the newer change of the same key
    t.loop.runPending();
    EXPECT_EQ(t.onDisk(), nlohmann::json::parse(R"({"only.a": true, "only.b": 0.5, "both": 2})"));
    // b took in a's change when it saved; a takes in b's at its next look at the file.
    EXPECT_TRUE(t.b->boolValue("only.a"));
    t.loop.advance(2.1);
    EXPECT_EQ(t.a->doubleValue("only.b"), 0.5);
    EXPECT_EQ(t.a->intValue("both"), 2);
    // A removal is a change too.
    t.a->remove("only.a");
    t.loop.runPending();
    t.b->setBool("later", true);
    t.loop.runPending();
    EXPECT_FALSE(t.onDisk().contains("only.a"));
}

// A setting edited by hand while the program runs is read, applied and never written over.
TEST(JsonFileDefaults, AHandEditWhileRunningIsTakenInAndKept) {
    TwoInstances t;
    t.b->setDouble("weather.wind", 0.1);
    t.b->setBool("mine", true);
    t.loop.runPending();
    ASSERT_TRUE(atomicWrite(t.file, R"({"weather.wind": 0.75, "mine": true, "added": [1, 2]})"));
    t.loop.advance(2.1);
    EXPECT_EQ(t.b->doubleValue("weather.wind"), 0.75);
    EXPECT_GE(t.changedElsewhere, 1);
    t.b->setInt("next", 3);
    t.loop.runPending();
    EXPECT_EQ(t.onDisk(), nlohmann::json::parse(R"({"weather.wind": 0.75, "mine": true, "added": [1, 2], "next": 3})"));
    // A half-typed edit is not taken in, and does not lose what the program holds.
    const int seen = t.changedElsewhere;
    ASSERT_TRUE(atomicWrite(t.file, R"({"weather.wind": 0.)"));
    t.loop.advance(2.1);
    EXPECT_EQ(t.changedElsewhere, seen);
    EXPECT_EQ(t.b->doubleValue("weather.wind"), 0.75);
}
