// The reuse planner inside the synthesizer: which notes keep their values for a later note of the
// same waveform, which take them, and where the values lie meanwhile.
//
// The score repeats itself, so most notes' values (before gain and pan) were heard before: a
// waveform is a kind, duration and frequency. Keeping a waveform's values for a later note costs
// its length in doubles for as long as they are kept, so only so much is kept at once. Each note
// may take its values from the note of its waveform before it; those links are chosen shortest
// wait first, while what is kept fits: a waveform is held from the first block of a run of links
// to the last, at a place that no waveform held at the same time shares. There are two places to
// hold values: the part of the WAV image that the bus has not reached yet (free, as its pages
// must be touched anyway: from its end backwards, as far as the last block that the run is held
// for leaves), and an arena, left unzeroed: every value is written before it is read.
//
// What it brings, soundtrack() on one core (bench/score_bench.cpp, reuse, with the heap's memory
// kept between runs: GLIBC_TUNABLES=glibc.malloc.mmap_threshold=100000000):
//
//   no planner, every note computes its values     230-245 ms
//   the image's free part alone                    180 ms
//   and an arena of 3 MB                           150 ms
//                   6 MB (soundtrack())            128 ms
//                  12 MB                           85-90 ms
//
// Past 6 MB it still pays where memory is warm, but every page first touched costs a page fault
// (15-70 us on a loaded virtual machine, about 10 us under Wine), which a fresh process pays in
// full: there a 12 MB arena measured no faster than 6 MB, and holds 5 MB more.
#pragma once

#include "voice.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace piece::synth {

// The arena of soundtrack().
inline constexpr std::size_t arenaBytes = 6'000'000;

// Sets the `kept` and `computes` of the notes (in the score's order, every note with its shape),
// placing kept values in `samples` (the image's samples, before the bus writes them, a block of
// `delay` frames at a time from the start) or in an arena of at most `arenaLimit` bytes, which it
// returns: it must outlive the mixing.
std::unique_ptr<std::uint8_t[]> planReuse(std::vector<note>& notes, std::span<std::uint8_t> samples,
                                          std::size_t arenaLimit);

}  // namespace piece::synth
