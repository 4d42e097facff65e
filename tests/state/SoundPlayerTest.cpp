/*
 * Plays sounds through a SoundPlayer whose output only records, so a test can read which players
 * were made, from which source and with what volume, pan, loops and fade. A name with a file in
 * the temporary resource folder is opened from there; the other names used here are synthesized in
 * memory. Players stay in out.players after they finish, so its size counts the sounds started,
 * while playingCount() counts the places still taken. Delayed stops run when a test advances the
 * virtual loop.
 */
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Log.h"
#include "state/SoundPlayer.h"
#include "state/SoundSynth.h"
#include "support/RecordingAudioOut.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using test::RecordingAudioOut;
using test::RecordingAudioPlayer;

class SoundPlayerTest : public testing::Test {
protected:
    // Members are initialised in declaration order, so dir, resources and out have to stay
    // declared before player, which is built from them.
    SoundPlayerTest() : resources(dir.path() / "res"), player(&out, resources) {
        std::filesystem::create_directories(resources);
    }

    // Needs at least one started player: back() on an empty vector is undefined.
    RecordingAudioPlayer& last() { return *out.players.back(); }
    // The assertion leaves only this helper on failure; the calling test is marked failed but runs
    // on.
    void writeResource(const std::string& file, std::string_view bytes) {
        ASSERT_TRUE(atomicWrite(resources / file, bytes));
    }
    // 441 samples at 44100 Hz are 10 ms of a constant level, enough to decode as a real sound.
    static std::string shortWav() { return SoundSynth::wav(std::vector<float>(441, 0.25f)); }

    test::VirtualMainLoop loop;
    test::TempDir dir;
    std::filesystem::path resources;
    RecordingAudioOut out;
    SoundPlayer player;
};

TEST_F(SoundPlayerTest, PlaySetsLevelTimesVolumeAndPan) {
    player.volume = 0.5f;
    player.play("sfx_winter_snowman_chime", 0.8f, -0.25f);
    ASSERT_EQ(out.players.size(), 1u);
    // 0.8 level × 0.5 volume = 0.4.
    EXPECT_FLOAT_EQ(last().volume(), 0.4f);
    EXPECT_FLOAT_EQ(last().pan(), -0.25f);
    EXPECT_EQ(last().numberOfLoops(), 0);
    EXPECT_TRUE(last().isPlaying());
    EXPECT_EQ(last().source, "memory");
    EXPECT_EQ(last().sound().frames(), 66150u);  // the chime
}

TEST_F(SoundPlayerTest, LoopRepeatsForeverAndFadesInFromSilence) {
    auto bells = player.loop("sfx_winter_sleigh_bells", 0.6f, 1.5);
    ASSERT_TRUE(bells);
    EXPECT_EQ(bells.get(), out.players.back().get());
    EXPECT_EQ(last().numberOfLoops(), -1);
    EXPECT_FLOAT_EQ(last().fadeFrom, 0.0f);
    // No volume is set here, so the player starts at 0.5: 0.6 × 0.5 = 0.3.
    EXPECT_FLOAT_EQ(last().fadeTarget, 0.3f);
    EXPECT_DOUBLE_EQ(last().fadeSeconds, 1.5);
    EXPECT_TRUE(last().isPlaying());
}

TEST_F(SoundPlayerTest, SixSoundsAtMostAndAFinishedOneMakesRoom) {
    for (int i = 0; i < 6; ++i) player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_EQ(out.players.size(), 6u);

    // A seventh is dropped, not queued; a loop is refused too.
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_FALSE(player.loop("sfx_winter_sleigh_bells", 1, 0));
    EXPECT_EQ(out.players.size(), 6u);

    // Five are left playing, so the next play takes the sixth place; the finished player stays
    // recorded, hence seven in the list.
    out.players[2]->finish();
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_EQ(out.players.size(), 7u);
    EXPECT_EQ(player.playingCount(), 6u);
    EXPECT_FALSE(player.loop("sfx_winter_sleigh_bells", 1, 0));

    // A looping sound holds its place until its owner stops it.
    out.players[0]->finish();
    // The loop takes the place just freed, which makes eight recorded players. The play after it
    // is dropped, and only stopping the loop lets a ninth start.
    auto bells = player.loop("sfx_winter_sleigh_bells", 1, 0);
    ASSERT_TRUE(bells);
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_EQ(out.players.size(), 8u);
    bells->stop();
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_EQ(out.players.size(), 9u);
}

TEST_F(SoundPlayerTest, DisabledStartsNothingAndLeavesPlayingSoundsAlone) {
    player.play("sfx_winter_snowman_chime", 1, 0);
    player.isEnabled = false;
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_FALSE(player.loop("sfx_winter_sleigh_bells", 1, 0));
    EXPECT_EQ(out.players.size(), 1u);
    // Still the one request from the first play: a disabled player does not even ask the output
    // for a sound.
    EXPECT_EQ(out.memoryRequests, 1);
    EXPECT_TRUE(out.players[0]->isPlaying());
    EXPECT_EQ(out.players[0]->stopCount, 0);
    player.isEnabled = true;
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_EQ(out.players.size(), 2u);
}

