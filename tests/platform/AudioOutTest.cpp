/*
 * Builds small WAV files in memory, byte by byte, and checks what decodeWav makes of them: samples
 * scaled to the range -1 to 1, a refusal, or the part of a cut file that can still be used. The
 * helpers write the header from the same arguments as the samples, so a test can bend one field
 * and leave the rest consistent. The last test covers players when no output is installed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/AudioOut.h"

namespace tevra {
namespace {

// WAV numbers are little-endian, so the low byte goes first; put32 does the same with its halves.
void put16(std::string& s, uint16_t v) { s.push_back(char(v & 0xff)); s.push_back(char(v >> 8)); }
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v)); put16(s, uint16_t(v >> 16)); }

// A WAV with the given format, an optional chunk before the data, and raw sample bytes.
std::string wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples,
                const std::string& extraChunk = {}, int dataSizeDelta = 0) {
    std::string fmt;
    put16(fmt, format);
    put16(fmt, channels);
    put32(fmt, rate);
    // Bytes per second, then bytes per frame: 44100 Hz mono at 16 bits gives 88200 and 2.
    put32(fmt, rate * channels * bits / 8);
    put16(fmt, uint16_t(channels * bits / 8));
    put16(fmt, bits);
    std::string body = "WAVE";
    body += "fmt ";
    put32(body, 16);
    body += fmt;
    body += extraChunk;
    body += "data";
    // The delta makes the header promise more or less data than really follows.
    put32(body, uint32_t(int(samples.size()) + dataSizeDelta));
    body += samples;
    std::string out = "RIFF";
    put32(out, uint32_t(body.size()));
    return out + body;
}

std::string int16s(std::initializer_list<int16_t> v) {
    std::string s;
    for (int16_t x : v) put16(s, uint16_t(x));
    return s;
}

TEST(DecodeWav, ReadsTheCommonEncodings) {
    // 16-bit samples are divided by 32768, so 16384 becomes 0.5 and -32768 exactly -1.
    auto mono = decodeWav(wav(1, 1, 44100, 16, int16s({0, 16384, -32768, 32767})));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sampleRate, 44100);
    EXPECT_EQ(mono->channels, 1);
    ASSERT_EQ(mono->frames(), 4u);
    EXPECT_FLOAT_EQ(mono->samples[1], 0.5f);
    EXPECT_FLOAT_EQ(mono->samples[2], -1.0f);

    // 8-bit stereo, behind an odd-sized chunk that is padded to an even length.
    std::string list = "LIST";
    // The declared size is 3 and leaves out the padding byte; a reader that does not skip that
    // byte misses the data chunk.
    put32(list, 3);
    list += "abc";
    list.push_back('\0');
    // 8-bit samples are unsigned around 128: 0xc0 gives (192 - 128) / 128 = 0.5. The length is
    // passed because the bytes contain a zero.
    auto stereo = decodeWav(wav(1, 2, 22050, 8, std::string("\x80\xc0\x00\xff", 4), list));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->channels, 2);
    ASSERT_EQ(stereo->frames(), 2u);
    EXPECT_FLOAT_EQ(stereo->samples[0], 0.0f);
    EXPECT_FLOAT_EQ(stereo->samples[1], 0.5f);
    EXPECT_FLOAT_EQ(stereo->samples[2], -1.0f);

    float f[2] = {0.25f, 7.0f};
    auto floats = decodeWav(wav(3, 1, 48000, 32, std::string(reinterpret_cast<char*>(f), 8)));
    ASSERT_TRUE(floats);
    EXPECT_FLOAT_EQ(floats->samples[0], 0.25f);
    EXPECT_FLOAT_EQ(floats->samples[1], 1.0f);  // clamped
}

TEST(DecodeWav, RefusesWhatItCannotPlay) {
    const std::string good = wav(1, 1, 44100, 16, int16s({1, 2, 3}));
    std::string badMagic = good;
    // Byte 8 is the W of WAVE, after RIFF and the 4-byte size.
    badMagic[8] = 'X';
    const std::string cases[] = {
        "",
        "RIFF",
        badMagic,
        good.substr(0, 30),                             // cut inside the format chunk
        wav(1, 1, 44100, 16, ""),                        // no samples
        wav(1, 3, 44100, 16, int16s({1, 2, 3})),         // three channels
        wav(2, 1, 44100, 16, int16s({1, 2, 3})),         // ADPCM
        wav(1, 1, 44100, 12, int16s({1, 2, 3})),         // odd sample size
        wav(1, 1, 0, 16, int16s({1, 2, 3})),             // no rate
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(decodeWav(cases[i])) << i;
}

TEST(DecodeWav, ACutOffFileKeepsTheWholeFramesThatArrived) {
    // Seven bytes arrive although the header promises 1007: three whole frames of 2 bytes, and one
    // odd byte that is dropped.
    auto cut = decodeWav(wav(1, 1, 44100, 16, int16s({100, 200, 300}) + "x", {}, 1000));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frames(), 3u);
}

TEST(AudioOut, WithoutAnInstalledOutputEveryPlayerIsRefused) {
    AudioOut::setShared(nullptr);
    EXPECT_FALSE(AudioOut::shared().makePlayer(wav(1, 1, 44100, 16, int16s({1}))));
    EXPECT_FALSE(AudioOut::shared().makeFilePlayer("/nonexistent.wav"));
}

}  // namespace
}  // namespace tevra
