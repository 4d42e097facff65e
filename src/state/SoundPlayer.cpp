/*
 * Turns a sound's name into an audio player and starts it while fewer than six are running. Both
 * play and loop pass through mayStart, then makePlayer, and then keep the player in m_playing,
 * which holds it until a later mayStart finds it finished. makePlayer prefers a file from the
 * resource folder and falls back to WAV bytes kept per name. A delayed stop shares one State
 * between its timer and its handle, so whichever acts first sets done and the other does nothing.
 */
#include "state/SoundPlayer.h"

#include <algorithm>
#include <system_error>

#include "platform/Files.h"
#include "platform/Log.h"
#include "state/SoundSynth.h"

namespace tevra {

namespace {
// "wav" is last: it is what this system's mixer plays natively; the first two are the formats
// the season content names.
constexpr const char* kExtensions[] = {"m4a", "caf", "wav"};
}  // namespace

SoundPlayer& SoundPlayer::shared() {
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer(AudioOut* out, std::filesystem::path resources)
    : m_out(out), m_resources(std::move(resources)) {}

AudioOut& SoundPlayer::out() const { return m_out ? *m_out : AudioOut::shared(); }

std::filesystem::path SoundPlayer::resourceFolder() const {
    return m_resources.empty() ? DataFolders::resources() : m_resources;
}

// Finished players are dropped only here, and not while disabled, so playingCount can still
// include sounds that have ended.
bool SoundPlayer::mayStart() {
    if (!isEnabled) return false;
    std::erase_if(m_playing, [](const std::shared_ptr<AudioPlayer>& p) { return !p->isPlaying(); });
    return m_playing.size() < kMaxPlaying;
}

void SoundPlayer::play(const AssetName& name, float level, float pan) {
    if (!mayStart()) return;
    auto player = makePlayer(name);
    if (!player) return;
    // The master volume is read once, at the start: level 0.8 at volume 0.5 gives 0.4, and a later
    // change of volume does not reach this player.
    player->setVolume(level * volume);
    player->setPan(pan);
    player->play();
    m_playing.push_back(std::move(player));
}

std::shared_ptr<AudioPlayer> SoundPlayer::loop(const AssetName& name, float level, double fadeIn) {
    if (!mayStart()) return nullptr;
    auto player = makePlayer(name);
    if (!player) return nullptr;
    player->setNumberOfLoops(-1);
    // Silence is set before play so that no full-volume moment is heard ahead of the fade.
    player->setVolume(0);
    player->play();
    player->fadeVolume(level * volume, fadeIn);
    // A loop takes one of the six places until it is stopped.
    m_playing.push_back(player);
    return player;
}

SoundPlayer::StopHandle SoundPlayer::stopLater(std::shared_ptr<AudioPlayer> player, double seconds) {
    StopHandle handle;
    if (!player) return handle;
    handle.m_state = std::make_shared<StopHandle::State>();
    handle.m_state->player = std::move(player);
    // The callback owns the State, so the stop does not depend on the caller keeping the handle.
    handle.m_state->timer = MainLoop::main().after(seconds, [state = handle.m_state] {
        if (state->done) return;
        state->done = true;
        state->player->stop();
        state->player.reset();
    });
    return handle;
}

void SoundPlayer::StopHandle::cancel() const {
    if (!m_state || m_state->done) return;
    m_state->done = true;
    m_state->timer.cancel();
    m_state->player->stop();
    m_state->player.reset();
}

std::shared_ptr<AudioPlayer> SoundPlayer::makePlayer(const AssetName& name) {
    if (name.isSafeFileName()) {
        const std::filesystem::path folder = resourceFolder();
        std::error_code ec;
        for (const char* ext : kExtensions) {
            // With an empty folder the path would be relative to the working directory, so the
            // file search is skipped.
            if (folder.empty()) break;
            const std::filesystem::path file = folder / (name.rawValue + "." + ext);
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            auto player = out().makeFilePlayer(file);
            // A file that exists but does not play stays silent rather than being replaced.
            if (!player) logOnce("sound-file:" + file.string(), LogLevel::Error, "sound",
                                 "cannot play " + file.string());
            return player;
        }
    } else {
        logOnce("sound-name:" + name.rawValue, LogLevel::Error, "sound",
                "sound name is not a plain file name; using its synthesized sound");
    }
    auto it = m_placeholders.find(name);
    if (it == m_placeholders.end()) it = m_placeholders.emplace(name, placeholderSound(name)).first;
    return out().makePlayer(it->second);
}

std::string SoundPlayer::placeholderSound(const AssetName& name) {
    const std::string& raw = name.rawValue;
    if (raw.ends_with("_launch")) return SoundSynth::wav(SoundSynth::whoosh());
    if (raw.find("_burst") != std::string::npos) return SoundSynth::wav(SoundSynth::burst(raw));
    return SoundSynth::wav(SoundSynth::chime());
}

}  // namespace tevra
