/*
 * Turns RIFF WAV bytes into interleaved float samples and keeps the one pointer through which the
 * program reaches its sound output. The decoder walks the chunks, remembers the format fields,
 * stops at the sample data, then checks those fields together and converts sample by sample, so
 * the format chunk has to come before the data. Until an output is installed, callers get one that
 * refuses every sound. The pointer is neither owned nor locked: whoever installs an output keeps
 * it alive.
 */
#include "platform/AudioOut.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tevra {

namespace {

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Refuses every sound: the output until the program installs a real one.
class NoAudioOut final : public AudioOut {
public:
    std::shared_ptr<AudioPlayer> makePlayer(std::string_view) override { return nullptr; }
    std::shared_ptr<AudioPlayer> makeFilePlayer(const std::filesystem::path&) override { return nullptr; }
};

NoAudioOut g_noAudio;
AudioOut* g_shared = nullptr;

}  // namespace

AudioOut& AudioOut::shared() { return g_shared ? *g_shared : g_noAudio; }
// Null is allowed and brings the refusing output back.
void AudioOut::setShared(AudioOut* out) { g_shared = out; }

std::optional<PcmSound> decodeWav(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;

    int format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        const size_t chunkSize = le32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the declared size and the bytes present must cover the fields read below.
            if (chunkSize < 16 || available < 16) return std::nullopt;
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            blockAlign = le16(chunk + 20);
            bits = le16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
            if (format == 0xFFFE) {
                if (chunkSize < 40 || available < 40) return std::nullopt;
                format = le16(chunk + 32);
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = std::min(chunkSize, available);  // a cut-off file keeps what arrived
            break;
        }
        if (chunkSize > available) return std::nullopt;
        // Chunks start at even offsets: a 5-byte body at 20 puts the next header at 26.
        pos = body + chunkSize + (chunkSize & 1);
    }
    // Without an earlier format chunk channels is still 0, so that case ends here too.
    if (!samples || channels < 1 || channels > 2 || rate < 1000 || rate > 384000) return std::nullopt;
    const bool isFloat = format == 3 && bits == 32;
    const bool isInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isInt) return std::nullopt;
    const int bytesPerSample = bits / 8;
    // Also keeps the divisor below from being zero; 24-bit stereo must give 6.
    if (blockAlign != bytesPerSample * channels) return std::nullopt;

    // Whole frames count: 10 bytes of 16-bit stereo make 2 frames and the last 2 bytes are
    // dropped.
    const size_t frames = sampleBytes / size_t(blockAlign);
    if (frames == 0) return std::nullopt;
    PcmSound out;
    out.sampleRate = int(rate);
    out.channels = channels;
    out.samples.resize(frames * size_t(channels));
    for (size_t i = 0; i < out.samples.size(); ++i) {
        const unsigned char* p = samples + i * size_t(bytesPerSample);
        float v = 0;
        if (isFloat) {
            uint32_t u = le32(p);
            std::memcpy(&v, &u, 4);
            if (!(v == v)) v = 0;  // NaN
        } else if (bits == 8) {
            // 8-bit samples are unsigned around 128: 0 becomes −1, 128 becomes 0.
            v = (int(p[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            v = int16_t(le16(p)) / 32768.0f;
        } else if (bits == 24) {
            // The sample sits in the top three bytes so that shifting back extends its sign: FF FF
            // FF gives −1.
            const int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            v = float(s / 8388608.0);
        } else {
            v = float(int32_t(le32(p)) / 2147483648.0);
        }
        out.samples[i] = std::max(-1.0f, std::min(1.0f, v));
    }
    return out;
}

}  // namespace tevra
