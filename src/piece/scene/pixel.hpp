// pixel — inside the renderer: one pixel's blend, and the integer forms of the
// doubles that index pixels. Every layer's pixel writes end here; all of it is
// inline, so each layer's loops keep it in registers.
#pragma once

#include "scene.hpp"

#include <bit>
#include <climits>
#include <cstdint>

namespace piece::raster {

constexpr int outside = INT_MIN;  // an index outside every frame
constexpr int rowBytes = screen::width * 4;

// The sea and the fade move whole pixels as 32-bit words, blue in the low byte.
static_assert(std::endian::native == std::endian::little);

// Truncation toward zero that stays defined for any double: values that are
// no int (NaN, infinities, huge) become `outside`, which dot() skips.
inline int whole(double v) { return v > -2147483647.0 && v < 2147483647.0 ? int(v) : outside; }

// floor() and ceil() for values already known to fit an int: the same
// doubles as the library's, without a call per sample.
inline int floorInt(double v) {
    int i = int(v);
    return i - int(double(i) > v);
}
inline int ceilInt(double v) {
    int i = int(v);
    return i + int(double(i) < v);
}

// True when blending toward c with weights from 0 up to `weight` keeps every
// value between the old byte and the colour, so within 0-255. Every layer's
// calls are; the check is made once per call, not per byte.
inline bool tame(const colour& c, double weight) {
    return weight > 0 && weight <= 1 && c.red >= 0 && c.red <= 255 && c.green >= 0 && c.green <= 255 &&
           c.blue >= 0 && c.blue <= 255;
}

// Byte values as doubles: a load where a conversion would cost more.
struct byteValues {
    double of[256];
    constexpr byteValues() : of{} {
        for (int b = 0; b < 256; b++) of[b] = b;
    }
};
inline constexpr byteValues asDouble;

// Blends one byte: truncation, then the low 8 bits. Untamed calls (weights
// above 1, colours outside 0-255 or NaN) are clamped to +-1e18 first, NaN to
// -1e18, whose low 8 bits are 0, so the conversion stays defined.
template <bool tamed>
inline void blendByte(std::uint8_t& b, double c, double weight) {
    double old = asDouble.of[b];
    double v = (c - old) * weight + old;
    if constexpr (!tamed) {
        v = v > -1e18 ? v : -1e18;
        v = v < 1e18 ? v : 1e18;
    }
    b = std::uint8_t(std::int64_t(v));
}

// dot() without the bounds test, for callers that know the pixel is inside.
template <bool tamed>
inline void paint(std::uint8_t* p, const colour& c, double weight) {
    if (!(weight > 0)) return;
    blendByte<tamed>(p[0], c.blue, weight);
    blendByte<tamed>(p[1], c.green, weight);
    blendByte<tamed>(p[2], c.red, weight);
}

// Two pixels blended toward one colour, tamed calls only: paint() for each,
// without its test of the weight: a weight of 0 needs no skipping here,
// (c - old) * 0 + old being old.
inline void paintPair(std::uint8_t* p, std::uint8_t* q, const colour& c, double wp, double wq) {
    blendByte<true>(p[0], c.blue, wp);
    blendByte<true>(p[1], c.green, wp);
    blendByte<true>(p[2], c.red, wp);
    blendByte<true>(q[0], c.blue, wq);
    blendByte<true>(q[1], c.green, wq);
    blendByte<true>(q[2], c.red, wq);
}

}  // namespace piece::raster
