#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/AudioOut.h"
#include "state/SoundPlayer.h"
#include "state/SoundSynth.h"

namespace tevra {
namespace {

uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t u16(const std::string& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
int16_t sample16(const std::string& wav, size_t i) { return int16_t(u16(wav, 44 + 2 * i)); }

float peak(const std::vector<float>& s) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    return m;
}

struct SoundCase {
    const char* label;
    std::vector<float> (*make)();
    size_t samples;
    float peak;
    size_t fade;  // samples in the final linear fade
};

class SynthesizedSound : public testing::TestWithParam<SoundCase> {};

TEST_P(SynthesizedSound, HasItsLengthPeakAndFadeOut) {
    const SoundCase& c = GetParam();
    const std::vector<float> s = c.make();
    ASSERT_EQ(s.size(), c.samples);
    EXPECT_NEAR(peak(s), c.peak, 1e-6);
    // The loudest sample lies before the fade, so the peak is exact there.
    const std::vector<float> head(s.begin(), s.end() - long(c.fade));
    EXPECT_NEAR(peak(head), c.peak, 1e-6);
    // The fade ends at silence and is linear: the last sample carries 1/fade of the gain.
    EXPECT_LE(std::abs(s.back()), c.peak / float(c.fade) + 1e-6f);
    // Same on every run.
    EXPECT_EQ(c.make(), s);
}

INSTANTIATE_TEST_SUITE_P(
    All, SynthesizedSound,
    testing::Values(SoundCase{"whoosh", &SoundSynth::whoosh, 52920, 0.3f, 1323},
                    SoundCase{"burst", [] { return SoundSynth::burst("sfx_toy_fireworks_burst_01"); }, 97020, 0.7f, 1323},
                    SoundCase{"chime", &SoundSynth::chime, 66150, 0.55f, 2205}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SoundSynth, WavHeaderAndSampleCoding) {
    const std::string wav = SoundSynth::wav({0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 0.99999f});
    ASSERT_EQ(wav.size(), 44u + 16u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 36u + 16u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 1u);
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 88200u);
    EXPECT_EQ(u16(wav, 32), 2u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 16u);
    // Clamped to ±1, times 32767, truncated toward zero.
    const int16_t expected[] = {0, 32767, -32767, 32767, -32767, 16383, -16383, 32766};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sample16(wav, i), expected[i]) << i;
    // The bytes are little-endian whatever the machine.
    EXPECT_EQ(uint8_t(wav[46]), 0xff);
    EXPECT_EQ(uint8_t(wav[47]), 0x7f);
}

TEST(SoundSynth, PlaceholderSoundsHaveTheirByteSizes) {
    struct Case {
        const char* name;
        size_t bytes;
    };
    const Case cases[] = {
        {"sfx_toy_fireworks_launch", 105884},
        {"sfx_toy_fireworks_burst_launch", 105884},  // the suffix test comes first
        {"sfx_toy_fireworks_burst_01", 194084},
        {"_burst", 194084},
        {"x_bursting", 194084},
        {"sfx_winter_snowman_chime", 132344},
        {"sfx_winter_sleigh_bells", 132344},
        {"sfx_launch_pad", 132344},
        {"", 132344},
    };
    for (const Case& c : cases) {
        const std::string wav = SoundPlayer::placeholderSound(AssetName(c.name));
        EXPECT_EQ(wav.size(), c.bytes) << c.name;
        ASSERT_TRUE(decodeWav(wav).has_value()) << c.name;
    }
}

TEST(SoundSynth, BurstSeedIsTheWrappingHashOfTheBytes) {
    EXPECT_EQ(SoundSynth::burstSeed(""), 0u);
    EXPECT_EQ(SoundSynth::burstSeed("ab"), 97u * 31 + 98);
    // Past 2^63 the hash still seeds (read as unsigned); 13 chars of 0xff already wrap.
    const std::string high(13, '\xff');
    uint64_t h = 0;
    for (int i = 0; i < 13; ++i) h = h * 31 + 255;
    EXPECT_EQ(SoundSynth::burstSeed(high), h);
    EXPECT_EQ(SoundSynth::burst(high).size(), 97020u);
}

TEST(SoundSynth, EachBurstNameGivesItsOwnSound) {
    const auto one = SoundSynth::burst("sfx_toy_fireworks_burst_01");
    const auto two = SoundSynth::burst("sfx_toy_fireworks_burst_02");
    const auto three = SoundSynth::burst("sfx_toy_fireworks_burst_03");
    EXPECT_NE(one, two);
    EXPECT_NE(two, three);
    EXPECT_NE(one, three);
    EXPECT_EQ(SoundSynth::burst("sfx_toy_fireworks_burst_02"), two);
}

TEST(SoundSynth, SoundsStartFromSilence) {
    // The whoosh's envelope and the chime's sines are 0 at t = 0; the chime's second note
    // starts at sample 3528, so its onset ramp raises only the first note before then.
    EXPECT_EQ(SoundSynth::whoosh()[0], 0.0f);
    const auto chime = SoundSynth::chime();
    EXPECT_EQ(chime[0], 0.0f);
    // The first 3528 samples hold the first note alone: its first sample after 0 is known.
    const double tau = 1.0 / 44100;
    double first = 0;
    const double partials[4][3] = {{1, 1, 2.2}, {2, 0.35, 3.2}, {2.76, 0.22, 4.5}, {4.07, 0.08, 7}};
    for (auto& p : partials) first += p[1] * std::exp(-p[2] * tau) * std::sin(2 * M_PI * 1046.5 * p[0] * tau);
    first *= tau / 0.004;
    const float ratio = chime[1] / float(first);
    // The same gain scales every sample outside the fade.
    double second = 0;
    for (auto& p : partials) second += p[1] * std::exp(-p[2] * 2 * tau) * std::sin(2 * M_PI * 1046.5 * p[0] * 2 * tau);
    second *= 2 * tau / 0.004;
    EXPECT_NEAR(chime[2], float(second) * ratio, 1e-6);
}

// Fixed sample values: a change to the synthesis shows here first.
TEST(SoundSynth, KnownSamples) {
    const std::string whoosh = SoundPlayer::placeholderSound("sfx_toy_fireworks_launch");
    const std::string burst = SoundPlayer::placeholderSound("sfx_toy_fireworks_burst_01");
    const std::string chime = SoundPlayer::placeholderSound("sfx_winter_snowman_chime");
    struct Known {
        size_t index;
        int16_t whoosh, burst, chime;
    };
    const Known known[] = {
        {1, 0, 6915, 12}, {100, -27, -7610, 773}, {5000, 1927, -4466, -1313},
        {30000, 1291, 51, -2739}, {52000, 155, 60, 460},
    };
    for (const Known& k : known) {
        EXPECT_EQ(sample16(whoosh, k.index), k.whoosh) << k.index;
        EXPECT_EQ(sample16(burst, k.index), k.burst) << k.index;
        EXPECT_EQ(sample16(chime, k.index), k.chime) << k.index;
    }
}

}  // namespace
}  // namespace tevra
