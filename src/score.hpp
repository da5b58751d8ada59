// score — the music of Tuscabi, synthesized into a WAV image in memory.
//
//     std::vector<std::uint8_t> wav = soundtrack();   // 6,912,044 bytes
//
// soundtrack() plays 329 notes into a mix buffer of 72 s of interleaved
// stereo doubles at 24,000 frames a second (addVoice), then the master bus
// adds a cross-channel echo, saturates, fades and rounds the mix into a
// RIFF/WAVE image of 16-bit stereo PCM. The image is the same, byte for
// byte, on every call (on a given maths library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int rate = 24000;                       // frames a second
inline constexpr std::size_t mixLength = 3'456'000;      // doubles: 72 s of stereo
inline constexpr std::size_t imageSize = 6'912'044;      // bytes of the WAV image

enum kind { pluck = 0, bass = 1, pad = 2, kick = 3 };

// Adds one note into an interleaved stereo mix buffer (left at 2k, right at 2k + 1).
void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind);

// Frequency of a note number, 69 being 440 Hz.
double hz(int note);

// The finished WAV image of the whole piece.
std::vector<std::uint8_t> soundtrack();
