/*
 * Pins down the exact text of the full-screen log and the rules for when and where it is written.
 * The text builders are static and take plain values, so their tests compare strings without
 * touching a file. The file tests share a fixture that supplies a path in a temporary folder, and
 * build each log from an on/off flag, a start time in seconds and that path.
 */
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
    // Times come in as seconds and print as rounded milliseconds, right-aligned to eight
    // characters: 1234.5678 s is 1234567.8 ms, printed as 1234568. Rectangles instead drop their
    // fractions toward zero, so -10.7 gives -10 and 300.99 gives 300. Display sets print in
    // ascending order whatever order they were written in.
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

TEST(FullScreenLog, DecisionLines) {
    ScreenInfo s;
    s.id = 1;
    s.frame = {0, 0, 1920, 1080};
    // An application without a name prints as "?". A missing guess prints as "none", which keeps
    // it distinct from a guess that names displays. The Dock panel is reported as shown only when
    // the overlay is shown and the screen is not full screen, so a hidden overlay also means a
    // hidden Dock panel.
    const std::string rows[][2] = {
        {FullScreenLog::spaceChangedLine("xterm", {2}),
         "Space changed; frontmost xterm, shown full screen [2]"},
        {FullScreenLog::spaceChangedLine(std::nullopt, {}),
         "Space changed; frontmost ?, shown full screen []"},
        {FullScreenLog::activatedLine("xterm", {{0, 0, 1920, 1080}}, {1}, {s}),
         "activated xterm: windows [\"0,0 1920x1080\"], full screen on [1]; "
         "screens [\"1 (0.0, 0.0, 1920.0, 1080.0)\"]"},
        {FullScreenLog::activatedLine(std::nullopt, {}, {}, {}),
         "activated ?: windows [], full screen on []; screens []"},
        {FullScreenLog::trackerLine(true, {1}, {1, 2}, 7),
         "tracker: Dock bar on screen, full screen [1], shaped [1, 2], 7 windows"},
        {FullScreenLog::trackerLine(false, {}, {}, 0),
         "tracker: Dock bar gone, full screen [], shaped [], 0 windows"},
        {FullScreenLog::refreshLine(2, true, false, std::nullopt, {}),
         "screen 2: overlay shown, Dock panel shown (full screen false, guess none, tracker [])"},
        {FullScreenLog::refreshLine(2, true, true, DisplaySet{2}, {}),
         "screen 2: overlay shown, Dock panel hidden (full screen true, guess [2], tracker [])"},
        {FullScreenLog::refreshLine(1, false, false, std::nullopt, {1}),
         "screen 1: overlay hidden, Dock panel hidden "
         "(full screen false, guess none, tracker [1])"},
    };
    for (const auto& r : rows) EXPECT_EQ(r[0], r[1]);
}

TEST(FullScreenLog, ARefreshIsLoggedWhenTheOverlayOrItsDockPanelChanges) {
    // panel visible, shown, full, Dock panel shown now
    EXPECT_FALSE(FullScreenLog::refreshChangesSomething(true, true, false, true));
    // The panel is not visible but should be, which is a change even though the Dock panel already
    // matches.
    EXPECT_TRUE(FullScreenLog::refreshChangesSomething(false, true, false, true));
    EXPECT_TRUE(FullScreenLog::refreshChangesSomething(true, true, true, true));   // Dock hides
    EXPECT_TRUE(FullScreenLog::refreshChangesSomething(true, true, false, false)); // Dock shows
    // A hidden overlay wants no Dock panel, so turning full screen alone changes nothing here.
    EXPECT_FALSE(FullScreenLog::refreshChangesSomething(false, false, true, false));
}

class FullScreenLogFile : public ::testing::Test {
protected:
    test::TempDir dir;
    // Initialised from dir, so it must stay declared after it. This only names the path; no file
    // exists until a log writes one.
    fs::path file = dir.path() / "tevra-fullscreen.log";
};

TEST_F(FullScreenLogFile, AppendsPrivateLinesStampedFromTheStart) {
    // The start time is 100 s, so a write at 100.25 is stamped 250 ms and one at 101 is stamped
    // 1000 ms.
    FullScreenLog log(true, 100, file);
    log.write(100.25, "first");
    log.write(101, "second");
    EXPECT_EQ(readFile(file), "     250 ms  first\n    1000 ms  second\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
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
    // The log's path is now a symbolic link to another file. Following it would append to that
    // file, so its unchanged text proves the write went nowhere.
    FullScreenLog(true, 0, file).write(1, "line");
    EXPECT_EQ(readFile(victim), "keep\n");
    EXPECT_FALSE(appendPrivate(file, "x").ok);
}

TEST(FullScreenLog, LivesInTheRuntimeFolderElseTheDataFolder) {
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(FullScreenLog::defaultFile(), fs::path("/run/user/4242/tevra-fullscreen.log"));
    }
    // The inner block has ended the first override's lifetime before this one takes over the same
    // variable. The fallback path also gains an application folder, which the runtime path does
    // not have.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv data("XDG_DATA_HOME", "/home/u/.local/share");
    EXPECT_EQ(FullScreenLog::defaultFile(),
              fs::path("/home/u/.local/share/app.tevra.desktop/tevra-fullscreen.log"));
}

}  // namespace
