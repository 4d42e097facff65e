#include "platform/MainLoop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tevra {

namespace {
std::atomic<MainLoop*> g_main{nullptr};
}

MainLoop& MainLoop::main() {
    MainLoop* loop = g_main.load();
    if (!loop) {
        std::fputs("tevra: MainLoop::main() used before a loop was installed\n", stderr);
        std::abort();
    }
    return *loop;
}

bool MainLoop::hasMain() { return g_main.load() != nullptr; }
void MainLoop::setMain(MainLoop* loop) { g_main.store(loop); }

void requireMainThread(const char* what) {
    MainLoop* loop = g_main.load();
    if (loop && !loop->isMainThread()) {
        std::fprintf(stderr, "tevra: %s used off the main thread\n", what);
        std::abort();
    }
}

}  // namespace tevra
