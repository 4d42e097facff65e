#pragma once
// A private X server for tests of the real desktop backend: Xvfb on a display number it picks
// itself, under `timeout` so that it dies even when the test process crashes. Helper programs
// (a window manager, a dock) are started on it as child processes and stopped by their pid.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace tevra::test {

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with DISPLAY set (unset when empty); output goes to
    // /dev/null. `fd3`: a descriptor the child gets as its fd 3.
    ChildProcess(const std::vector<std::string>& argv, const std::string& display, int fd3 = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Waits for it to end by itself; its exit status, or -1 after `seconds`.
    int wait(double seconds);

private:
    pid_t m_pid = -1;
};

class XvfbServer {
public:
    // nullptr (with the reason in `whyNot`) when Xvfb is not installed or does not start in time.
    // The server lives at most `timeLimit` seconds.
    // `extraArgs` go to Xvfb as they stand ("-extension", "RANDR" turns RandR off, say).
    static std::unique_ptr<XvfbServer> start(const std::string& screen, std::string* whyNot,
                                             double timeLimit = 120,
                                             const std::vector<std::string>& extraArgs = {});
    ~XvfbServer();
    const std::string& display() const { return m_display; }  // ":N"

    // Whether a program is on PATH.
    static bool has(const std::string& program);
    // Runs a program on this display to its end (at most `seconds`); true on exit status 0.
    bool run(const std::vector<std::string>& argv, double seconds = 10) const;

private:
    XvfbServer() = default;
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
};

}  // namespace tevra::test
