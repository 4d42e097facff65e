#pragma once
// Notices of the workspace: the current virtual desktop changed, an application became active,
// was launched or terminated. An application here is a process that owns windows; launched and
// terminated follow the first and the last window of a process. Screen changes are
// Screens::onChange. Handlers run on the main thread.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/desktop/RunningApplications.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual Subscription onActiveSpaceChanged(std::function<void()> handler) = 0;
    // The pid of the application whose window became active.
    virtual Subscription onApplicationActivated(std::function<void(int32_t pid)> handler) = 0;
    virtual Subscription onApplicationLaunched(std::function<void(int32_t pid)> handler) = 0;
    virtual Subscription onApplicationTerminated(std::function<void(int32_t pid)> handler) = 0;
    // The application owning the active window, when there is one and its pid is known.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The current virtual desktop (0 when the window manager does not say).
    virtual int64_t currentSpace() const = 0;
};

}  // namespace tevra
