#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/linux/AudioMixer.h"
#include "platform/linux/QtAudioOut.h"
#include "state/SoundSynth.h"

namespace tevra {
namespace {

PcmSound mono(std::vector<float> samples, int rate = 48000) { return PcmSound{rate, 1, std::move(samples)}; }

std::vector<float> mixFrames(AudioMixer& mixer, size_t frames) {
    std::vector<float> out(frames * 2);
    mixer.mix(out.data(), frames);
    return out;
}

TEST(AudioMixer, VolumeAndPanScaleEachSide) {
    AudioMixer mixer(48000);
    auto a = mixer.makePlayer(mono({0.8f, 0.8f, 0.8f, 0.8f}));
    auto b = mixer.makePlayer(mono({0.4f, 0.4f, 0.4f, 0.4f}));
    a->setVolume(0.5f);
    a->setPan(1);  // right only
    b->setPan(-0.5f);
    a->play();
    b->play();
    const auto out = mixFrames(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.4f);               // left: b at full
    EXPECT_FLOAT_EQ(out[1], 0.4f + 0.4f * 0.5f);  // right: a at half, b at half
}

TEST(AudioMixer, PlaysOnceOrLoopsTheAskedNumberOfTimes) {
    AudioMixer mixer(48000);
    auto once = mixer.makePlayer(mono({0.1f, 0.2f, 0.3f}));
    auto twice = mixer.makePlayer(mono({0.1f, 0.2f, 0.3f}));
    auto endless = mixer.makePlayer(mono({0.1f, 0.2f, 0.3f}));
    twice->setNumberOfLoops(1);
    endless->setNumberOfLoops(-1);
    for (auto* p : {&once, &twice, &endless}) (*p)->play();
    mixFrames(mixer, 3);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(twice->isPlaying());
    const auto more = mixFrames(mixer, 3);
    EXPECT_FLOAT_EQ(more[0], 0.2f);  // twice and endless both at their first sample again
    EXPECT_FALSE(twice->isPlaying());
    mixFrames(mixer, 3000);
    EXPECT_TRUE(endless->isPlaying());
    endless->stop();
    EXPECT_TRUE(mixer.isIdle());
    // A finished player starts again from the top.
    once->play();
    EXPECT_FLOAT_EQ(mixFrames(mixer, 1)[0], 0.1f);
}

TEST(AudioMixer, FadesLinearlyOverTheGivenTime) {
    AudioMixer mixer(1000);
    auto p = mixer.makePlayer(mono(std::vector<float>(5000, 1.0f), 1000));
    p->setNumberOfLoops(-1);
    p->setVolume(0);
    p->play();
    p->fadeVolume(0.8f, 2.0);  // 2000 frames
    const auto out = mixFrames(mixer, 1000);
    EXPECT_NEAR(out[2 * 999], 0.4f, 1e-4);
    EXPECT_NEAR(p->volume(), 0.4f, 1e-4);
    mixFrames(mixer, 1500);
    EXPECT_FLOAT_EQ(p->volume(), 0.8f);
}

TEST(AudioMixer, ResamplesToTheOutputRate) {
    AudioMixer mixer(44100);
    auto p = mixer.makePlayer(PcmSound{22050, 2, {0.0f, 1.0f, 0.5f, -1.0f}});
    p->play();
    const auto out = mixFrames(mixer, 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);  // halfway to the second frame
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    EXPECT_FLOAT_EQ(out[4], 0.5f);
    EXPECT_FALSE(p->isPlaying());
}

TEST(AudioMixer, AReleasedPlayerFallsSilent) {
    AudioMixer mixer(48000);
    auto p = mixer.makePlayer(mono(std::vector<float>(100, 0.5f)));
    p->setNumberOfLoops(-1);
    p->play();
    p.reset();
    EXPECT_TRUE(mixer.isIdle());
    EXPECT_FALSE(mixer.makePlayer(mono({})));
}

// The real output on whatever this machine has: with a device the sound is heard, without one
// it is timed silently; either way a started sound ends after about its length.
TEST(QtAudioOut, PlaysASynthesizedSoundToItsEnd) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tevra_linux_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QtAudioOut out;
    EXPECT_FALSE(out.makePlayer(std::string_view("junk")));
    EXPECT_FALSE(out.makeFilePlayer("/nonexistent/sound.wav"));
    auto player = out.makePlayer(SoundSynth::wav(std::vector<float>(4410, 0.1f)));  // 0.1 s
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 0.1, 1e-9);
    player->setVolume(0.2f);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    QElapsedTimer watchdog;
    watchdog.start();
    while (player->isPlaying() && watchdog.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(player->isPlaying());
    // Timed silently it lasts its length; a device takes it into its buffer a little sooner.
    if (!out.hasDevice()) {
        EXPECT_GE(watchdog.elapsed(), 50);
    }
}

}  // namespace
}  // namespace tevra
