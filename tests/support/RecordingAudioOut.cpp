/*
 * Both makers count the request first and list the player only after its WAV has decoded, so the
 * counters cover every try while `players` holds just the successes.
 */
#include "support/RecordingAudioOut.h"

#include "platform/Files.h"

namespace tevra::test {

std::shared_ptr<AudioPlayer> RecordingAudioOut::makePlayer(std::string_view wavBytes) {
    ++memoryRequests;
    if (refuseAll) return nullptr;
    auto pcm = decodeWav(wavBytes);
    if (!pcm) return nullptr;
    auto player = std::make_shared<RecordingAudioPlayer>(std::move(*pcm));
    player->source = "memory";
    // Shared with the caller, so a test can still inspect a player after the code under test drops
    // it.
    players.push_back(player);
    return player;
}

std::shared_ptr<AudioPlayer> RecordingAudioOut::makeFilePlayer(const std::filesystem::path& file) {
    ++fileRequests;
    if (refuseAll) return nullptr;
    auto bytes = readFile(file);
    if (!bytes) return nullptr;
    auto pcm = decodeWav(*bytes);
    if (!pcm) return nullptr;
    auto player = std::make_shared<RecordingAudioPlayer>(std::move(*pcm));
    player->source = file.string();
    players.push_back(player);
    return player;
}

}  // namespace tevra::test
