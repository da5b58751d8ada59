// The block mixing inside the synthesizer. soundtrack() (score.hpp) is soundtrackWith(arenaBytes);
// the other forms let the benchmark weigh what the reuse planner brings, and the tests check that
// no plan changes a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace piece::synth {

// The WAV image of the whole piece, with the reuse planner given an arena of `arenaLimit` bytes, or
// without the planner (every note computing its own values) when there is none.
std::vector<std::uint8_t> soundtrackWith(std::optional<std::size_t> arenaLimit);

}  // namespace piece::synth
