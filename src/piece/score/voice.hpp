// The voices inside the synthesizer: where a note lands in a buffer, what the notes of one kind and
// duration share, and a note's values a stretch of frames at a time. addVoice (score.hpp) is one
// note through these; soundtrack() sends every note of the piece through them a block at a time.
//
//   note     where a note lands (frames s0 + i, i in [begin, end)), its gains and angular rate
//   shape    what every note of one kind and duration has in common, computed once
//   scratch  the arrays of one stretch of frames
//   addPart  adds the frames of a note that fall in a part of a buffer
#pragma once

#include "score.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace piece::synth {

inline constexpr double twoPi = 6.283185307179586;
inline constexpr double pi = 3.141592653589793;

// Frames worked on at once: the arrays of one stretch stay in the first-level caches.
inline constexpr long long stretch = 1024;

// The arrays of one stretch: 48 KB, kept off the stack.
struct scratch {
    double t[stretch], u[stretch], partials[3 * stretch], v[stretch];
};

// t = i / 24000 for the frames i0, i0 + 1, ... of a note.
void timesFrom(long long i0, std::span<double> t);

// What every note of one kind and duration has in common, frame by frame:
//   pluck  the three decays exp(-2.6t), exp(-5.1t), exp(-8t)
//   bass   the envelope (min(1, t/0.06) * min(1, (duration - t)/0.17)) * exp(-0.65t)
//   pad    the envelope sin((t pi) / duration)^1.2
//   kick   the whole value, which no frequency changes
// so that the notes themselves only add their partials' sines.
struct shape {
    int kind;
    double duration;
    std::vector<double> first, second, third;  // the second and third: the pluck's decays only

    // `frames` values, worked out a stretch at a time in `s`.
    shape(int kind, double duration, long long frames, scratch& s);
};

// One note: where it lands, frames s0 + i of the buffer for i in [begin, end),
// and how it sounds.
struct note {
    long long s0 = 0, begin = 0, end = 0;
    double left = 0, right = 0;
    int kind = -1;
    double w = 0;  // the angular rate, 2 pi times the frequency
    const shape* form = nullptr;
    // Where the note's values (8 bytes each, from its frame 0) are kept for later notes of the same
    // waveform, or taken from an earlier one: null when neither. Bytes, as the image's own storage
    // holds some of them.
    std::uint8_t* kept = nullptr;
    bool computes = true;  // false: its values are in `kept` already
};

// A note in a buffer of `size` doubles (size / 2 frames); begin >= end when nothing of it sounds
// there.
note place(std::size_t size, double start, double duration, double frequency, double gain, double pan, int kind);

// Adds the frames of note n that fall in [from, to) of the buffer; `frames`
// is the buffer's frame `from`. Values kept from an earlier note are taken as
// they are; computed ones are kept when the note has somewhere to keep them.
void addPart(const note& n, long long from, long long to, double* frames, scratch& s);

}  // namespace piece::synth
