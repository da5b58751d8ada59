// stroke — inside the renderer: a chain of line segments (a ring, a rib and
// its tendril), each drawn as line() draws it, in the form the CPU runs
// fastest.
//
// The plain form is raster.cpp's line() for each segment in turn, pixel by
// pixel. The vector form (vector.ipp, one per level: levels.hpp) blends the
// four pixels of a sample's 2x2 block in the lanes of one vector, each lane
// with the plain form's operations in the plain form's order, the samples in
// the plain form's order. Neighbouring samples' blocks overlap, so each sample
// waits for the one before: the vector form keeps the block in registers from
// one sample to the next, across the segments of the chain, instead of through
// the frame. A sample whose block crosses the frame's edge, and a segment that
// is no tamed stroke, go back to the plain form (the two functions below).
#pragma once

#include <cstdint>

namespace piece::strokes {

// One segment from (x0, y0) to (x1, y1). A tamed stroke has n >= 1 steps of
// (sx, sy), samples i = 0 to n at the running sums from (x0, y0), colour
// channels within 0-255 and a weight in (0, 1]; n = 0 marks any other segment.
struct step {
    double x0, y0, x1, y1, sx, sy;
    int n;
    double blue, green, red, weight;
};

struct chain {
    std::uint8_t* bytes;  // the frame
    const step* steps;
    int count;
};

using chainFn = void (*)(const chain& c);

// The plain form (raster.cpp), for what a vector form hands back: the sample
// of s at (x, y) whose block crosses the frame's edge, and the whole of a
// segment that is no tamed stroke.
void edgeSample(std::uint8_t* bytes, const step& s, double x, double y);
void plainSegment(std::uint8_t* bytes, const step& s);

}  // namespace piece::strokes
