/*
 * Exercises the open-at-login switch against a real temporary folder. Switching on writes a
 * desktop entry, switching off deletes it, and the status is read back from what is on disk. The
 * entry's text can also be built on its own, which lets the path quoting be tested without files.
 * Log messages are captured so that a failed write can be told from a silent one.
 */
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "shell/LaunchAtLoginToggle.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

class AutostartFixture : public testing::Test {
protected:
    AutostartFixture() {
        // The sink captures this fixture, so the destructor must remove it before the message list
        // is gone.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r.message); });
    }
    ~AutostartFixture() override { Log::setSink(nullptr); }

    test::TempDir dir;
    // Only a path: each test decides whether a folder, a file or nothing stands there.
    fs::path folder = dir.path() / "autostart";
    std::vector<std::string> logged;
};

}  // namespace

TEST_F(AutostartFixture, OnWritesTheEntryAndOffRemovesIt) {
    LaunchAtLoginToggle toggle(folder, "/opt/tevra/bin/tevra");
    EXPECT_EQ(toggle.status(), LoginItemStatus::NotRegistered);
    EXPECT_FALSE(toggle.isOn());

    toggle.setEnabled(true);  // the folder is made when missing
    EXPECT_EQ(toggle.status(), LoginItemStatus::Enabled);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_FALSE(toggle.help());
    const auto text = readFile(folder / "app.tevra.desktop.desktop");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text->find("\nExec=\"/opt/tevra/bin/tevra\"\n"), std::string::npos);
    // A new toggle (the menu reopened) reads the same status.
    EXPECT_TRUE(LaunchAtLoginToggle(folder, "/x").isOn());

    // Switching off removes the entry file itself instead of marking it disabled.
    toggle.setEnabled(false);
    EXPECT_FALSE(fs::exists(folder / "app.tevra.desktop.desktop"));
    EXPECT_EQ(toggle.status(), LoginItemStatus::NotRegistered);
    toggle.setEnabled(false);  // already off: nothing to log
    EXPECT_TRUE(logged.empty());
}

TEST(AutostartEntry, ExecQuotesThePathAsDesktopEntriesAsk) {
    // Quoting is applied in two layers: a dollar sign, quote or backtick gets a backslash for the
    // quoted argument, and that backslash is doubled for the entry's string value. A backslash in
    // the path therefore becomes four. A percent sign is doubled because a single one starts a
    // field code. Relative paths, line breaks and the other control characters shown are refused.
    const struct {
        const char* path;
        const char* exec;  // nullptr: refused
    } cases[] = {
        {"/usr/bin/tevra", R"("/usr/bin/tevra")"},
        {"/home/a b/tevra", R"("/home/a b/tevra")"},
        {"/opt/$x/\"q\"/`c`/tevra", R"("/opt/\\$x/\\"q\\"/\\`c\\`/tevra")"},
        {"/opt/back\\slash/tevra", R"("/opt/back\\\\slash/tevra")"},
        {"/opt/100%/tevra", R"("/opt/100%%/tevra")"},
        {"relative/tevra", nullptr},
        {"/opt/line\nbreak", nullptr},
        {"/opt/a\tb/tevra", R"("/opt/a\tb/tevra")"},  // a raw tab would make the entry invalid
        {"/opt/bell\a/tevra", nullptr},
        {"/opt/del\x7f/tevra", nullptr},
    };
    for (const auto& c : cases) {
        const auto entry = LaunchAtLoginToggle::desktopEntry(c.path);
        if (!c.exec) {
            EXPECT_FALSE(entry) << c.path;
            continue;
        }
        ASSERT_TRUE(entry) << c.path;
        // The line breaks on both sides make this match the whole Exec line, not just part of it.
        EXPECT_NE(entry->find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos) << *entry;
    }
}

TEST_F(AutostartFixture, AnUnwritableFolderIsLoggedAndTheSwitchStaysOff) {
    // A file where the folder should be: no one, root included, can write into it.
    ASSERT_TRUE(atomicWrite(folder, "not a folder"));
    LaunchAtLoginToggle toggle(folder, "/usr/bin/tevra");
    toggle.setEnabled(true);
    EXPECT_EQ(toggle.status(), LoginItemStatus::NotRegistered);
    ASSERT_EQ(logged.size(), 1u);
    // A result of 0 from rfind with start 0 means the message begins with this prefix; the rest
    // may vary with the system's error.
    EXPECT_EQ(logged[0].rfind("Tevra: open at login: ", 0), 0u) << logged[0];
}
