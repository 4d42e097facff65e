#pragma once
// Workspace notices from the shared event-fed window model: _NET_CURRENT_DESKTOP (the active
// space), _NET_ACTIVE_WINDOW (the active application, by the window's _NET_WM_PID) and
// _NET_CLIENT_LIST (an application is launched with its first window and terminated with its
// last). Answers come from the model, so nothing here waits on the server. Main thread.

#include <memory>
#include <set>

#include "platform/desktop/Workspace.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/X11WindowModel.h"

namespace tevra {

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(X11WindowModel& model);

    Subscription onActiveSpaceChanged(std::function<void()> h) override { return m_space.add(std::move(h)); }
    Subscription onApplicationActivated(std::function<void(int32_t)> h) override { return m_activated.add(std::move(h)); }
    Subscription onApplicationLaunched(std::function<void(int32_t)> h) override { return m_launched.add(std::move(h)); }
    Subscription onApplicationTerminated(std::function<void(int32_t)> h) override { return m_terminated.add(std::move(h)); }
    std::optional<RunningApplication> frontmostApplication() const override;
    int64_t currentSpace() const override;

private:
    int32_t activePid() const;
    void modelChanged(uint32_t changes);
    enum class Notify { No, Yes };
    void clientsMayHaveChanged(Notify notify = Notify::Yes);

    X11WindowModel& m_model;  // owned by X11Desktop, outlives this
    ProcFs m_proc;
    int64_t m_lastSpace = 0;
    int32_t m_lastActive = 0;
    std::multiset<int32_t> m_pids;  // one entry per client window with a pid
    NoticeList<> m_space;
    NoticeList<int32_t> m_activated, m_launched, m_terminated;
    Subscription m_listening;
};

}  // namespace tevra
