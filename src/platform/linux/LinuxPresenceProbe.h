#pragma once
// Presence reads from the kernel's /proc: process names from /proc/<pid>/comm; a camera is in use
// when some process holds a /dev/video* device open (only processes whose fd folder we may read,
// that is the user's own); a microphone is in use when an ALSA capture substream is running
// (/proc/asound/card*/pcm*c/sub*/status says "state: RUNNING"; PipeWire and PulseAudio keep the
// device running while any program records). Safe on any thread.

#include <string>

#include "platform/desktop/PresenceProbe.h"

namespace tevra {

class LinuxPresenceProbe final : public PresenceProbe {
public:
    // The folders to read; tests point them at a scripted tree.
    struct Roots {
        std::string proc = "/proc";
        std::string dev = "/dev";
    };
    LinuxPresenceProbe() = default;
    explicit LinuxPresenceProbe(Roots roots) : m_roots(std::move(roots)) {}

    std::optional<std::set<std::string>> processNames() override;
    bool cameraInUse() override;
    bool microphoneInUse() override;

private:
    Roots m_roots;
};

}  // namespace tevra
