// piece — what the picture, the sound and every host of Tuscabi share.
//
// The piece lasts `length` seconds and shows at most `framesPerSecond` frames
// of `width` x `height` pixels. Everything on screen and in the soundtrack
// comes and goes through fade windows built from ease():
//
//     ease(t, a, b)                   0 up to a, a smoothstep over a..a+b, 1 after
//     fadeWindow(t, a, b, c, d)       ease(t, a, b) * (1 - ease(t, c, d)):
//                                     rises over a..a+b, holds, falls over c..c+d
//
// All of it is pure arithmetic on doubles, evaluated in the order written
// (build with -ffp-contract=off: a fused multiply-add moves pixels and samples).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace piece {

inline constexpr double length = 72;        // seconds
inline constexpr int framesPerSecond = 30;  // at most
inline constexpr int width = 960;           // pixels of a frame
inline constexpr int height = 540;

// The frames of a timeline at `fps`: t = k / fps for every k with t < length,
// each lasting 1 / fps, so 72 s at any whole rate.
static_assert(length == double(int(length)), "a whole number of seconds");
constexpr int frameCount(int fps) { return int(length) * fps; }

// max(0, min(1, x)).
double clip(double x);
// Smoothstep of clip((x - a) / b), formed as (3 - (c + c)) * (c * c): 0 up to a, 1 from a + b on.
double ease(double x, double a, double b);
// a + (b - a) * u, u not clamped.
double mix(double a, double b, double u);
// Rises over a..a+b, holds at 1, falls over c..c+d (a + b <= c at every use).
double fadeWindow(double t, double a, double b, double c, double d);

// x - n * y for the integer n = trunc(x / y): the remainder with the sign of x,
// exactly as std::fmod gives it (NaN when y is 0 or x endless), worked out on
// the bits with integer operations, since some platforms' fmod runs on the x87.
double remainderTowardZero(double x, double y);

// One code point of UTF-8 text from byte `at`, which moves past it. A byte
// that does not begin a well-formed sequence is U+FFFD and moves `at` by one.
std::int32_t decode(std::string_view text, std::size_t& at);

}  // namespace piece
