/*
 * Mixes decoded sounds into one interleaved stereo buffer. Players and mixer share a Core, whose
 * active list holds the voices being played: play() adds a voice, and stop() or the end of the
 * sound removes it. mix() clears the buffer and lets mixVoice() add each voice on top, under the
 * mutex that the players' methods also take. Players hold the Core by shared pointer, so they may
 * outlive the mixer, but nothing mixes them then.
 */
#include "platform/linux/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace tevra {

struct AudioMixer::Voice {
    PcmSound sound;
    double step = 1;  // source frames per output frame
    // Guarded by Core::mutex:
    double position = 0;  // in source frames
    bool playing = false;
    // Extra passes after the first; -1 repeats until stopped.
    int loops = 0;
    int loopsLeft = 0;
    float volume = 1;
    float fadeFrom = 1;
    float fadeTarget = 1;
    double fadeFrames = 0;  // 0: no fade running
    double fadeDone = 0;
    float pan = 0;
};

namespace {

class MixerPlayer final : public AudioPlayer {
public:
    MixerPlayer(std::shared_ptr<AudioMixer::Core> core, std::shared_ptr<AudioMixer::Voice> voice)
        : m_core(std::move(core)), m_voice(std::move(voice)) {}
    // A player nobody holds any more falls silent, as a released player does.
    ~MixerPlayer() override { stop(); }

    void play() override {
        {
            std::lock_guard lock(m_core->mutex);
            m_voice->position = 0;
            m_voice->loopsLeft = m_voice->loops;
            m_voice->playing = true;
            // A restart while playing only rewinds: a second entry would mix the voice twice per
            // block and run it at double speed.
            if (std::find(m_core->active.begin(), m_core->active.end(), m_voice) == m_core->active.end())
                m_core->active.push_back(m_voice);
        }
        // Called after the lock is released, so the callback may use isIdle() or mix(), which take
        // the same non-recursive mutex.
        if (m_core->onStart) m_core->onStart();
    }
    void stop() override {
        std::lock_guard lock(m_core->mutex);
        m_voice->playing = false;
        std::erase(m_core->active, m_voice);
    }
    bool isPlaying() const override {
        std::lock_guard lock(m_core->mutex);
        return m_voice->playing;
    }
    void setVolume(float v) override {
        std::lock_guard lock(m_core->mutex);
        m_voice->volume = m_voice->fadeTarget = std::clamp(v, 0.0f, 1.0f);
        // Ends a running fade, which would otherwise overwrite this volume at the next frame.
        m_voice->fadeFrames = 0;
    }
    void fadeVolume(float v, double seconds) override {
        std::lock_guard lock(m_core->mutex);
        v = std::clamp(v, 0.0f, 1.0f);
        const double frames = seconds * m_core->outputRate;
        // Written as a negation so that NaN also takes the immediate path, like zero, negative and
        // sub-frame times. At 44100 Hz, 0.5 s gives a fade of 22050 frames.
        if (!(frames >= 1)) {
            m_voice->volume = m_voice->fadeTarget = v;
            m_voice->fadeFrames = 0;
            return;
        }
        // Starting from the current volume lets a new fade interrupt a running one without a jump.
        m_voice->fadeFrom = m_voice->volume;
        m_voice->fadeTarget = v;
        m_voice->fadeFrames = frames;
        m_voice->fadeDone = 0;
    }
    float volume() const override {
        std::lock_guard lock(m_core->mutex);
        return m_voice->volume;
    }
    void setPan(float p) override {
        std::lock_guard lock(m_core->mutex);
        m_voice->pan = std::isnan(p) ? 0 : std::clamp(p, -1.0f, 1.0f);
    }
    float pan() const override {
        std::lock_guard lock(m_core->mutex);
        return m_voice->pan;
    }
    void setNumberOfLoops(int n) override {
        std::lock_guard lock(m_core->mutex);
        // Also resets the passes left, so a change during playback takes effect at once.
        m_voice->loops = m_voice->loopsLeft = std::max(n, -1);
    }
    int numberOfLoops() const override {
        std::lock_guard lock(m_core->mutex);
        return m_voice->loops;
    }
    double duration() const override { return double(m_voice->sound.frames()) / m_voice->sound.sampleRate; }

private:
    std::shared_ptr<AudioMixer::Core> m_core;
    std::shared_ptr<AudioMixer::Voice> m_voice;
};

// Mixes one voice into `out`; false once it has ended.
bool mixVoice(AudioMixer::Voice& v, float* out, size_t frames) {
    const size_t length = v.sound.frames();
    const int channels = v.sound.channels;
    const float* src = v.sound.samples.data();
    // Pan only turns down the far side: 0.5 gives left 0.5 and right 1, and the centre leaves both
    // at full level.
    const float left = v.pan <= 0 ? 1 : 1 - v.pan;
    const float right = v.pan >= 0 ? 1 : 1 + v.pan;
    for (size_t f = 0; f < frames; ++f) {
        if (v.fadeFrames > 0) {
            // Counted before use, so the last frame lands on the target: a fade from 1 to 0 over 4
            // frames gives 0.75, 0.5, 0.25, 0.
            v.fadeDone += 1;
            const double k = std::min(v.fadeDone / v.fadeFrames, 1.0);
            v.volume = float(v.fadeFrom + (v.fadeTarget - v.fadeFrom) * k);
            if (k >= 1) v.fadeFrames = 0;
        }
        const size_t i0 = size_t(v.position);
        const double frac = v.position - double(i0);
        size_t i1 = i0 + 1;
        // The last source frame blends into the first when another pass follows; otherwise it is
        // held, so nothing is read past the end.
        if (i1 >= length) i1 = v.loopsLeft != 0 ? 0 : i0;
        float l, r;
        if (channels == 1) {
            l = r = float(src[i0] + (src[i1] - src[i0]) * frac);
        } else {
            l = float(src[2 * i0] + (src[2 * i1] - src[2 * i0]) * frac);
            r = float(src[2 * i0 + 1] + (src[2 * i1 + 1] - src[2 * i0 + 1]) * frac);
        }
        out[2 * f] += l * left * v.volume;
        out[2 * f + 1] += r * right * v.volume;
        v.position += v.step;
        if (v.position >= double(length)) {
            if (v.loopsLeft == 0) {
                v.playing = false;
                return false;
            }
            // A negative count is left alone, which makes the loop endless.
            if (v.loopsLeft > 0) --v.loopsLeft;
            // Keeps the overshoot so loops stay in time: with length 100, position 100.5 continues
            // at 0.5. The remainder also copes with a step longer than the sound.
            v.position = std::fmod(v.position, double(length));
        }
    }
    return true;
}

}  // namespace

