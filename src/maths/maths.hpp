// maths: the sines, cosines, exponentials, power and hyperbolic tangent of the piece,
// with the same bits on every compiler, CPU and platform (x86-64 native and mingw-w64,
// WebAssembly).
//
// Why: frames and soundtrack are exact to the byte, and no two system maths libraries
// agree to the last bit. This unit is built from IEEE-754 double operations alone
// (+ - * /, comparisons, exact bit and integer operations): no fused multiply-add, no
// x87, no long double, no call into a system maths library. Compile it, as the whole
// project, with -ffp-contract=off and without -ffast-math.
//
// Accuracy. Every result is within 1 ulp of the true value, and almost all are the
// correctly rounded double: over the ranges below, at most 0.5 ulp off and more than
// 99.99% correctly rounded (tests/maths/maths_test.cpp measures both against MPFR and
// prints them). Where the true value is a double the result is that double:
//   sin(+0) = +0, sin(-0) = -0, cos(+-0) = 1, exp(+-0) = 1, tanh(+-0) = +-0,
//   exp2(k) = 2^k for every integer k in [-1074, 1023],
//   pow(0, y) = 0 for y > 0, pow(1, y) = 1 and pow(x, 0) = 1 for every x and y.
// sin stays positive on (0, pi), so pow(sin(...), 1.2) never meets a negative base.
//
//   function   the piece feeds it    fast path              elsewhere
//   sin, cos   |x| <= 1e5            |x| <= 2^19            any finite x (a slower exact
//                                                           reduction); NaN for NaN, +-inf
//   exp        -40 <= x <= 0         |x| <= 708             subnormal results down to
//                                                           x = -745.13, then 0; +inf
//                                                           above 709.78; exp(-inf) = 0
//   exp2       -4 <= x <= 2          |x| <= 1020            subnormal results down to
//                                                           -1074, 0 from -1075 down;
//                                                           +inf from 1024 on
//   pow(x, y)  0 <= x <= 1, y = 1.2  x >= 2^-1022 and       any x > 0 and y, subnormal x
//                                    |y log x| <= 708       and results included. x < 0
//                                                           gives NaN (the piece raises no
//                                                           negative number); +-0^y is 0
//                                                           for y > 0, +inf for y < 0;
//                                                           (+inf)^y is +inf for y > 0, 0
//                                                           for y < 0; x^(+-inf) is 0 or
//                                                           +inf; NaN for a NaN x or y but
//                                                           in pow(x, 0) and pow(1, y)
//   tanh       |x| <= 10             every x but NaN        exactly +-1 from |x| = 22 (the
//                                                           true value rounds to +-1 from
//                                                           |x| = 19.06)
//
// Every input gives a defined, deterministic result; a NaN result is always the quiet
// NaN 0x7ff8000000000000, whatever NaN came in.
//
// Many values at once: out[i] = f(in[i]) for i below the smaller size, the same bits as
// the one-value form, lane for lane. `in` and `out` may be the same array but must not
// overlap otherwise; sincos's `sines` and `cosines` must be two arrays, either of which
// may be `in`. They run at the vector level in use (simd.hpp): 256 bits (AVX2) in about
// a third of the one-value form's time (bench/maths_bench.cpp), 128 bits (SSE2, NEON,
// WebAssembly SIMD), else one value at a time. Arguments off a function's fast path are
// handed to the one-value form: slower, as exact. There is no many-value exp2: the
// piece needs it for 53 pitches.
//
// Threads: the one-value forms keep no state. The many-value forms read one shared
// setting, the vector level (simd::scopedLevel changes it for every thread).
#pragma once

#include <span>

namespace maths {

double sin(double x);
double cos(double x);
double exp(double x);
double exp2(double x);           // 2^x
double pow(double x, double y);  // x^y
double tanh(double x);

void sin(std::span<const double> in, std::span<double> out);
void cos(std::span<const double> in, std::span<double> out);
void sincos(std::span<const double> in, std::span<double> sines, std::span<double> cosines);
void exp(std::span<const double> in, std::span<double> out);
void tanh(std::span<const double> in, std::span<double> out);
void pow(std::span<const double> x, double y, std::span<double> out);

}  // namespace maths
