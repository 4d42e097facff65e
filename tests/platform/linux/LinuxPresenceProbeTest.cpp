/*
 * Checks how LinuxPresenceProbe derives running process names, camera use and microphone use from
 * the /proc and /dev trees. Most tests build a small imitation of both in a temporary folder with
 * ProcTree, then point a probe at it. Camera use rests on the links in a process's fd folder,
 * microphone use on the ALSA status files below proc/asound. The last test reads the machine's
 * real folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/LinuxPresenceProbe.h"
#include "support/TempDir.h"

using namespace tevra;
namespace fs = std::filesystem;

namespace {

// A scripted /proc and /dev in a temporary folder.
class ProcTree {
public:
    // Both roots exist from the start, so a tree without processes or devices is empty rather than
    // unreadable.
    ProcTree() {
        fs::create_directories(proc());
        fs::create_directories(dev());
    }
    fs::path proc() const { return m_dir.path() / "proc"; }
    fs::path dev() const { return m_dir.path() / "dev"; }
    LinuxPresenceProbe probe() const { return LinuxPresenceProbe({proc().string(), dev().string()}); }

    // A file stream doesn't create folders, so the parents come first. The temporary stream closes
    // at the end of its statement, so the text is written before a probe reads it.
    void write(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void process(const std::string& pid, const std::string& comm) const { write(proc() / pid / "comm", comm); }
    void device(const std::string& name) const { write(dev() / name, ""); }
    // Entries in a real fd folder are links to the opened file, named by descriptor number. A link
    // may point at a missing target, which the "no device" case relies on.
    void holds(const std::string& pid, const std::string& fd, const fs::path& target) const {
        fs::create_directories(proc() / pid / "fd");
        fs::create_symlink(target, proc() / pid / "fd" / fd);
    }
    void capture(const std::string& pcm, const std::string& status) const {
        write(proc() / "asound" / "card0" / pcm / "sub0" / "status", status);
    }

private:
    test::TempDir m_dir;
};

TEST(LinuxPresenceProbe, ProcessNamesComeFromNumberedFoldersOnly) {
    ProcTree t;
    t.process("1", "systemd\n");
    t.process("4711", "x11vnc\n");
    t.process("4712", "with space\n");
    // This folder has a readable comm file too, so only its name, which is not a number, keeps it
    // out of the result.
    t.process("self", "notaprocess\n");
    fs::create_directories(t.proc() / "4713");  // ended while we read: no comm
    auto names = t.probe().processNames();
    ASSERT_TRUE(names);
    // The line break at the end of comm is dropped but inner spaces stay, and the ended process
    // adds no empty name.
    EXPECT_EQ(*names, (std::set<std::string>{"systemd", "x11vnc", "with space"}));
}

TEST(LinuxPresenceProbe, AnUnreadableProcessTableIsAFailureNotAnEmptyTable) {
    LinuxPresenceProbe probe({"/nonexistent/tevra-proc", "/nonexistent/tevra-dev"});
    EXPECT_FALSE(probe.processNames());
    EXPECT_FALSE(probe.cameraInUse());
    EXPECT_FALSE(probe.microphoneInUse());
}

TEST(LinuxPresenceProbe, CameraInUseWhenSomeProcessHoldsAVideoDevice) {
    struct Case {
        const char* name;
        bool device;
        const char* target;  // under dev/, or an absolute path when it starts with '/'
        bool inUse;
    };
    // Both conditions must hold: the device exists under dev/ and a link points to exactly that
    // path. "/tmp/video0" has the right file name but the wrong folder, so it doesn't count.
    const Case cases[] = {
        {"held", true, "video0", true},
        {"other file held", true, "snd-pcm", false},
        {"no device", false, "video0", false},
        {"held elsewhere", true, "/tmp/video0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcTree t;
        t.process("10", "bash\n");
        // The first process holds something harmless, so the search has to go on to process 11.
        t.holds("10", "0", "/dev/null");
        if (c.device) t.device("video0");
        t.process("11", "cheese\n");
        t.holds("11", "7", c.target[0] == '/' ? fs::path(c.target) : t.dev() / c.target);
        EXPECT_EQ(t.probe().cameraInUse(), c.inUse);
    }
}

TEST(LinuxPresenceProbe, UnreadableFdFoldersAreSkipped) {
    // Permission bits don't stop root, so the folders closed below would still be readable.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ProcTree t;
    t.device("video0");
    t.holds("20", "3", t.dev() / "video0");
    t.holds("21", "4", t.dev() / "video0");
    fs::permissions(t.proc() / "20" / "fd", fs::perms::none);
    EXPECT_TRUE(t.probe().cameraInUse()) << "the readable holder still counts";
    fs::permissions(t.proc() / "21" / "fd", fs::perms::none);
    // With both holders hidden, the answer is a plain no, although the device exists.
    EXPECT_FALSE(t.probe().cameraInUse());
    // Access is restored so that the temporary folder can be emptied and removed.
    fs::permissions(t.proc() / "20" / "fd", fs::perms::owner_all);
    fs::permissions(t.proc() / "21" / "fd", fs::perms::owner_all);
}

TEST(LinuxPresenceProbe, MicrophoneInUseWhenACaptureStreamRuns) {
    struct Case {
        const char* pcm;
        const char* status;
        bool inUse;
    };
    // The last letter of the folder name gives the direction, c for capture and p for playback.
    // Only a capture stream in state RUNNING counts; one that is merely prepared or closed does
    // not.
    const Case cases[] = {
        {"pcm0c", "state: RUNNING\nowner_pid   : 900\n", true},
        {"pcm0c", "state: PREPARED\n", false},
        {"pcm0c", "closed\n", false},
        {"pcm0p", "state: RUNNING\n", false},  // playback is no microphone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pcm) + " " + c.status);
        ProcTree t;
        t.capture(c.pcm, c.status);
        EXPECT_EQ(t.probe().microphoneInUse(), c.inUse);
    }
}

TEST(LinuxPresenceProbe, ReadsTheRealProcessTable) {
    // The test's own process is certain to be running, so its name must appear in the table.
    // getline drops the line break, which makes it comparable with the probe's names.
    std::ifstream self("/proc/self/comm");
    std::string own;
    std::getline(self, own);
    ASSERT_FALSE(own.empty()) << "no /proc on this machine";
    LinuxPresenceProbe probe;
    auto names = probe.processNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->count(own)) << own;
    // Whatever the machine's devices, the device reads answer without failing.
    (void)probe.cameraInUse();
    (void)probe.microphoneInUse();
}

}  // namespace
