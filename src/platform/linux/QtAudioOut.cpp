/*
 * Plays mixed sounds on the default audio device and keeps the mixer running silently when there
 * is none. When a player starts, the mixer calls wake, which starts the sink, and the sink pulls
 * frames through MixFeed. Without a working sink, a timer pulls the mix in real time and drops it.
 * Another timer stops the sink once the mixer is idle. openDevice creates the mixer, so it must
 * run before anything else uses it.
 */
#include "platform/linux/QtAudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/AudioMixer.h"

namespace tevra {

namespace {

constexpr int kPreferredRate = 44100;
constexpr int kIdleStopMs = 2000;  // the device is released after this long without sound
constexpr int kSilentTickMs = 50;

// The sink pulls the mix from here, converted to the device's sample format.
class MixFeed final : public QIODevice {
public:
    MixFeed(AudioMixer& mixer, QAudioFormat format) : m_mixer(mixer), m_format(format) {}
    bool isSequential() const override { return true; }
    // A fixed 65536: the feed holds no stock to count, it mixes what readData is asked for.
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int bytesPerFrame = m_format.bytesPerFrame();
        const int channels = m_format.channelCount();
        // Only whole frames are written: 4098 bytes of stereo Int16, at 4 bytes a frame, give 1024
        // frames, 2048 floats in m_mix and a return value of 4096.
        const size_t frames = size_t(maxSize / bytesPerFrame);
        if (frames == 0) return 0;
        m_mix.resize(frames * 2);
        m_mixer.mix(m_mix.data(), frames);
        const int bytesPerSample = m_format.bytesPerSample();
        for (size_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                // The mix is stereo: channels past the second stay silent, and mono gets the mean
                // of both sides.
                float v = c < 2 ? m_mix[2 * f + size_t(c)] : 0.0f;
                if (channels == 1) v = (m_mix[2 * f] + m_mix[2 * f + 1]) * 0.5f;
                v = std::clamp(v, -1.0f, 1.0f);
                char* p = data + f * size_t(bytesPerFrame) + size_t(c * bytesPerSample);
                switch (m_format.sampleFormat()) {
                case QAudioFormat::Float: *reinterpret_cast<float*>(p) = v; break;
                // The constant must be a double. As a float it would round up to 2147483648, and v
                // = 1 would overflow qint32.
                case QAudioFormat::Int32: *reinterpret_cast<qint32*>(p) = qint32(v * 2147483647.0); break;
                // Unsigned samples rest at 128: -1 gives 1, 0 gives 128 and 1 gives 255.
                case QAudioFormat::UInt8: *reinterpret_cast<quint8*>(p) = quint8(128 + int(v * 127)); break;
                default: *reinterpret_cast<qint16*>(p) = qint16(v * 32767); break;
                }
            }
        }
        return qint64(frames) * bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioMixer& m_mixer;
    QAudioFormat m_format;
    std::vector<float> m_mix;
};

QAudioFormat chooseFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(kPreferredRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return format;
    format = device.preferredFormat();
    // Unset fields are filled in. An unknown sample format would make bytesPerFrame 0, and
    // readData divides by it.
    if (format.sampleFormat() == QAudioFormat::Unknown) format.setSampleFormat(QAudioFormat::Int16);
    if (format.sampleRate() <= 0) format.setSampleRate(kPreferredRate);
    if (format.channelCount() <= 0) format.setChannelCount(2);
    return format;
}

}  // namespace

struct QtAudioOut::Impl {
    // Declared before feed, which holds a reference to it, and so destroyed after it.
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<MixFeed> feed;
    QAudioSink* sink = nullptr;
    QTimer idleTimer;
    // Without a device: the mix is pulled and dropped in real time, so sounds still end.
    QTimer silentTimer;
    QElapsedTimer silentClock;
    qint64 silentFramesDone = 0;
    std::vector<float> scratch;
    QObject context;  // owns the sink and the connections; destroyed first

