#pragma once
// The real audio output: an AudioMixer pulled by Qt Multimedia's QAudioSink on the default output
// device. Without a device (or when the device fails) it keeps the sounds' time on a timer and
// plays nothing, logged once. Sound files must be WAV; other encodings are refused. A player
// stops counting as playing once its last sample is in the device's buffer (about 0.1 s early).

#include <memory>

#include "platform/AudioOut.h"

namespace tevra {

class QtAudioOut final : public AudioOut {
public:
    QtAudioOut();
    ~QtAudioOut() override;

    std::shared_ptr<AudioPlayer> makePlayer(std::string_view wavBytes) override;
    std::shared_ptr<AudioPlayer> makeFilePlayer(const std::filesystem::path& file) override;

    // True while a real device plays the mix.
    bool hasDevice() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tevra
