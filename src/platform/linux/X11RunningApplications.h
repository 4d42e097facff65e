#pragma once
// Running applications: /proc for pid -> name and executable; the ordinary applications are the
// processes that own a window shown in the taskbar. Any thread.

#include "platform/desktop/RunningApplications.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/X11WindowServer.h"

namespace tevra {

class X11RunningApplications final : public RunningApplications {
public:
    explicit X11RunningApplications(X11WindowServer& windows) : m_windows(windows) {}
    std::optional<RunningApplication> application(int32_t pid) const override { return m_proc.application(pid); }
    std::vector<RunningApplication> regularApplications() const override;

private:
    X11WindowServer& m_windows;  // owned by the same X11Desktop
    ProcFs m_proc;
};

}  // namespace tevra
