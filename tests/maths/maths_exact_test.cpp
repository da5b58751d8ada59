// The maths unit's exact cases and special values, and every vector level giving the
// one-value bits. No MPFR here: these run on every platform, cross builds included.
#include "fnv.hpp"
#include "maths.hpp"
#include "maths_inputs.hpp"
#include "simd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace mathsInputs;
using mathsInputs::inf;  // not the C library's nan() and friends
using mathsInputs::nan;

// ---- Exact results and special values ---------------------------------------------------

struct exactCase {
    const char* what;
    double got, expected;
};

TEST(MathsExact, ResultsThatAreDoublesComeOutExactly) {
    const exactCase cases[] = {
        {"sin(+0)", maths::sin(0.0), 0.0},
        {"sin(-0)", maths::sin(-0.0), -0.0},
        {"cos(+0)", maths::cos(0.0), 1},
        {"cos(-0)", maths::cos(-0.0), 1},
        {"exp(+0)", maths::exp(0.0), 1},
        {"exp(-0)", maths::exp(-0.0), 1},
        {"tanh(+0)", maths::tanh(0.0), 0.0},
        {"tanh(-0)", maths::tanh(-0.0), -0.0},
        {"pow(0, 1.2)", maths::pow(0.0, 1.2), 0.0},
        {"pow(-0, 1.2)", maths::pow(-0.0, 1.2), 0.0},
        {"pow(1, 1.2)", maths::pow(1.0, 1.2), 1},
        {"pow(0.3, 0)", maths::pow(0.3, 0.0), 1},
        {"pow(1, 1e300)", maths::pow(1.0, 1e300), 1},
        {"sin(2^-1074)", maths::sin(0x1p-1074), 0x1p-1074},
        {"tanh(-2^-1074)", maths::tanh(-0x1p-1074), -0x1p-1074},
    };
    for (const exactCase& c : cases) EXPECT_EQ(bitsOf(c.got), bitsOf(c.expected)) << c.what << " = " << c.got;
    for (int k = -1074; k <= 1023; k++)
        ASSERT_EQ(bitsOf(maths::exp2(k)), bitsOf(std::ldexp(1.0, k))) << "exp2(" << k << ")";
}

TEST(MathsExact, SpecialValues) {
    const double quietNaN = nan;
    const exactCase cases[] = {
        {"sin(NaN)", maths::sin(nan), quietNaN},
        {"sin(+inf)", maths::sin(inf), quietNaN},
        {"cos(-inf)", maths::cos(-inf), quietNaN},
        {"exp(NaN)", maths::exp(-nan), quietNaN},
        {"exp(+inf)", maths::exp(inf), inf},
        {"exp(-inf)", maths::exp(-inf), 0},
        {"exp(710)", maths::exp(710), inf},
        {"exp(-746)", maths::exp(-746), 0},
        {"exp2(1024)", maths::exp2(1024), inf},
        {"exp2(-1075)", maths::exp2(-1075), 0},
        {"exp2(-inf)", maths::exp2(-inf), 0},
        {"exp2(NaN)", maths::exp2(nan), quietNaN},
        {"tanh(+inf)", maths::tanh(inf), 1},
        {"tanh(-inf)", maths::tanh(-inf), -1},
        {"tanh(22)", maths::tanh(22), 1},
        {"tanh(-1e300)", maths::tanh(-1e300), -1},
        {"tanh(NaN)", maths::tanh(nan), quietNaN},
        {"pow(0, -1.2)", maths::pow(0.0, -1.2), inf},
        {"pow(-0.5, 1.2)", maths::pow(-0.5, 1.2), quietNaN},
        {"pow(-inf, 1.2)", maths::pow(-inf, 1.2), quietNaN},
        {"pow(NaN, 1.2)", maths::pow(nan, 1.2), quietNaN},
        {"pow(0.5, NaN)", maths::pow(0.5, nan), quietNaN},
        {"pow(NaN, 0)", maths::pow(nan, 0.0), 1},
        {"pow(1, NaN)", maths::pow(1.0, nan), 1},
        {"pow(+inf, 1.2)", maths::pow(inf, 1.2), inf},
        {"pow(+inf, -1.2)", maths::pow(inf, -1.2), 0},
        {"pow(0.5, +inf)", maths::pow(0.5, inf), 0},
        {"pow(0.5, -inf)", maths::pow(0.5, -inf), inf},
        {"pow(2, +inf)", maths::pow(2.0, inf), inf},
        {"pow(2, 1e30)", maths::pow(2.0, 1e30), inf},
        {"pow(2, 2000)", maths::pow(2.0, 2000), inf},
        {"pow(2, -2000)", maths::pow(2.0, -2000), 0},
    };
    for (const exactCase& c : cases) EXPECT_EQ(bitsOf(c.got), bitsOf(c.expected)) << c.what << " = " << c.got;
}

