/*
 * Starts programs as child processes and, on top of that, a private Xvfb whose display number
 * comes back through a pipe. XvfbServer::start checks PATH, gives the pipe's write end to the
 * child as fd 3 and polls the read end until a whole line has arrived. The number becomes ":N",
 * which run() passes as DISPLAY to each helper it starts. ChildProcess keeps the pid until wait()
 * has reaped the child, so its destructor can tell whether there is still something to stop.
 */
#include "support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace tevra::test {

namespace {

// Returns -1 when nothing could be started. args and envp hold only pointers, so argv and env must
// stay alive and unchanged until posix_spawnp returns.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // Taken only once env is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display, int fd3)
    : m_pid(spawn(argv, display, fd3)) {}

ChildProcess::~ChildProcess() {
    // After a failed start or a finished wait() the pid is -1, and kill with -1 would signal every
    // process the user may signal.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // Here -1 can only mean that 3 s passed, so the child is killed and reaped, leaving no zombie.
    if (wait(3) == -1) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int ChildProcess::wait(double seconds) {
    if (m_pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // The system may reuse a reaped pid, so it is forgotten at once.
            m_pid = -1;
            // Death by a signal is reported as shells do: SIGKILL, 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Checked after waitpid, so even a wait of 0 seconds looks once.
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool XvfbServer::has(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty PATH entries, which a shell takes as the current directory, are skipped.
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::unique_ptr<XvfbServer> XvfbServer::start(const std::string& screen, std::string* whyNot, double timeLimit,
                                              const std::vector<std::string>& extraArgs) {
    if (!has("Xvfb") || !has("timeout")) {
        if (whyNot) *whyNot = "Xvfb is not installed";
        return nullptr;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        if (whyNot) *whyNot = "no pipe";
        return nullptr;
    }
    // Xvfb picks a free display and writes its number to fd 3; -noreset keeps RandR monitors
    // when the last client leaves.
    std::vector<std::string> argv = {"timeout", "-k", "2", std::to_string(int(timeLimit)), "Xvfb", "-displayfd", "3",
                                     "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    server->m_server = std::make_unique<ChildProcess>(argv, "", fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        // Short waits of 100 ms let the loop look at its 10 s deadline again.
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End of file: no write end is open any more, so no number can follow. It can only be seen
        // because this process closed its own copy.
        if (n <= 0) break;
        number.append(buf, size_t(n));
        // A read may bring part of the number; only the newline shows that "12" was not cut to
        // "1".
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        if (whyNot) *whyNot = "Xvfb did not start within 10 s";
        return nullptr;
    }
    server->m_display = ":" + number;
    return server;
}

XvfbServer::~XvfbServer() = default;

// A failed start and a timeout both make wait() return -1 and so give false; after a timeout the
// child's destructor stops the program.
bool XvfbServer::run(const std::vector<std::string>& argv, double seconds) const {
    ChildProcess child(argv, m_display);
    return child.wait(seconds) == 0;
}

}  // namespace tevra::test
