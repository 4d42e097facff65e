// Cost of one read of the real window list (the tracker reads it up to 30 times a second) on a
// private Xvfb with N windows, without and with a window manager, and, without one, when every
// window moved since the last read (the worst tick). Skipped without Xvfb.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/X11WindowServer.h"
#include "support/XvfbServer.h"

namespace {

using tevra::test::ChildProcess;
using tevra::test::XvfbServer;

enum class Moves { None, All };

void windowList(benchmark::State& state, bool withManager, Moves moves = Moves::None) {
    std::string why;
    auto server = XvfbServer::start("1920x1080x24", &why, 600);
    if (!server) {
        state.SkipWithError(("no X server: " + why).c_str());
        return;
    }
    // Declared after the server, so on each way out the manager's process object is destroyed
    // before the server it is connected to.
    std::unique_ptr<ChildProcess> wm;
    if (withManager) {
        if (!XvfbServer::has("openbox")) {
            state.SkipWithError("openbox is not installed");
            return;
        }
        wm = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, server->display());
        // The manager gets time to start before the first window is mapped, so that it finds the
        // windows as they come.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    xcb_connection_t* c = xcb_connect(server->display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // 11 is the length of the name. The 0 has the server create the atom if it doesn't exist yet,
    // as on a fresh server without a manager.
    xcb_intern_atom_reply_t* pidAtom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    for (int i = 0; i < state.range(0); ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        // The remainders keep each window whole on the 1920 x 1080 screen: x stays at or below
        // 1380 and y at or below 695, plus 400 x 300. Window 70 is at (0, 350).
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, int16_t(20 * i % 1400), int16_t(15 * i % 700), 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Seven process ids, 1000 to 1006, shared among the windows in turn.
        const uint32_t pid = 1000 + uint32_t(i % 7);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
    }
    std::free(pidAtom);
    // xcb only buffers the requests above. Waiting for this answer sends them and proves the
    // server has handled them, so the windows exist before the first read.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The round trip covers only the server; the manager handles the new windows in its own
    // process and needs time of its own.
    if (withManager) std::this_thread::sleep_for(std::chrono::milliseconds(500));

    auto conn = tevra::X11Connection::open(server->display().c_str());
    tevra::X11WindowServer windows(conn);
    size_t seen = 0;
    std::vector<xcb_window_t> ids;
    if (moves == Moves::All) {
        auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        // The children lie inside the reply's memory, so they are copied before it is freed.
        ids.assign(kids, kids + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    int step = 0;
    for (auto _ : state) {
        if (moves == Moves::All) {
            state.PauseTiming();
            ++step;
            for (xcb_window_t w : ids) {
                // All windows go to the same point, which differs from the previous step's even
                // when a remainder wraps: step 49 gives (49, 9), step 50 gives (0, 10). The values
                // follow the order of the mask bits, x before y.
                const uint32_t xy[] = {uint32_t(step % 50), uint32_t(step % 40)};
                xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
            }
            // Still untimed: the server has carried out all the moves before the read starts, so
            // their cost stays out of the measurement.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            state.ResumeTiming();
        }
        auto list = windows.windowList();
        // Keeps the count of the last read, or 0 if that read failed.
        seen = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["windows"] = double(seen);
    xcb_disconnect(c);
}

void BM_X11WindowListRootChildren(benchmark::State& state) { windowList(state, false); }
void BM_X11WindowListEwmh(benchmark::State& state) { windowList(state, true); }
void BM_X11WindowListRootChildrenAllMoved(benchmark::State& state) { windowList(state, false, Moves::All); }

BENCHMARK(BM_X11WindowListRootChildren)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11WindowListEwmh)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11WindowListRootChildrenAllMoved)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
