// ridge — inside the renderer: the points of one terrain ridge along a run of
// columns, in the form the CPU runs fastest.
//
// Two passes: the rows of the segments' columns, then the points of the run.
// The plain forms are scene.cpp's rowAt() and point(), one column at a time.
// The vector forms (scene_vector.ipp, one per level: scene_levels.hpp) give
// the same values and bytes four columns at a time: each lane forms every
// value with the plain form's operations in the plain form's order. A column
// whose point is neither hidden nor wholly inside the frame goes back to the
// plain form, with the three others of its group of four.
#pragma once

#include <cstdint>

namespace piece::ridges {

// One ridge's run of points: tamed colour and weight (both within range).
struct run {
    std::uint8_t* bytes;      // the frame
    double* horizon;          // by column: the horizon before the ridge, lowered in place by its visible points
    const double* rows;       // the ridge's row at each column; NaN: no point
    double blue, green, red;  // the ridge's colour
    double weight;
    void (*plain)(void* ridge, int k);  // the plain form's point of column k
    void* ridge;
};

// Columns lo to hi of r, in increasing order.
using pointsFn = void (*)(const run& r, int lo, int hi);

// The columns first to last of the segment from (xa, ya) to (xb, yb).
struct span {
    int first, last;
    double xa, ya, xb, yb;
};

// The rows of each span at its columns, into rows[first..last], the spans in
// order; rows[last + 1..last + 3] may be written too, before the next span.
using rowsFn = void (*)(const span* spans, int count, double* rows);

}  // namespace piece::ridges
