/*
 * Tests the file helpers against a real temporary folder: atomic writes, bounded reads of regular
 * files, and the removal of temporaries that an interrupted write left behind. Links, FIFOs,
 * devices and folders are set up with system calls, and the results are checked through file
 * modes, link targets and entry counts as well as contents. Two parameterised suites run one test
 * body over a table of link shapes and one of readable and unreadable paths. Several tests count
 * the entries of a folder, because a forgotten temporary would show up there and nowhere else.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/Files.h"
#include "support/AsOrdinaryUser.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// Follows links, so for a link this is the target's mode. The mask drops the file type and keeps
// the permission, set-id and sticky bits. A failed stat gives 0, which looks the same as a file
// with no permissions.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets a file's modification time `seconds` into the past.
void age(const fs::path& path, int seconds) {
    const timeval then{::time(nullptr) - seconds, 0};
    // The pair is access time, then modification time. lutimes changes a link itself rather than
    // its target, so ageing a planted link leaves the real file's time alone.
    const timeval times[2] = {then, then};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

// Counts direct children only, hidden ones included, so a leftover temporary whose name starts
// with a dot is seen.
int entriesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

// A settings file kept in a dotfiles folder and linked into place: the write lands in the real
// file, the link stays a link, and the file keeps its permission bits.
struct LinkCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    std::function<void(const fs::path& link, const fs::path& target)> makeLink;
};

class AtomicWriteThroughLink : public testing::TestWithParam<LinkCase> {};

TEST_P(AtomicWriteThroughLink, ReplacesTheTargetAndKeepsTheLinkAndMode) {
    test::TempDir dir;
    const fs::path target = dir.path() / "dotfiles" / "settings.json";
    const fs::path link = dir.path() / "config" / "settings.json";
    fs::create_directories(target.parent_path());
    fs::create_directories(link.parent_path());
    ASSERT_TRUE(atomicWrite(target, "old"));
    // A new file under the common umask 022 would get 0644, so finding 0600 afterwards shows that
    // the old bits were carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    GetParam().makeLink(link, target);

    ASSERT_TRUE(atomicWrite(link, "new"));
    // Renaming a temporary onto the link's own path would turn the link into a plain file and
    // leave the target at "old"; this check and the two reads below catch that.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(link), "new");
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entriesIn(target.parent_path()), 1);  // no temporary left beside the target
}

// The relative link resolves against its own folder, config, and not the working directory:
// config/../dotfiles/settings.json. The test body makes both folders before it calls makeLink, so
// the links have somewhere to go.
INSTANTIATE_TEST_SUITE_P(
    Links, AtomicWriteThroughLink,
    testing::Values(
        LinkCase{"Absolute", [](const fs::path& l, const fs::path& t) { fs::create_symlink(t, l); }},
        LinkCase{"Relative", [](const fs::path& l, const fs::path&) { fs::create_symlink("../dotfiles/settings.json", l); }},
        LinkCase{"Chain",
                 [](const fs::path& l, const fs::path& t) {
                     // Two hops: settings.json leads to middle.json, which leads to the target.
                     // Following just one hop would replace middle.json and leave the target old.
                     fs::create_symlink(t, l.parent_path() / "middle.json");
                     fs::create_symlink("middle.json", l);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A new file gets what any program's would under the user's umask (077 keeps it private); an
// existing one keeps its own bits whatever the umask.
TEST(Files, AtomicWriteKeepsThePermissionBitsOfAPlainFileAndGivesANewOneTheUmasksMode) {
    struct Case {
        mode_t umask;
        // The usual creation mode 0666 with the umask's bits cleared: 022 gives 0644, 077 gives
        // 0600 and 002 gives 0664.
        mode_t fresh;
    };
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        SCOPED_TRACE(c.umask);
        test::TempDir dir;
        const fs::path file = dir.path() / "settings.json";
        // The umask belongs to the whole process. Results are only collected until it is restored,
        // and the assertions come after that, since a failed ASSERT returns at once and would
        // leave the changed umask to later tests.
        const mode_t before = ::umask(c.umask);
        const bool fresh = bool(atomicWrite(file, "first"));
        const mode_t freshMode = modeOf(file);
        std::vector<mode_t> kept;
        // 0666 holds bits that each of the three umasks clears, so a file created afresh could not
        // end up with it by its creation mode alone.
        for (mode_t mode : {0600, 0640, 0444, 0666}) {
            ::chmod(file.c_str(), mode);
            atomicWrite(file, "again");
            kept.push_back(modeOf(file));
        }
        ::umask(before);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(freshMode, c.fresh);
        EXPECT_EQ(kept, (std::vector<mode_t>{0600, 0640, 0444, 0666}));
    }
}

TEST(Files, AtomicWriteNeverReplacesWhatIsNotARegularFile) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir.path() / "state.json";
    // Following this link leads to a device, so the type check has to look at where the link ends,
    // not just at the path given.
    fs::create_symlink("/dev/null", link);
    for (const auto& path : {fifo, link}) {
        const auto r = atomicWrite(path, "x");
        EXPECT_FALSE(r.ok) << path;
        EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;
    }
    // Reading the status does not open the FIFO, so this check cannot block.
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");
    // Just the FIFO and the link: a refused write leaves no temporary behind.
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(Files, AtomicWriteRefusesALinkLoop) {
    test::TempDir dir;
    // a points to b and b back to a, so following them never reaches a file. The write has to
    // fail, and the link must still be there afterwards.
    fs::create_symlink("b", dir.path() / "a");
    fs::create_symlink("a", dir.path() / "b");
    EXPECT_FALSE(atomicWrite(dir.path() / "a", "x").ok);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "a"));
}

struct ReadCase {
    const char* name;
    std::function<void(const fs::path& file)> make;
    ReadFailure failure;
    // The null pointer also selects which branch of the test runs; otherwise the text need only
    // occur somewhere in the error.
    const char* errorPart;  // nullptr: read
};

class ReadRegularFile : public testing::TestWithParam<ReadCase> {};

// Nothing here may block: a FIFO without a writer would hang a blocking open forever.
TEST_P(ReadRegularFile, ReadsSmallRegularFilesOnlyAndSaysWhy) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    GetParam().make(file);
    const auto start = std::chrono::steady_clock::now();
    const auto contents = readRegularFile(file, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(contents.failure, GetParam().failure) << contents.error;
    if (!GetParam().errorPart) {
        ASSERT_TRUE(contents.bytes);
        // The one case that succeeds holds exactly as many bytes as the limit passed above, so the
        // size can be fixed here.
        EXPECT_EQ(contents.bytes->size(), 1000u);
        EXPECT_TRUE(contents.error.empty());
    } else {
        EXPECT_FALSE(contents.bytes);
        EXPECT_NE(contents.error.find(GetParam().errorPart), std::string::npos) << contents.error;
    }
}

// The limit is inclusive: 1000 bytes are read and 1001 are refused. /dev/zero never reaches an
// end, so it has to be turned away by its type before any reading. The link to it also shows that
// the type is judged after following links.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadRegularFile,
    testing::Values(
        ReadCase{"AtTheLimit", [](const fs::path& f) { ASSERT_TRUE(atomicWrite(f, std::string(1000, 'x'))); },
                 ReadFailure::None, nullptr},
        ReadCase{"OverTheLimit", [](const fs::path& f) { ASSERT_TRUE(atomicWrite(f, std::string(1001, 'x'))); },
                 ReadFailure::TooLarge, "too large (1001 bytes; at most 1000)"},
        ReadCase{"Missing", [](const fs::path&) {}, ReadFailure::NotFound, "No such file or directory"},
        ReadCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, ReadFailure::NotRegular,
                 "not a regular file"},
        ReadCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                 ReadFailure::NotRegular, "not a regular file"},
        ReadCase{"Folder", [](const fs::path& f) { fs::create_directory(f); }, ReadFailure::NotRegular,
                 "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Files, AnUnreadableFileSaysPermissionDenied) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    ASSERT_TRUE(atomicWrite(file, "{}"));
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Root passes permission checks whatever the mode, so the read has to run as an ordinary user.
    // The file is made and locked first, while the test still has its full rights. Declared after
    // dir, this object is also destroyed before it.
    test::AsOrdinaryUser user;
    if (!user.ok()) GTEST_SKIP() << "cannot drop privileges";
    const auto contents = readRegularFile(file, 1000);
    EXPECT_EQ(contents.failure, ReadFailure::Denied);
    EXPECT_NE(contents.error.find("Permission denied"), std::string::npos) << contents.error;
}

// What a write killed between its flush and its rename leaves behind, planted by hand.
TEST(Files, StaleTemporariesOfTheFileAreRemovedAndNothingElse) {
    test::TempDir dir;
    const fs::path config = dir.path() / "config";
    const fs::path dotfiles = dir.path() / "dotfiles";
    fs::create_directories(config);
    fs::create_directories(dotfiles);
    ASSERT_TRUE(atomicWrite(dotfiles / "real.json", "{}"));
    fs::create_symlink(dotfiles / "real.json", config / "settings.json");
    // Writing sets a fresh modification time, so the ageing has to come second.
    auto plant = [](const fs::path& path, int secondsAgo) {
        ASSERT_TRUE(atomicWrite(path, "partial"));
        age(path, secondsAgo);
    };
    plant(config / ".settings.json.a1B2c3", 120);  // removed
    plant(dotfiles / ".real.json.Zz09Qq", 61);     // beside the link's target: removed
    plant(config / ".settings.json.x9Y8z7", 10);   // may be a write in progress: kept
    // The accepted suffix is six letters or digits. This one has five, the next has seven and the
    // third has a hyphen; all are old enough, so only their names protect them.
    plant(config / ".settings.json.a1B2c", 120);   // not the pattern
    plant(config / ".settings.json.a1B2c3d", 120);
    plant(config / ".settings.json.a1-2c3", 120);
    plant(config / ".state.json.a1B2c3", 120);     // another file's
    // The suffix fits, but the leading dot is missing.
    plant(config / "settings.json.a1B2c3", 120);
    fs::create_directory(config / ".settings.json.D1r2c3");  // a folder, not ours
    age(config / ".settings.json.D1r2c3", 120);
    // The name fits and the link itself is aged, so it is kept for being a link rather than for
    // being recent.
    fs::create_symlink(dotfiles / "real.json", config / ".settings.json.L1nk00");
    age(config / ".settings.json.L1nk00", 120);

    EXPECT_EQ(removeStaleTemporaries(config / "settings.json"), 2);
    EXPECT_FALSE(fs::exists(config / ".settings.json.a1B2c3"));
    EXPECT_FALSE(fs::exists(dotfiles / ".real.json.Zz09Qq"));
    // The settings link, the recent temporary, three wrong suffixes, the other file's temporary,
    // the one without a dot, the folder and the planted link make nine.
    EXPECT_EQ(entriesIn(config), 9);
    EXPECT_EQ(entriesIn(dotfiles), 1);
    EXPECT_EQ(readFile(dotfiles / "real.json"), "{}");
}
