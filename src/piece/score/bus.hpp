// The master bus inside the synthesizer: the echo, saturation, fade and rounding of one block of
// the mix into its place in the WAV image. master() (score.hpp) runs it over a whole mix;
// soundtrack() over each block as soon as every note has been added into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace piece::synth {

// The echo's delay, 0.45 s. The bus works in blocks of this many frames, so
// every echo a block takes comes from the block before it.
inline constexpr std::size_t delay = 10'800;

// The bus over one block of the mix, at most `delay` frames from frame
// `first`: the echo from `earlier` (the block a delay before, its own echo
// added; null before frame `delay`) added into the block, then each sample
// saturated, faded and stored at `samples`, the block's place in the image.
void masterBlock(std::span<double> block, const double* earlier, std::size_t first, std::uint8_t* samples);

}  // namespace piece::synth