    void openDevice() {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            mixer = std::make_unique<AudioMixer>(kPreferredRate);
            logOnce("audio-no-device", LogLevel::Notice, "sound", "no audio output device; sound effects are silent");
            return;
        }
        const QAudioFormat format = chooseFormat(device);
        mixer = std::make_unique<AudioMixer>(format.sampleRate());
        feed = std::make_unique<MixFeed>(*mixer, format);
        feed->open(QIODevice::ReadOnly);
        sink = new QAudioSink(device, format, &context);
        QObject::connect(sink, &QAudioSink::stateChanged, &context, [this](QAudio::State state) {
            // A stop by idleCheck also lands here; only a stop with an error counts as a failure.
            if (state == QAudio::StoppedState && sink && sink->error() != QAudio::NoError) deviceFailed();
        });
    }

    void deviceFailed() {
        logOnce("audio-device-failed", LogLevel::Error, "sound",
                "the audio output device failed; sound effects are silent from now on");
        QAudioSink* dead = sink;
        // Cleared first, so wake and the state handler no longer see the sink. Its deletion is
        // deferred because this may run inside the sink's own signal.
        sink = nullptr;
        dead->disconnect(&context);
        dead->deleteLater();
        startSilentClock();
    }

    // A player started: make sure something pulls the mix.
    void wake() {
        idleTimer.start(kIdleStopMs);
        if (sink) {
            if (sink->state() == QAudio::StoppedState || sink->state() == QAudio::IdleState) sink->start(feed.get());
            else if (sink->state() == QAudio::SuspendedState) sink->resume();
            // start can fail at once and reach deviceFailed through stateChanged, which clears
            // sink; hence the second null test.
            if (sink && sink->error() != QAudio::NoError) deviceFailed();
            return;
        }
        startSilentClock();
    }

    void startSilentClock() {
        if (silentTimer.isActive()) return;
        silentClock.start();
        silentFramesDone = 0;
        silentTimer.start(kSilentTickMs);
    }

    void silentTick() {
        // Counted from the clock's start, so a late tick catches up. At 44100 Hz, 2205 frames are
        // due at 50 ms; if the next tick comes at 120 ms, 5292 are due and 3087 are pulled.
        const qint64 due = silentClock.elapsed() * mixer->outputRate() / 1000;
        const size_t frames = size_t(std::max<qint64>(0, due - silentFramesDone));
        silentFramesDone = due;
        if (frames > 0) {
            scratch.resize(frames * 2);
            mixer->mix(scratch.data(), frames);
        }
        if (mixer->isIdle()) silentTimer.stop();
    }

    void idleCheck() {
        // The timer keeps repeating while sound plays: a 3 s sound is still busy at 2 s, and the
        // sink stops at 4 s. A new start sets the timer back.
        if (!mixer->isIdle()) return;
        idleTimer.stop();
        if (sink && sink->state() != QAudio::StoppedState) sink->stop();  // frees the device while quiet
    }
};

QtAudioOut::QtAudioOut() : m_impl(std::make_unique<Impl>()) {
    Impl* impl = m_impl.get();
    impl->idleTimer.setSingleShot(false);
    QObject::connect(&impl->idleTimer, &QTimer::timeout, &impl->context, [impl] { impl->idleCheck(); });
    QObject::connect(&impl->silentTimer, &QTimer::timeout, &impl->context, [impl] { impl->silentTick(); });
    impl->openDevice();
    impl->mixer->setOnStart([impl] { impl->wake(); });
}

QtAudioOut::~QtAudioOut() {
    // Cuts the mixer's call into Impl, so no start can wake the sink during teardown.
    m_impl->mixer->setOnStart(nullptr);
    if (m_impl->sink) m_impl->sink->stop();
}

// Also false after deviceFailed, since a failed sink is not replaced.
bool QtAudioOut::hasDevice() const { return m_impl->sink != nullptr; }

std::shared_ptr<AudioPlayer> QtAudioOut::makePlayer(std::string_view wavBytes) {
    auto pcm = decodeWav(wavBytes);
    // Bytes that decodeWav refuses give a null player, which the caller must check for.
    if (!pcm) return nullptr;
    return m_impl->mixer->makePlayer(std::move(*pcm));
}

std::shared_ptr<AudioPlayer> QtAudioOut::makeFilePlayer(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return nullptr;
    return makePlayer(*bytes);
}

}  // namespace tevra
