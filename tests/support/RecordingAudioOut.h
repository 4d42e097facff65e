#pragma once
// An AudioOut for tests: makes players that record what was asked of them and play until the
// test finishes them. WAV bytes are checked like the real output does; files are read and must
// hold a WAV.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOut.h"

namespace tevra::test {

class RecordingAudioPlayer final : public AudioPlayer {
public:
    explicit RecordingAudioPlayer(PcmSound sound) : m_sound(std::move(sound)) {}

    void play() override { m_playing = true; ++playCount; }
    void stop() override { m_playing = false; ++stopCount; }
    bool isPlaying() const override { return m_playing; }
    void setVolume(float v) override { m_volume = v; fadeTarget = v; fadeSeconds = 0; }
    void fadeVolume(float v, double seconds) override { fadeFrom = m_volume; fadeTarget = v; fadeSeconds = seconds; m_volume = v; }
    float volume() const override { return m_volume; }
    void setPan(float p) override { m_pan = p; }
    float pan() const override { return m_pan; }
    void setNumberOfLoops(int n) override { m_loops = n; }
    int numberOfLoops() const override { return m_loops; }
    double duration() const override { return double(m_sound.frames()) / m_sound.sampleRate; }

    // The sound came to its end by itself.
    void finish() { m_playing = false; }
    const PcmSound& sound() const { return m_sound; }

    int playCount = 0;
    int stopCount = 0;
    float fadeFrom = 0;      // volume when the last fade began
    float fadeTarget = 0;    // the volume the last setVolume or fade aimed at
    double fadeSeconds = 0;  // 0: no fade

    std::string source;  // "memory" or the file's path

private:
    PcmSound m_sound;
    bool m_playing = false;
    float m_volume = 1;
    float m_pan = 0;
    int m_loops = 0;
};

class RecordingAudioOut final : public AudioOut {
public:
    std::shared_ptr<AudioPlayer> makePlayer(std::string_view wavBytes) override;
    std::shared_ptr<AudioPlayer> makeFilePlayer(const std::filesystem::path& file) override;

    // Every player handed out, oldest first.
    std::vector<std::shared_ptr<RecordingAudioPlayer>> players;
    // Number of makePlayer / makeFilePlayer calls, refused ones included.
    int memoryRequests = 0;
    int fileRequests = 0;
    bool refuseAll = false;  // a device that cannot open anything
};

}  // namespace tevra::test
