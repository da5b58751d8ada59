// maths_inputs — the maths tests' arguments: fixed seeds, so every run and platform draws the same.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace mathsInputs {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

inline std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

using values = std::vector<double>;

inline values uniform(double low, double high, std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> pick(low, high);
    values v(count);
    for (double& x : v) x = pick(random);
    return v;
}

// Magnitudes spread evenly over the binades 2^low .. 2^high (subnormals below -1022),
// with random signs when `bothSigns`.
inline values binades(int low, int high, std::size_t count, unsigned seed, bool bothSigns = true) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> exponent(low, high);
    std::uniform_real_distribution<double> mantissa(1, 2);
    values v(count);
    for (double& x : v) {
        x = std::ldexp(mantissa(random), exponent(random));
        if (bothSigns && random() % 2) x = -x;
    }
    return v;
}

// The doubles nearest k·pi/2 and their neighbours: the largest cancellation in the
// argument reduction. k·pi/2 from pi/2 as a sum of two doubles, the product with the
// first exact (Dekker's split, no fused multiply-add): for k below 2^20 the sum
// rounds to the nearest double but in ties far rarer than these draws.
inline values nearMultiplesOfHalfPi(long kMax, std::size_t count, unsigned seed) {
    constexpr double halfPiHi = 0x1.921fb54442d18p0, halfPiLo = 0x1.1a62633145c07p-54;
    auto split = [](double a) {
        double c = 134217729.0 * a;
        double hi = c - (c - a);
        return std::pair{hi, a - hi};
    };
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long> k(1, kMax);
    values v;
    while (v.size() < count) {
        double kd = double(k(random));
        double p = kd * halfPiHi;
        auto [kHi, kLo] = split(kd);
        auto [hHi, hLo] = split(halfPiHi);
        double e = ((kHi * hHi - p) + kHi * hLo + kLo * hHi) + kLo * hLo;
        double x = p + (e + kd * halfPiLo);
        for (int step = 0; step < 3; step++) {
            v.push_back(x);
            x = std::nextafter(x, inf);
        }
    }
    return v;
}

inline values joined(std::initializer_list<values> parts) {
    values all;
    for (const values& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace mathsInputs