TEST_F(SoundPlayerTest, SynthesizesEachNameOnce) {
    player.play("sfx_toy_fireworks_burst_01", 1, 0);
    player.play("sfx_toy_fireworks_burst_01", 1, 0);
    player.play("sfx_toy_fireworks_burst_02", 1, 0);
    player.play("sfx_toy_fireworks_launch", 1, 0);
    // Four plays but three different names; the repeated name reuses its samples.
    EXPECT_EQ(player.placeholderCount(), 3u);
    ASSERT_EQ(out.players.size(), 4u);
    EXPECT_EQ(out.players[0]->sound().samples, out.players[1]->sound().samples);
    EXPECT_NE(out.players[0]->sound().samples, out.players[2]->sound().samples);
    EXPECT_EQ(out.players[2]->sound().frames(), 97020u);
    EXPECT_EQ(out.players[3]->sound().frames(), 52920u);
}

TEST_F(SoundPlayerTest, AFileInTheResourcesWinsInItsOrder) {
    writeResource("sfx_a.wav", shortWav());
    writeResource("sfx_a.caf", shortWav());
    // With both files present .caf wins over .wav. The .m4a written later wins over both, which
    // also shows that the folder is looked at again for a name already played.
    player.play("sfx_a", 1, 0);
    EXPECT_EQ(last().source, (resources / "sfx_a.caf").string());
    writeResource("sfx_a.m4a", shortWav());
    player.play("sfx_a", 1, 0);
    EXPECT_EQ(last().source, (resources / "sfx_a.m4a").string());
    EXPECT_EQ(player.placeholderCount(), 0u);
}

TEST_F(SoundPlayerTest, AFileThatDoesNotPlayStaysSilent) {
    LogCapture log;
    writeResource("sfx_bad.m4a", "not a sound");
    player.play("sfx_bad", 1, 0);
    EXPECT_FALSE(player.loop("sfx_bad", 1, 0));
    EXPECT_TRUE(out.players.empty());
    EXPECT_EQ(out.memoryRequests, 0);  // no synthesized stand-in for a file that exists
    // Two attempts on the same bad file leave a single log record.
    EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(SoundPlayerTest, RefusedBytesPlayNothing) {
    out.refuseAll = true;
    player.play("sfx_winter_snowman_chime", 1, 0);
    EXPECT_FALSE(player.loop("sfx_winter_sleigh_bells", 1, 0));
    EXPECT_EQ(player.playingCount(), 0u);
}

TEST_F(SoundPlayerTest, NamesNeverReachOutsideTheResourceFolder) {
    // A playable file one level up must not be found through the name.
    ASSERT_TRUE(atomicWrite(dir.path() / "escape.wav", shortWav()));
    // Parent folder, absolute path, subfolder, leading dot, backslash and non-ASCII bytes. Each is
    // refused as a file name and gets a synthesized sound instead.
    const AssetName names[] = {"../escape", "/tmp/escape", "sub/escape", ".hidden", "a\\b", "na\xc3\xafve"};
    for (const AssetName& name : names) {
        EXPECT_FALSE(name.isSafeFileName()) << name.rawValue;
        player.play(name, 1, 0);
        // Gives the place back at once, so the limit of six cannot drop a name if the list grows.
        out.players.back()->finish();
    }
    EXPECT_EQ(out.fileRequests, 0);
    EXPECT_EQ(out.players.size(), std::size(names));
    for (auto& p : out.players) EXPECT_EQ(p->source, "memory");
    EXPECT_TRUE(AssetName("winter_drift_clump_01").isSafeFileName());
    EXPECT_TRUE(AssetName("a-b.c_d").isSafeFileName());
}

TEST_F(SoundPlayerTest, StopLaterStopsAfterItsTimeOrAtOnceWhenCancelled) {
    auto bells = player.loop("sfx_winter_sleigh_bells", 1, 0);
    ASSERT_TRUE(bells);
    auto handle = SoundPlayer::stopLater(bells, 2.0);
    loop.advance(1.9);
    EXPECT_TRUE(bells->isPlaying());
    loop.advance(0.2);
    EXPECT_FALSE(bells->isPlaying());
    EXPECT_FALSE(handle.isPending());

    auto again = player.loop("sfx_winter_sleigh_bells", 1, 0);
    auto second = SoundPlayer::stopLater(again, 5.0);
    loop.advance(1);
    // Cancelling brings the stop forward instead of calling it off. Moving on past the original 5
    // seconds must not stop the player a second time.
    second.cancel();
    EXPECT_FALSE(again->isPlaying());
    auto& recorded = *out.players.back();
    loop.advance(10);
    EXPECT_EQ(recorded.stopCount, 1);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace tevra
