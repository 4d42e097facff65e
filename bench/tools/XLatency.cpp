// The X server's round-trip time as another client sees it: a GetInputFocus every 10 ms for the
// given seconds, then one line "latency median <ms> worst <ms> samples <n>". A busy or flooded
// server answers late, and a terminal echoes typing late by as much.
//
//   tevra_x_latency [seconds=30]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "tevra_x_latency: no X server\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    ms.reserve(size_t(seconds * 100) + 16);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const auto t1 = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10));
    }
    xcb_disconnect(c);
    if (ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    std::printf("latency median %.2f worst %.2f samples %zu\n", ms[ms.size() / 2], ms.back(), ms.size());
    return 0;
}