AudioMixer::AudioMixer(int outputRate) : m_outputRate(outputRate), m_core(std::make_shared<Core>()) {
    m_core->outputRate = outputRate;
}

AudioMixer::~AudioMixer() {
    std::lock_guard lock(m_core->mutex);
    for (auto& v : m_core->active) v->playing = false;
    m_core->active.clear();
    m_core->onStart = nullptr;
}

std::shared_ptr<AudioPlayer> AudioMixer::makePlayer(PcmSound sound) {
    if (sound.frames() == 0 || sound.sampleRate <= 0 || sound.channels < 1 || sound.channels > 2) return nullptr;
    auto voice = std::make_shared<Voice>();
    // A 22050 Hz sound on a 44100 Hz output advances 0.5 source frames per output frame.
    voice->step = double(sound.sampleRate) / m_outputRate;
    voice->sound = std::move(sound);
    return std::make_shared<MixerPlayer>(m_core, std::move(voice));
}

void AudioMixer::mix(float* out, size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(m_core->mutex);
    // Stopped voices are dropped unmixed; a voice that ends within this block is dropped after its
    // last frame.
    std::erase_if(m_core->active, [&](const std::shared_ptr<Voice>& v) { return !v->playing || !mixVoice(*v, out, frames); });
}

bool AudioMixer::isIdle() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->active.empty();
}

}  // namespace tevra