// sin of an argument just below pi stays positive, so the pad's pow(sin(...), 1.2) is
// never a NaN.
TEST(MathsExact, SineIsPositiveUpToPi) {
    double x = 3.141592653589793;
    for (int n = 0; n < 1000; n++, x = std::nextafter(x, 0.0)) ASSERT_GT(maths::sin(x), 0) << std::hexfloat << x;
}

// ---- Vector levels ------------------------------------------------------------------------

// Arguments whose true value lies within 2^-22 ulp of the midpoint between two doubles
// (found with MPFR). Nearly every other result is correctly rounded whatever the last
// bits of the steps before, but these round one way or the other on those bits: they
// show any difference in how a level or a platform computes.
struct hardCases {
    const char* function;
    double (*f)(double);
    values arguments;
};
const hardCases hard[] = {
    {"sin", maths::sin,
     {0x1.67cd5e358f4ep+8, 0x1.e6476663b955cp+7, -0x1.e9655fdbef7cp+3, -0x1.0c7a30efa680ap+8, 0x1.5811d0876cbd4p+7,
      -0x1.18f715b0bf75fp+8, 0x1.068ad97d6f7bcp+16, 0x1.143d179244ebdp+16, 0x1.641d408a1766ap+16,
      0x1.c72e775c95a09p+14}},
    {"cos", maths::cos,
     {0x1.45a001e65fc18p+5, 0x1.19acd4ff182fcp+7, 0x1.a9fd6f1e22f5p+6, 0x1.ed430c38d5778p+5, 0x1.fbf6cbedd4f6p+5,
      -0x1.6273411a3bf5fp+8}},
    {"exp", maths::exp,
     {-0x1.8f366b97d1465p+4, -0x1.ddf0de4cf4e6p+1, -0x1.ce9235d2f4de8p+2, -0x1.1b8d9af0f8dabp+4, -0x1.7d171fa0e52bep+4,
      -0x1.1cc52e0d93a04p+5}},
    {"exp2", maths::exp2, {-0x1.201a1d15d6b2bp+1, 0x1.9981cd37d9fc4p+0, -0x1.2cd7a6ed4ee79p+1, -0x1.a8a4f706640b8p+1}},
    {"pow", [](double x) { return maths::pow(x, 1.2); },
     {0x1.dbe733a2548cfp-1, 0x1.e4677fa40d1fap-1, 0x1.d40116d9f4007p-1, 0x1.633c5facb719cp-1, 0x1.b0037c55767fcp-1,
      0x1.9c8066928b79fp-2}},
    {"tanh", maths::tanh,
     {0x1.8ee236f61de24p+2, 0x1.414d94e649d7ep+2, 0x1.37da0bf5f11c2p+3, -0x1.48d4e36709e23p+2, -0x1.749177e28f908p+0,
      0x1.4972d28ccdde8p+0}},
};

