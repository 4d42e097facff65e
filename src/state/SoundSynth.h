#pragma once
// The sounds made when a sound's file is missing: a whoosh, a firework burst and a three-note
// chime, mono at 44100 samples per second, the same to the sample on every run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevra::SoundSynth {

inline constexpr int kSampleRate = 44100;

// 1.2 s of filtered noise swelling and fading (52920 samples), peak 0.3.
std::vector<float> whoosh();
// 2.2 s bang, rumble, crackles and two echoes (97020 samples), peak 0.7; the name seeds it.
std::vector<float> burst(std::string_view name);
// 1.5 s of three bell notes (66150 samples), peak 0.55.
std::vector<float> chime();

// h = h × 31 + byte over the UTF-8 bytes, wrapping.
uint64_t burstSeed(std::string_view name);

// Scales to `peak` and fades the last 1323 samples (30 ms) out.
void normalize(std::vector<float>& samples, float peak);

// 16-bit mono PCM WAV at 44100 Hz: a 44-byte header, then the samples.
std::string wav(const std::vector<float>& samples);

}  // namespace tevra::SoundSynth
