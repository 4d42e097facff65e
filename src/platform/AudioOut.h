#pragma once
// Sound output: a small mixer that plays short sounds from WAV data held in memory, each with its
// own volume (with fades), stereo pan and loop count. The real output is Qt Multimedia's audio sink
// (linux/QtAudioOut); it stays silent, but keeps time, when the machine has no audio device. Tests
// install a recording output (tests/support/RecordingAudioOut). Main thread only, except decodeWav.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tevra {

// One sound made ready to play; the output mixes it while someone holds it or it plays.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Starts from the beginning (again, when it had ended).
    virtual void play() = 0;
    virtual void stop() = 0;
    // True from play() until the last loop ended or stop() was called.
    virtual bool isPlaying() const = 0;
    // Linear gain 0...1, at once (cancels a running fade).
    virtual void setVolume(float volume) = 0;
    // Ramps linearly from the current volume to `volume` over `seconds` of playback.
    virtual void fadeVolume(float volume, double seconds) = 0;
    virtual float volume() const = 0;
    // −1 full left ... 1 full right; 0 plays a mono sound equally on both sides.
    virtual void setPan(float pan) = 0;
    virtual float pan() const = 0;
    // Extra repetitions after the first play; −1 repeats until stopped.
    virtual void setNumberOfLoops(int loops) = 0;
    virtual int numberOfLoops() const = 0;
    // Length of one pass, seconds.
    virtual double duration() const = 0;
};

// Decoded PCM: interleaved samples in −1...1.
struct PcmSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// Reads a RIFF WAV holding 8-, 16-, 24- or 32-bit integer PCM or 32-bit float, 1 or 2 channels.
// Anything else (damaged, truncated, other encodings) gives nothing.
std::optional<PcmSound> decodeWav(std::string_view bytes);

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // A player over WAV bytes, or null when the bytes cannot be played.
    virtual std::shared_ptr<AudioPlayer> makePlayer(std::string_view wavBytes) = 0;
    // A player over a sound file, or null when it cannot be read or played.
    virtual std::shared_ptr<AudioPlayer> makeFilePlayer(const std::filesystem::path& file) = 0;

    // The program's output; set once at start (or by a test). Without one, every player is refused.
    static AudioOut& shared();
    static void setShared(AudioOut* out);
};

}  // namespace tevra
