/*
 * Builds a RunningApplication for one pid from its comm file and exe link; an unreadable link
 * still gives a result, without the path.
 */
#include "platform/linux/ProcFs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tevra {

std::optional<RunningApplication> ProcFs::application(int32_t pid) const {
    if (pid <= 0) return std::nullopt;
    const std::filesystem::path dir = std::filesystem::path(m_root) / std::to_string(pid);
    std::ifstream comm(dir / "comm");
    if (!comm) return std::nullopt;
    RunningApplication app;
    app.pid = pid;
    std::getline(comm, app.name);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(dir / "exe", ec);
    if (!ec) {
        app.executablePath = exe.string();
        // The kernel cuts the command name to 15 bytes; the executable's file name is whole.
        const std::string base = exe.filename().string();
        // A cut name must be a prefix of the file name: "gnome-terminal-" (15 bytes) becomes
        // "gnome-terminal-server", while a shorter name is kept.
        if (app.name.size() >= 15 && base.size() > app.name.size() && base.compare(0, app.name.size(), app.name) == 0)
            app.name = base;
    }
    return app;
}

}  // namespace tevra
