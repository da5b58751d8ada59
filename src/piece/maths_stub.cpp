// A stand-in for the maths unit: the system library's functions, one value at
// a time. It gives the bits the piece had before, so the callers can move to
// this interface now.
#include "maths.hpp"

#include <cmath>
#include <cstddef>

namespace maths {

double sin(double x) { return std::sin(x); }
double cos(double x) { return std::cos(x); }
double exp(double x) { return std::exp(x); }
double exp2(double x) { return std::pow(2.0, x); }  // the bits hz() had
double pow(double x, double y) { return std::pow(x, y); }
double tanh(double x) { return std::tanh(x); }

namespace {
template <double (*f)(double)>
void each(std::span<const double> in, std::span<double> out) {
    for (std::size_t i = 0; i < in.size(); i++) out[i] = f(in[i]);
}
}  // namespace

void sin(std::span<const double> in, std::span<double> out) { each<sin>(in, out); }
void cos(std::span<const double> in, std::span<double> out) { each<cos>(in, out); }
void exp(std::span<const double> in, std::span<double> out) { each<exp>(in, out); }
void tanh(std::span<const double> in, std::span<double> out) { each<tanh>(in, out); }

void sincos(std::span<const double> in, std::span<double> sines, std::span<double> cosines) {
    for (std::size_t i = 0; i < in.size(); i++) {
        double x = in[i];  // read before either store: in may be sines or cosines
        sines[i] = std::sin(x);
        cosines[i] = std::cos(x);
    }
}

void pow(std::span<const double> x, double y, std::span<double> out) {
    for (std::size_t i = 0; i < x.size(); i++) out[i] = std::pow(x[i], y);
}

}  // namespace maths
