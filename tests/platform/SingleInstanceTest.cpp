#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {
// The fallback folder is shared by every test run of this user: a display of this process's own.
std::string ownDisplay(int n) { return ":" + std::to_string(getpid()) + "x" + std::to_string(n); }
}  // namespace

class SingleInstanceTest : public testing::Test {
protected:
    test::TempDir runtime;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

TEST_F(SingleInstanceTest, OnePerDisplayWhateverItsScreen) {
    SingleInstance first(":7");
    ASSERT_TRUE(first.isFirst());
    EXPECT_EQ(first.lockFile().parent_path(), runtime.path());
    EXPECT_FALSE(SingleInstance(":7").isFirst());
    EXPECT_FALSE(SingleInstance(":7.1").isFirst());  // another screen of the same display
    EXPECT_TRUE(SingleInstance(":8").isFirst());
    EXPECT_TRUE(SingleInstance("otherhost:7").isFirst());
    EXPECT_TRUE(SingleInstance("").isFirst());
}

TEST_F(SingleInstanceTest, TheLockEndsWithItsHolderAndTheFileLeftBehindBlocksNothing) {
    fs::path file;
    {
        SingleInstance first(":7");
        ASSERT_TRUE(first.isFirst());
        file = first.lockFile();
    }
    ASSERT_TRUE(fs::exists(file));  // as a killed process leaves it
    SingleInstance next(":7");
    EXPECT_TRUE(next.isFirst());
    EXPECT_FALSE(SingleInstance(":7").isFirst());
}

// A display name is outside input: it never leads the lock file out of the runtime folder.
TEST_F(SingleInstanceTest, TheDisplayNameStaysInsideTheRuntimeFolder) {
    SingleInstance odd("../../etc/x:0");
    EXPECT_TRUE(odd.isFirst());
    EXPECT_EQ(odd.lockFile().parent_path(), runtime.path());
    EXPECT_EQ(odd.lockFile().filename().string().find('/'), std::string::npos);
}

TEST(SingleInstance, WithoutARuntimeFolderAPrivateOneIsUsed) {
    for (const char* value : {static_cast<const char*>(nullptr), "relative/run", "/nonexistent/run"}) {
        SCOPED_TRACE(value ? value : "unset");
        test::ScopedEnv env("XDG_RUNTIME_DIR", value);
        SingleInstance first(ownDisplay(1));
        ASSERT_TRUE(first.isFirst());
        const fs::path folder = first.lockFile().parent_path();
        EXPECT_EQ(folder, fs::path("/tmp/tevra-" + std::to_string(getuid())));
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(SingleInstance(ownDisplay(1)).isFirst());
    }
}

// Nothing that goes wrong with the lock may keep the program from starting.
TEST(SingleInstance, AnUnusableRuntimeFolderNeverBlocksAStart) {
    test::TempDir dir;
    const fs::path notAFolder = dir.path() / "file";
    ASSERT_TRUE(atomicWrite(notAFolder, ""));
    test::ScopedEnv env("XDG_RUNTIME_DIR", notAFolder.c_str());
    LogCapture log;
    SingleInstance first(ownDisplay(2));
    EXPECT_TRUE(first.isFirst());
    // A lock file that is a folder: no lock, the start goes on, and says so.
    const fs::path blocked = "/tmp/tevra-" + std::to_string(getuid()) + "/tevra-display-_" +
                             std::to_string(getpid()) + "y.lock";
    fs::create_directories(blocked);
    SingleInstance second(":" + std::to_string(getpid()) + "y");
    EXPECT_TRUE(second.isFirst());
    EXPECT_TRUE(log.contains("no lock against a second start"));
    fs::remove(blocked);
}
