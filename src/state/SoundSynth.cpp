/*
 * Computes three sound effects sample by sample and packs samples into a WAV file held in a
 * string. The noise comes from a generator with a fixed seed for the whoosh and a seed taken from
 * the name for the burst, so the number and order of draws are part of each sound. Each generator
 * builds its raw signal first and scales it to its peak last, because the raw sums have no fixed
 * bound. The result then goes to wav, which clamps whatever still lies outside −1 to 1.
 */
#include "state/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/SplitMix64.h"

namespace tevra::SoundSynth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

float largestMagnitude(const std::vector<float>& samples) {
    float m = 0;
    for (const float s : samples) m = std::max(m, std::abs(s));
    return m;
}

// Low byte first, as RIFF requires, whatever the byte order of the machine.
void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

}  // namespace

uint64_t burstSeed(std::string_view name) {
    uint64_t h = 0;
    // The cast makes bytes above 127 count as positive even where char is signed. "ab" gives 97 ×
    // 31 + 98 = 3105.
    for (const char c : name) h = h * 31 + uint8_t(c);
    return h;
}

void normalize(std::vector<float>& samples, float peak) {
    if (samples.empty()) return;
    const float m = largestMagnitude(samples);
    // An all-silent buffer gets gain 0 instead of a division by zero.
    const float gain = m > 0 ? peak / m : 0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
        const float left = float(n - i);
        // left counts down from n to 1, so at 441 samples from the end the factor is 1/3 and the
        // last sample is almost, not exactly, zero.
        samples[i] *= left / 1323 < 1 ? gain * left / 1323 : gain;
    }
}

std::vector<float> whoosh() {
    constexpr int n = 52920;
    std::vector<float> out(n);
    SplitMix64 rng(7);
    double l1 = 0, l2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double p = t / 1.2;
        // Two draws per sample, noise first; adding, removing or swapping a draw changes the whole
        // sound.
        const double noise = 2 * rng.nextUnit() - 1;
        const double b = rng.nextUnit();
        const double f = 0.06 + 0.3 * p;
        // Two smoothing filters in a row; their difference keeps a band of the noise, which moves
        // upward as f grows from 0.06 to 0.36.
        l1 += (noise - l1) * f;
        l2 += (l1 - l2) * f * 0.2;
        const double modulation = 1 + 0.18 * std::sin(kTwoPi * 23 * t) * b;
        // Rises over 80 ms, holds until 0.72 s (p = 0.6), then falls in a straight line to zero;
        // at p = 0.8 the factor is 0.5.
        const double envelope = std::min(t / 0.08, 1.0) * (p < 0.6 ? 1.0 : std::max(0.0, 1 - (p - 0.6) / 0.4));
        out[size_t(i)] = float((l1 - l2) * modulation * envelope);
    }
    normalize(out, 0.3f);
    return out;
}

std::vector<float> burst(std::string_view name) {
    constexpr int n = 97020;
    std::vector<double> value(n);
    SplitMix64 rng(burstSeed(name));

    // Bang, low rumble and a band of hiss, from one noise source.
    double a = 0, b = 0, s = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double noise = 2 * rng.nextUnit() - 1;
        a += (noise - a) * 0.15;
        b += (noise - b) * 0.04;
        s += (a - s) * 0.03;
        value[size_t(i)] = std::exp(-t / 0.003) * noise + 11 * b * std::exp(-7 * t) * std::min(t / 0.002, 1.0) +
                           1.8 * (a - s) * std::exp(-3.2 * t);
    }

    // Crackles of the falling sparks.
    const int count = int(60 * rng.nextUnit()) + 110;
    // Carried over from one crackle to the next; w − c keeps the sharp, high part of the noise.
    double c = 0;
    for (int j = 0; j < count; ++j) {
        const double u = rng.nextUnit();
        // Squaring u crowds the crackles toward the beginning: u = 0.5 starts at 0.7 s, not 1.1 s,
        // and the same u later scales the loudness by 0.7.
        const int start = int((0.3 + 1.6 * u * u) * kSampleRate);
        const int length = int(120 * rng.nextUnit()) + 40;
        const double amplitude = (0.12 + 0.3 * rng.nextUnit()) * (1 - 0.6 * u);
        for (int k = 0; k < length; ++k) {
            if (start + k >= n) continue;
            const double w = 2 * rng.nextUnit() - 1;
            c += (w - c) * 0.4;
            value[size_t(start + k)] += (w - c) * amplitude * std::exp(-4.0 * k / length);
        }
    }

    // Two echoes off the surroundings, 90 ms and 210 ms, read from the dry signal.
    std::vector<float> out(n);
    for (int k = 0; k < n; ++k) {
        double v = value[size_t(k)];
        // Before 90 ms there is no earlier sample to read, so the echo is left out.
        if (k >= 3969) v += 0.28 * value[size_t(k - 3969)];
        if (k >= 9261) v += 0.14 * value[size_t(k - 9261)];
        out[size_t(k)] = float(v);
    }
    normalize(out, 0.7f);
    return out;
}

std::vector<float> chime() {
    constexpr int n = 66150;
    struct Partial {
        double ratio, amplitude, decay;
    };
    // Higher partials decay faster, so the tone mellows as it rings. The highest, 1568 × 4.07 or
    // about 6382 Hz, stays below half the sample rate.
    static constexpr Partial kPartials[] = {{1, 1, 2.2}, {2, 0.35, 3.2}, {2.76, 0.22, 4.5}, {4.07, 0.08, 7}};
    struct Note {
        double frequency, start;
    };
    static constexpr Note kNotes[] = {{1046.5, 0}, {1318.5, 0.08}, {1568.0, 0.16}};

    std::vector<float> out(n, 0.0f);
    for (const Note& note : kNotes) {
        // Notes start 80 ms apart and are added together, each ringing on to the end of the
        // buffer.
        const int first = int(note.start * kSampleRate);
        for (int i = first; i < n; ++i) {
            const double tau = double(i - first) / kSampleRate;
            double sum = 0;
            for (const Partial& p : kPartials)
                sum += p.amplitude * std::exp(-p.decay * tau) * std::sin(kTwoPi * note.frequency * p.ratio * tau);
            out[size_t(i)] += float(std::min(tau / 0.004, 1.0) * sum);
        }
    }
    const float m = largestMagnitude(out);
    const float gain = m > 0 ? 0.55f / m : 0;
    // Does not use normalize because the fade here is longer, 2205 samples or 50 ms.
    for (int i = 0; i < n; ++i) out[size_t(i)] *= gain * std::min(float(n - i) / 2205, 1.0f);
    return out;
}

std::string wav(const std::vector<float>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out the first eight bytes: a chime has 132300 data bytes, so 132336 is
    // written and the string is 132344 bytes long.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    // Clamping comes first because a value beyond the 16-bit range could not be converted; −1
    // becomes −32767.
    for (const float s : samples) put16(out, uint16_t(int16_t(std::clamp(s, -1.0f, 1.0f) * 32767)));
    return out;
}

}  // namespace tevra::SoundSynth
