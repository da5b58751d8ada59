// reference — the renderer and the synthesizer as first written, every formula
// evaluated where it stands. Slow and plain on purpose: the optimised core must
// match them byte for byte (tests), and is measured against them (benchmarks).
//
// Their sines, cosines, exponentials, power and tanh are the piece's own
// (maths.hpp), one value at a time: the referee judges how the core arranges
// its formulas, not whether two maths libraries agree in the last bit (the
// maths has its own tests, against MPFR). Everything else they compute with
// (sqrt, floor, fmod, round) is exact in IEEE arithmetic on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace reference {

// The frame for t seconds into a 960x540 bgr0 buffer, as piece::screen::draw.
void draw(std::uint8_t* frame, double t);

// One note into a mix, as piece::addVoice.
void addVoice(std::span<double> buffer, double start, double duration, double frequency, double gain, double pan,
              int kind);
// The master bus, as piece::master.
std::vector<std::uint8_t> master(std::span<double> mix);
// The WAV image of the piece, as piece::soundtrack.
std::vector<std::uint8_t> soundtrack();

}  // namespace reference
