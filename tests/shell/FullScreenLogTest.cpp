#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/Files.h"
#include "shell/FullScreenLog.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

TEST(FullScreenLog, TextForms) {
    struct Row {
        std::string got, want;
    };
    ScreenInfo s;
    s.id = 7;
    s.frame = {-1280, 0.5, 1280, 1024};
    const Row rows[] = {
        {FullScreenLog::line(0.0123, "x"), "      12 ms  x\n"},
        {FullScreenLog::line(1234.5678, "tracker"), " 1234568 ms  tracker\n"},
        {FullScreenLog::setText({}), "[]"},
        {FullScreenLog::setText({3, 1}), "[1, 3]"},
        {FullScreenLog::rectText({-10.7, 20.9, 300.99, 40.01}), "-10,20 300x40"},
        {FullScreenLog::screenText(s), "7 (-1280.0, 0.5, 1280.0, 1024.0)"},
        {FullScreenLog::quotedList({}), "[]"},
        {FullScreenLog::quotedList({"0,0 10x10", "a"}), "[\"0,0 10x10\", \"a\"]"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

class FullScreenLogFile : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path file = dir.path() / "tevra-fullscreen.log";
};

TEST_F(FullScreenLogFile, AppendsPrivateLinesStampedFromTheStart) {
    FullScreenLog log(true, 100, file);
    log.write(100.25, "first");
    log.write(101, "second");
    EXPECT_EQ(readFile(file), "     250 ms  first\n    1000 ms  second\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FullScreenLogFile, WritesNothingWhileOff) {
    FullScreenLog(false, 0, file).write(1, "line");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FullScreenLogFile, NeverWritesThroughAPlantedLink) {
    const fs::path victim = dir.path() / "precious";
    ASSERT_TRUE(atomicWrite(victim, "keep\n"));
    fs::create_symlink(victim, file);
    FullScreenLog(true, 0, file).write(1, "line");
    EXPECT_EQ(readFile(victim), "keep\n");
    EXPECT_FALSE(appendPrivate(file, "x").ok);
}

TEST(FullScreenLog, LivesInTheRuntimeFolderElseTheDataFolder) {
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(FullScreenLog::defaultFile(), fs::path("/run/user/4242/tevra-fullscreen.log"));
    }
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv data("XDG_DATA_HOME", "/home/u/.local/share");
    EXPECT_EQ(FullScreenLog::defaultFile(),
              fs::path("/home/u/.local/share/app.tevra.desktop/tevra-fullscreen.log"));
}

}  // namespace