// Every kind of argument, in an odd count so that every level has a tail.
values mixedArguments() {
    values v = joined({uniform(-400, 400, 3000, 61), uniform(0, 1e5, 1000, 62), uniform(-40, 0, 1000, 63),
                       uniform(-10, 10, 1000, 64), uniform(0, 1, 1000, 65), uniform(-750, 750, 500, 66),
                       binades(-1074, 1023, 1000, 67), nearMultiplesOfHalfPi(100'000, 300, 68)});
    for (const hardCases& h : hard) v.insert(v.end(), h.arguments.begin(), h.arguments.end());
    for (double x : {0.0, -0.0, inf, -inf, nan, -nan, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp1023,
                     0x1p19, std::nextafter(0x1p19, inf), 708.0, std::nextafter(708.0, inf), -708.0, 22.0, 1.0, 0.5})
        v.push_back(x);
    std::shuffle(v.begin(), v.end(), std::mt19937_64(69));
    if (v.size() % 2 == 0) v.push_back(0.25);
    return v;
}

using manyForm = std::function<void(std::span<const double>, std::span<double>)>;

// Every level's many-value form against the one-value form, bit for bit: in place, into
// another array, and on short runs at every offset (the tails).
void expectSameBits(const char* name, const manyForm& many, const std::function<double(double)>& one) {
    const values xs = mixedArguments();
    values expected(xs.size());
    for (std::size_t i = 0; i < xs.size(); i++) expected[i] = one(xs[i]);
    for (simd::level l : {simd::level::scalar, simd::level::w128, simd::level::w256}) {
        if (!simd::available(l)) {
            std::printf("%s: no %s-bit level on this build or processor\n", name, simd::name(l));
            continue;
        }
        simd::scopedLevel at(l);
        const char* level = simd::name(l);
        values out(xs.size());
        many(xs, out);
        values inPlace = xs;
        many(inPlace, inPlace);
        for (std::size_t i = 0; i < xs.size(); i++) {
            ASSERT_EQ(bitsOf(out[i]), bitsOf(expected[i]))
                << name << " at " << level << " of " << std::hexfloat << xs[i];
            ASSERT_EQ(bitsOf(inPlace[i]), bitsOf(expected[i])) << name << " in place at " << level;
        }
        for (std::size_t length = 0; length <= 9; length++) {
            for (std::size_t offset = 0; offset < 4; offset++) {
                values shortOut(length + 1, 7.0);
                many(std::span<const double>(xs).subspan(offset, length), std::span<double>(shortOut).first(length));
                for (std::size_t i = 0; i < length; i++)
                    ASSERT_EQ(bitsOf(shortOut[i]), bitsOf(expected[offset + i])) << name;
                ASSERT_EQ(shortOut[length], 7.0) << name << " wrote past its end";
            }
        }
    }
}

TEST(MathsLevels, EveryLevelGivesTheOneValueBits) {
    expectSameBits("sin", [](auto in, auto out) { maths::sin(in, out); }, [](double x) { return maths::sin(x); });
    expectSameBits("cos", [](auto in, auto out) { maths::cos(in, out); }, [](double x) { return maths::cos(x); });
    expectSameBits("exp", [](auto in, auto out) { maths::exp(in, out); }, [](double x) { return maths::exp(x); });
    expectSameBits("tanh", [](auto in, auto out) { maths::tanh(in, out); }, [](double x) { return maths::tanh(x); });
    for (double y : {1.2, 0.5, -2.0, 0.0, 1e300, inf, nan}) {
        expectSameBits("pow", [y](auto in, auto out) { maths::pow(in, y, out); },
                       [y](double x) { return maths::pow(x, y); });
    }
    // sincos: the sines in place over the arguments, the cosines beside them.
    expectSameBits("sincos, sines", [](auto in, auto out) {
        values cosines(in.size());
        maths::sincos(in, out, cosines);
    }, [](double x) { return maths::sin(x); });
    expectSameBits("sincos, cosines", [](auto in, auto out) {
        values sines(in.size());
        maths::sincos(in, sines, out);
    }, [](double x) { return maths::cos(x); });
}

// The bits themselves, as a digest over fixed arguments and the hard ones: every
// compiler and platform must give these (x86-64 with GCC and Clang, mingw-w64,
// WebAssembly). A deliberate change of an algorithm changes it.
TEST(MathsLevels, DigestOfResults) {
    std::uint64_t digest = fnv1a::start;  // over the results' bits
    auto mix = [&](double v) { digest = fnv1a::ofLittleEndian(bitsOf(v), digest); };
    for (const hardCases& h : hard)
        for (double x : h.arguments) mix(h.f(x));
    std::uint64_t state = 1;  // a fixed sequence of doubles, from integers only
    for (int i = 0; i < 20000; i++) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        double unit = double(state >> 11) * 0x1p-53;
        mix(maths::sin(400 * (2 * unit - 1)));
        mix(maths::cos(1e5 * unit));
        mix(maths::exp(-40 * unit));
        mix(maths::exp2(6 * unit - 4));
        mix(maths::pow(unit, 1.2));
        mix(maths::tanh(20 * unit - 10));
    }
    EXPECT_EQ(digest, 0x520e4c27861ec701u) << std::hex << digest;
}
}  // namespace
