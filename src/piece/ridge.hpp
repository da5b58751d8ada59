// ridge — inside the renderer: the points of one terrain ridge along a run of
// columns, in the form the CPU runs fastest.
//
// The plain form is scene.cpp's point(), one column at a time (its two pixels
// in the lanes of one SSE2 vector). pointsAvx2 (ridge_avx2.cpp, compiled with
// -mavx2) gives the same bytes four columns at a time: each lane forms every
// value with the plain form's operations in the plain form's order. A column
// whose point is neither hidden nor wholly inside the frame goes back to the
// plain form, with the three others of its group of four.
//
// Which form runs is chosen once: `fastest`, set by the platform's
// ridge_dispatch_*.cpp (CMake picks the file), is pointsAvx2 where the build
// and the CPU have AVX2, else null for the plain form. Tests may set it to
// null to check the plain form.
//
// ridge_avx2.cpp is compiled for AVX2, so nothing it shares with the other
// files may be inline code (a copy compiled for AVX2 could be the one the
// linker keeps): plain data and function pointers only.
#pragma once

#include <cstdint>

namespace piece::ridges {

// One ridge's run of points: tamed colour and weight (both within range).
struct run {
    std::uint8_t* bytes;      // the frame
    const double* horizon;    // the horizon before the ridge, by column
    double* working;          // the horizon the ridge leaves, by column
    const double* rows;       // the ridge's row at each column; NaN: no point
    double blue, green, red;  // the ridge's colour
    double weight;
    void (*plain)(void* ridge, int k);  // the plain form's point of column k
    void* ridge;
};

// Columns lo to hi of r, in increasing order.
using pointsFn = void (*)(const run& r, int lo, int hi);

void pointsAvx2(const run& r, int lo, int hi);

extern pointsFn fastest;

}  // namespace piece::ridges
