// maths — the sines, cosines, exponentials, powers and hyperbolic tangents of
// the piece, one value at a time or many at once.
//
//     double s = maths::sin(x);
//     maths::sin(phases, sines);          // sines[i] = maths::sin(phases[i])
//
// The forms for many values give, lane for lane, the bits of the form for one
// value, so a loop may use either. In the many-value forms `in` and `out` may
// be the same span (not otherwise overlapping); `out` is at least as long as
// `in`.
//
// fmod, floor, ceil, round, trunc, sqrt and fabs are exact operations and
// stay the standard ones.
#pragma once

#include <span>

namespace maths {

double sin(double x);
double cos(double x);
double exp(double x);
double exp2(double x);           // 2^x, exact for integer x
double pow(double x, double y);  // x in [0, 1], y = 1.2 as the piece uses it
double tanh(double x);

void sin(std::span<const double> in, std::span<double> out);
void cos(std::span<const double> in, std::span<double> out);
void sincos(std::span<const double> in, std::span<double> sines, std::span<double> cosines);
void exp(std::span<const double> in, std::span<double> out);
void tanh(std::span<const double> in, std::span<double> out);
void pow(std::span<const double> x, double y, std::span<double> out);

}  // namespace maths
