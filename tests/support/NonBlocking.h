#pragma once
// A watchdog for code that must never wait on a file: runs `load` on its own thread and gives its
// result, or none when it is still running after five seconds. A load blocked opening a FIFO at
// `path` is then released by opening the FIFO's other end, so the test fails instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

namespace tevra::test {

template <class F>
auto loadWithoutBlocking(const std::filesystem::path& path, F&& load) -> std::optional<decltype(load())> {
    auto loading = std::async(std::launch::async, std::forward<F>(load));
    if (loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return loading.get();
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    loading.wait();
    return std::nullopt;
}

}  // namespace tevra::test
