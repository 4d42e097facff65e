#pragma once
// Reads of the machine that tell whether the user is presenting or in a call: the names of the
// running processes, and whether a camera or a microphone is in use. Each read may take a while,
// so callers run them on a background queue; every method is safe to call from any thread.
// Real: /proc (linux/LinuxPresenceProbe). Tests: a scripted fake.

#include <optional>
#include <set>
#include <string>

namespace tevra {

class PresenceProbe {
public:
    virtual ~PresenceProbe() = default;

    // The command names of all running processes; nullopt when the process table cannot be read.
    virtual std::optional<std::set<std::string>> processNames() = 0;
    // A failed read counts as not in use.
    virtual bool cameraInUse() = 0;
    virtual bool microphoneInUse() = 0;
};

}  // namespace tevra
