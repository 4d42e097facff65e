#pragma once
// Plays the toys' short sound effects (the snowman's chime, the fireworks, the sleigh's bells).
// A sound is named by an AssetName; its file comes from the resource folder, and a name without
// a file gets a synthesized sound, made once and kept for the run. At most six sounds play at
// once; further ones are dropped, not queued. Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/AudioOut.h"
#include "platform/MainLoop.h"
#include "state/AssetName.h"

namespace tevra {

class SoundPlayer {
public:
    static constexpr size_t kMaxPlaying = 6;

    // Cancels a pending stopLater; cancelling stops the player at once.
    class StopHandle {
    public:
        StopHandle() = default;
        void cancel() const;
        bool isPending() const { return m_state && !m_state->done; }

    private:
        friend class SoundPlayer;
        struct State {
            std::shared_ptr<AudioPlayer> player;
            TimerHandle timer;
            bool done = false;
        };
        std::shared_ptr<State> m_state;
    };

    static SoundPlayer& shared();

    // `out` null: the program's AudioOut::shared(), read at each use. `resources` empty: the
    // resource folder, read at each use.
    explicit SoundPlayer(AudioOut* out = nullptr, std::filesystem::path resources = {});

    // False: new sounds are not started (sounds already playing go on). The overlay manager sets
    // it from the settings, screen sharing and calm.
    bool isEnabled = true;
    // Master volume, multiplied into every sound's level.
    float volume = 0.5f;

    // Plays the sound once at level × volume, panned −1 (left) ... 1 (right).
    void play(const AssetName& name, float level, float pan);
    // Starts the sound looping forever, faded in from silence to level × volume over fadeIn
    // seconds; the caller stops it. Null when disabled, when six sounds play, or without a player.
    std::shared_ptr<AudioPlayer> loop(const AssetName& name, float level, double fadeIn);
    // Stops the player after `seconds` on the main loop.
    static StopHandle stopLater(std::shared_ptr<AudioPlayer> player, double seconds);

    // The player for a name: its file ("m4a", "caf", then "wav"), else its synthesized sound.
    std::shared_ptr<AudioPlayer> makePlayer(const AssetName& name);
    // WAV bytes of the synthesized sound for a name: "_launch" at the end a whoosh, else
    // "_burst" anywhere a burst seeded by the name, else a chime.
    static std::string placeholderSound(const AssetName& name);

    size_t playingCount() const { return m_playing.size(); }
    size_t placeholderCount() const { return m_placeholders.size(); }

private:
    bool mayStart();
    AudioOut& out() const;
    std::filesystem::path resourceFolder() const;

    AudioOut* m_out;
    std::filesystem::path m_resources;
    std::vector<std::shared_ptr<AudioPlayer>> m_playing;  // held until found finished
    std::unordered_map<AssetName, std::string> m_placeholders;
};

}  // namespace tevra
