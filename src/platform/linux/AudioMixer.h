#pragma once
// The mixer behind the real audio output: players over decoded sounds, mixed into interleaved
// stereo float frames at the output's rate. Plain C++ so that its arithmetic is tested without a
// device. Players are driven on the main thread; mix() may run on the audio thread (one lock).

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioOut.h"

namespace tevra {

class AudioMixer {
public:
    explicit AudioMixer(int outputRate);
    ~AudioMixer();

    int outputRate() const { return m_outputRate; }
    // A player over the sound, resampled to the output rate by linear interpolation.
    std::shared_ptr<AudioPlayer> makePlayer(PcmSound sound);
    // Writes `frames` stereo frames (L, R) to `out` and moves every playing sound on.
    void mix(float* out, size_t frames);
    bool isIdle() const;
    // Called after a player starts, so the output can wake its device. Main thread.
    void setOnStart(std::function<void()> onStart) { m_core->onStart = std::move(onStart); }

    struct Voice;
    struct Core {
        std::mutex mutex;
        std::vector<std::shared_ptr<Voice>> active;
        std::function<void()> onStart;
        int outputRate = 44100;
    };

private:
    int m_outputRate;
    std::shared_ptr<Core> m_core;
};

}  // namespace tevra
