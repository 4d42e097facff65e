#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TempDir.h"

using namespace tevra;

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
