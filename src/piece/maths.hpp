// maths: the sines, cosines, exponentials, power and hyperbolic tangent of the piece,
// with the same bits on every compiler, CPU and platform (x86-64 native and mingw,
// WebAssembly).
//
// Why: the frames and the soundtrack are exact to the byte, and no two system maths
// libraries agree to the last bit. This unit is built from IEEE-754 double operations
// alone (+ - * /, comparisons, exact bit operations): no fused multiply-add, no x87,
// no long double, no call into a system maths library. It must be compiled with
// -ffp-contract=off and without -ffast-math, as the whole project is.
//
// Accuracy. Over the ranges below every result is within 1 ulp of the true value and
// almost every one is the correctly rounded double (tests/piece/maths_test.cpp measures
// both against MPFR and prints them). Where the true value is a double the result is
// that double:
//   sin(+0) = +0, sin(-0) = -0, cos(+-0) = 1, exp(+-0) = 1, tanh(+-0) = +-0,
//   exp2(k) = 2^k for every integer k in [-1074, 1023], pow(0, y) = 0 for y > 0,
//   pow(1, y) = 1, pow(x, 0) = 1.
// Every input, NaN, infinities, huge and subnormal values included, gives a defined,
// deterministic result; a NaN result is always the one quiet NaN 0x7ff8000000000000.
//
//   function    range fed by the piece   range of the fast path   elsewhere
//   sin, cos    |x| <= 1e5                |x| <= 2^19              within 1 ulp for every finite x
//                                                                  (slower reduction); NaN for
//                                                                  NaN and +-inf
//   exp         -40 <= x <= 0             |x| <= 708               within 1 ulp, also for the
//                                                                  subnormal results of
//                                                                  -745.2 < x < -708; 0 below,
//                                                                  +inf above 709.78; exp(-inf) = 0
//   exp2        -4 <= x <= 2              |x| <= 1020              as exp: within 1 ulp, 0 below
//                                                                  -1075, +inf from 1024 on
//   pow(x, y)   0 <= x <= 1, y = 1.2      x >= 2^-1022 with a      any y: within 1 ulp for x > 0
//                                         normal result            (subnormal x and results
//                                                                  included); pow(0, y) = 0 for
//                                                                  y > 0, +inf for y < 0; NaN for
//                                                                  x < 0 (the piece never raises
//                                                                  a negative number), for NaN x
//                                                                  or y unless pow(x, 0) or
//                                                                  pow(1, y); pow(+inf, y) = +inf
//                                                                  for y > 0, 0 for y < 0; y = +-inf
//                                                                  gives 0 or +inf
//   tanh        |x| <= 10                 every x but NaN          exactly +-1 from |x| = 22 on
//                                                                  (the true value rounds to +-1
//                                                                  from about 19.06)
//
// Many values at once: out[i] = f(in[i]) for i below the smaller of the two sizes,
// with the same bits as the one-value form, lane for lane. `in` and `out` may be the
// same array (but must not overlap otherwise). These run on SSE2 (every x86-64 CPU) or
// AVX2 (chosen at run time when the CPU has it), or one value at a time elsewhere;
// arguments outside a function's fast path are handed to the one-value form.
//
// Single thread use is the intended one; the one-value forms keep no state at all.
#pragma once

#include <span>

namespace maths {

double sin(double x);
double cos(double x);
double exp(double x);
double exp2(double x);           // 2^x; for pitches
double pow(double x, double y);  // x^y; the piece raises [0, 1] to 1.2
double tanh(double x);

void sin(std::span<const double> in, std::span<double> out);
void cos(std::span<const double> in, std::span<double> out);
void sincos(std::span<const double> in, std::span<double> sines, std::span<double> cosines);
void exp(std::span<const double> in, std::span<double> out);
void tanh(std::span<const double> in, std::span<double> out);
void pow(std::span<const double> x, double y, std::span<double> out);

// The vector level the many-value forms run at. By default the best this build and
// CPU offer; tests and benchmarks may force another to compare them. The results are
// the same at every level: only the speed differs.
enum class vectorLevel { scalar, sse2, avx2 };
const char* level();                  // "avx2", "sse2" or "scalar"
vectorLevel bestLevel();
bool forceLevel(vectorLevel wanted);  // false, and nothing changes, if unavailable here

}  // namespace maths
