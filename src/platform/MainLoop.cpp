/*
 * Holds the process-wide pointer to the main loop and the checks built on it. The loop is not
 * owned here: setMain() installs or clears it, and reads are atomic.
 */
#include "platform/MainLoop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/Log.h"

namespace tevra {

namespace {
std::atomic<MainLoop*> g_main{nullptr};
std::mutex g_mainChange;  // held while a loop is swapped or posted to by postToMain
}  // namespace

MainLoop& MainLoop::main() {
    MainLoop* loop = g_main.load();
    if (!loop) {
        std::fputs("tevra: MainLoop::main() used before a loop was installed\n", stderr);
        std::abort();
    }
    return *loop;
}

bool MainLoop::hasMain() { return g_main.load() != nullptr; }
void MainLoop::setMain(MainLoop* loop) {
    std::lock_guard lock(g_mainChange);
    g_main.store(loop);
}

bool MainLoop::postToMain(Job job) {
    // The lock is held across post(), so setMain() cannot return while a job is still being handed
    // to the old loop.
    std::lock_guard lock(g_mainChange);
    MainLoop* loop = g_main.load();
    if (!loop) return false;
    loop->post(std::move(job));
    return true;
}

bool MainLoop::acceptsDelay(double seconds, const char* what) {
    if (seconds >= 0) return true;  // also false for NaN
    Log::error(std::string("Tevra: main loop refused ") + what + " of " + std::to_string(seconds) + " s");
    return false;
}

void requireMainThread(const char* what) {
    // With no loop installed there is no main thread to compare with, so the check passes.
    MainLoop* loop = g_main.load();
    if (loop && !loop->isMainThread()) {
        std::fprintf(stderr, "tevra: %s used off the main thread\n", what);
        std::abort();
    }
}

}  // namespace tevra
