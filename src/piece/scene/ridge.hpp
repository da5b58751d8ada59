// ridge — inside the renderer: the points of one terrain ridge along a run of
// columns, in the form the CPU runs fastest.
//
// Two passes: the rows of the segments' columns, then the points of the run.
// The plain forms are terrain.cpp's rowAt() and point(), one column at a time.
// The vector forms (vector.ipp, one per level: levels.hpp) give the same
// values and bytes four columns at a time: each lane forms every value with
// the plain form's operations in the plain form's order. A column whose point
// is neither hidden nor wholly inside the frame goes back to the plain form
// (plainPoint below), with the three others of its group of four.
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
};

// Columns lo to hi of r, in increasing order.
using pointsFn = void (*)(const run& r, int lo, int hi);

// The plain form's point of column k (terrain.cpp): the horizon is lowered in
// place, so horizon[k] is still the horizon before the ridge when a column's
// only point in the run comes to it.
void plainPoint(const run& r, int k);

// The columns first to last of the segment from (xa, ya) to (xb, yb).
struct span {
    int first, last;
    double xa, ya, xb, yb;
};

// The rows of each span at its columns, into rows[first..last], the spans in
// order; rows[last + 1..last + 3] may be written too, before the next span.
using rowsFn = void (*)(const span* spans, int count, double* rows);

}  // namespace piece::ridges
