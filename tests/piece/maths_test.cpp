// The maths unit against MPFR: error over each function's ranges, the exact cases and
// special values, and every vector level giving the one-value bits.
#include "maths.hpp"
#include "sanitized.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sanitized builds run a sixteenth of the inputs: enough to exercise every path.
std::size_t inputs(std::size_t full) { return sanitized ? full / 16 : full; }

constexpr double inf = std::numeric_limits<double>::infinity();
// Being in the unnamed namespace, this name is found before the C library's nan(). The
// special-value cases compare against its exact bits, so a function must return this very NaN
// there, not just some NaN.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Comparing bits instead of values makes -0 differ from +0 and lets a NaN equal itself; == does
// neither.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

// ---- Inputs -----------------------------------------------------------------------------

using values = std::vector<double>;

values uniform(double low, double high, std::size_t count, unsigned seed) {
    // A fixed seed repeats the same draws on every run, so a worst input reported once can be met
    // again. Values lie in [low, high), and half of those in [0, 1) fall in the top binade, which
    // is why small magnitudes have binades() of their own.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> pick(low, high);
    values v(count);
    for (double& x : v) x = pick(random);
    return v;
}

// Magnitudes spread evenly over the binades 2^low .. 2^high (subnormals below -1022),
// with random signs when `bothSigns`.
values binades(int low, int high, std::size_t count, unsigned seed, bool bothSigns = true) {
    std::mt19937_64 random(seed);
    // Both ends are included and the mantissa is in [1, 2), so high = 0 reaches just under 2, and
    // high = 1023 stays below 2^1024 and finite. Each binade is equally likely, however narrow it
    // is.
    std::uniform_int_distribution<int> exponent(low, high);
    std::uniform_real_distribution<double> mantissa(1, 2);
    values v(count);
    for (double& x : v) {
        x = std::ldexp(mantissa(random), exponent(random));
        // Without bothSigns the test stops before drawing, so no value is spent on a sign. The pow
        // tests rely on this form: a negative base with a fractional exponent gives a NaN.
        if (bothSigns && random() % 2) x = -x;
    }
    return v;
}

// The doubles nearest k·pi/2 and their neighbours: the largest cancellation in the
// argument reduction.
values nearMultiplesOfHalfPi(long kMax, std::size_t count, unsigned seed) {
    // Near k·pi/2 the reduced argument is almost nothing. For k = 100000, x is about 157080, where
    // doubles are 2^-35 apart, so the nearest one leaves at most 2^-36 after the subtraction: a
    // reduction with too few bits of pi loses most of its digits there.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long> k(1, kMax);
    mpfr_t m;
    mpfr_init2(m, 200);
    values v;
    while (v.size() < count) {
        // m is overwritten by the product, so pi is set again each turn; MPFR keeps it cached,
        // which makes that cheap. 200 bits leave ample room beyond the 53 that x keeps, and the
        // halving is exact.
        mpfr_const_pi(m, MPFR_RNDN);
        mpfr_mul_si(m, m, k(random), MPFR_RNDN);
        mpfr_div_2ui(m, m, 1, MPFR_RNDN);
        double x = mpfr_get_d(m, MPFR_RNDN);
        // Each draw adds the nearest double and the two above it. The size is tested only between
        // draws, so the result can pass count by up to two: a count of 100 gives 102 values.
        for (int step = 0; step < 3; step++) {
            v.push_back(x);
            x = std::nextafter(x, inf);
        }
    }
    mpfr_clear(m);
    mpfr_free_cache();
    return v;
}

values joined(std::initializer_list<values> parts) {
    values all;
    for (const values& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Error against MPFR ------------------------------------------------------------------

using ours = std::function<double(double)>;
using reference = std::function<void(mpfr_t result, const mpfr_t x)>;

struct measured {
    std::size_t count = 0, correctlyRounded = 0;
    double maxUlp = 0, worstInput = 0;

    // Merges the slices in thread order. Counts add up, while the worst input moves only together
    // with a larger error, so the pair always describes the same value.
    void add(const measured& m) {
        count += m.count;
        correctlyRounded += m.correctlyRounded;
        if (m.maxUlp > maxUlp) maxUlp = m.maxUlp, worstInput = m.worstInput;
    }
};

// Distance from the true value in units of the last place of the true value's binade
// (2^-1074 for subnormals); an infinity or zero counts as exact only where the
// correctly rounded result is the same.
measured measure(const ours& f, const reference& exact, const values& xs, std::size_t begin, std::size_t end) {
    measured m;
    mpfr_t x, y, d;
    // 256 bits hold each input exactly and leave the reference's own rounding far below a double's
    // last place. The closing null is cast because a variadic call does not convert it to the
    // pointer type MPFR reads.
    mpfr_inits2(256, x, y, d, static_cast<mpfr_ptr>(nullptr));
    for (std::size_t i = begin; i < end; i++) {
        mpfr_set_d(x, xs[i], MPFR_RNDN);
        exact(y, x);
        double got = f(xs[i]);
        double rounded = mpfr_get_d(y, MPFR_RNDN);
        bool same = bitsOf(got) == bitsOf(rounded) || (std::isnan(got) && std::isnan(rounded));
        double ulps;
        // Settles the cases with no usable exponent before mpfr_get_exp is called on y. A finite
        // result where infinity is due, or the reverse, counts as infinitely wrong.
        if (std::isinf(rounded) || std::isinf(got) || mpfr_zero_p(y) || std::isnan(rounded)) {
            ulps = same ? 0 : inf;
        } else {
            mpfr_sub_d(d, y, got, MPFR_RNDN);
            // For y = 0.75 MPFR's exponent is 0, so the unit is 2^-53 and the difference is scaled
            // by 2^53. For y near 2^-1060 the exponent less 53 would fall below -1074, and the
            // floor holds the unit at the subnormal spacing.
            mpfr_mul_2si(d, d, -std::max<long>(mpfr_get_exp(y) - 53, -1074), MPFR_RNDN);
            ulps = std::fabs(mpfr_get_d(d, MPFR_RNDN));
        }
        m.count++;
        m.correctlyRounded += same;
        if (ulps > m.maxUlp || std::isnan(ulps)) m.maxUlp = ulps, m.worstInput = xs[i];
    }
    mpfr_clears(x, y, d, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache();  // this thread's constants
    return m;
}

// f and exact are called from several threads at once, so neither may keep state between calls.
measured measureInParallel(const ours& f, const reference& exact, const values& xs) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // Sized in full before any thread starts: the threads hold references into it, and growing it
    // would move the elements under them.
    std::vector<measured> parts(threads);
    std::vector<std::thread> running;
    for (unsigned n = 0; n < threads; n++)
        running.emplace_back([&, n] {
            parts[n] = measure(f, exact, xs, xs.size() * n / threads, xs.size() * (n + 1) / threads);
        });
    // The parts may be read only after every thread has been joined.
    for (std::thread& t : running) t.join();
    measured total;
    for (const measured& p : parts) total.add(p);
    return total;
}

struct range {
    std::string name;
    values xs;
};

// Every range: at most 1 ulp, and at least 99.9% correctly rounded. Prints both.
void checkAccuracy(const char* function, const ours& f, const reference& exact, const std::vector<range>& ranges) {
    for (const range& r : ranges) {
        measured m = measureInParallel(f, exact, r.xs);
        double share = 100.0 * double(m.correctlyRounded) / double(m.count);
        std::printf("%-6s %-34s %9zu values   max %.6f ulp   correctly rounded %8.4f%%\n", function, r.name.c_str(),
                    m.count, m.maxUlp, share);
        std::string key = std::string(function) + " " + r.name;
        testing::Test::RecordProperty(key + ": max ulp", std::to_string(m.maxUlp));
        testing::Test::RecordProperty(key + ": correctly rounded %", std::to_string(share));
        // Expectations, not assertions, so one bad range does not hide the figures of the next. In
        // 2,000,000 values the second limit allows 2,000 results that are not the nearest double.
        EXPECT_LE(m.maxUlp, 1.0) << function << " on " << r.name << ", worst at " << std::hexfloat << m.worstInput;
        EXPECT_GE(share, 99.9) << function << " on " << r.name;
    }
}

// Adapts MPFR's one-argument functions to the reference signature, rounding to nearest. The value
// they return, which tells the direction of rounding, is not needed.
reference mpfrOf(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
    return [f](mpfr_t result, const mpfr_t x) { f(result, x, MPFR_RNDN); };
}

// The exponent is copied exactly into a number local to the call, so that threads share nothing
// and both sides raise to the same double.
reference mpfrPow(double y) {
    return [y](mpfr_t result, const mpfr_t x) {
        mpfr_t e;
        mpfr_init2(e, 53);
        mpfr_set_d(e, y, MPFR_RNDN);
        mpfr_pow(result, x, e, MPFR_RNDN);
        mpfr_clear(e);
    };
}

// The ranges the piece feeds each function come first.
TEST(MathsAccuracy, Sine) {
    // maths::sin also has a form over spans, and an overloaded name cannot be turned into a
    // std::function by itself; the lambda picks the one-value form.
    checkAccuracy("sin", [](double x) { return maths::sin(x); }, mpfrOf(mpfr_sin),
                  {{"renderer angles, [-400, 400]", uniform(-400, 400, inputs(2'000'000), 1)},
                   {"voice phases, [0, 1e5]", uniform(0, 1e5, inputs(2'000'000), 2)},
                   {"nearest k pi/2, k <= 1e5", nearMultiplesOfHalfPi(100'000, inputs(300'000), 3)},
                   {"small, 2^-1074 .. 1", binades(-1074, 0, inputs(300'000), 4)},
                   {"beyond the fast path, 2^19 .. 2^1024", binades(19, 1023, inputs(300'000), 5)}});
}

TEST(MathsAccuracy, Cosine) {
    checkAccuracy("cos", [](double x) { return maths::cos(x); }, mpfrOf(mpfr_cos),
                  {{"renderer angles, [-400, 400]", uniform(-400, 400, inputs(2'000'000), 11)},
                   {"voice phases, [0, 1e5]", uniform(0, 1e5, inputs(1'000'000), 12)},
                   {"nearest k pi/2, k <= 1e5", nearMultiplesOfHalfPi(100'000, inputs(300'000), 13)},
                   {"small, 2^-1074 .. 1", binades(-1074, 0, inputs(300'000), 14)},
                   {"beyond the fast path, 2^19 .. 2^1024", binades(19, 1023, inputs(300'000), 15)}});
}

TEST(MathsAccuracy, Exponential) {
    checkAccuracy("exp", [](double x) { return maths::exp(x); }, mpfrOf(mpfr_exp),
                  {{"decays, [-40, 0]", uniform(-40, 0, inputs(2'000'000), 21)},
                   {"normal results, [-708, 708]", uniform(-708, 708, inputs(500'000), 22)},
                   {"near 0, 2^-60 .. 1", binades(-60, 0, inputs(300'000), 23)},
                   {"subnormal results, [-745.2, -708]", uniform(-745.2, -708, inputs(200'000), 24)},
                   {"to overflow, [708, 709.78]", uniform(708, 709.78, inputs(100'000), 25)}});
}

TEST(MathsAccuracy, PowerOfTwo) {
    // The last range crosses 2^-1022, where results stop being normal and begin to lose bits.
    checkAccuracy("exp2", [](double x) { return maths::exp2(x); }, mpfrOf(mpfr_exp2),
                  {{"pitches, [-4, 2]", uniform(-4, 2, inputs(1'000'000), 31)},
                   {"normal results, [-1020, 1020]", uniform(-1020, 1020, inputs(300'000), 32)},
                   {"near 0, 2^-60 .. 1", binades(-60, 0, inputs(200'000), 33)},
                   {"subnormal results, [-1074, -1020]", uniform(-1074, -1020, inputs(200'000), 34)}});
}

TEST(MathsAccuracy, PowerOfFractionToOnePointTwo) {
    // Below about x = 2^-895 the true power is under 2^-1074. For x = 2^-1000 it is 2^-1200, which
    // rounds to 0, and the error is then a tiny fraction of the subnormal unit.
    checkAccuracy("pow", [](double x) { return maths::pow(x, 1.2); }, mpfrPow(1.2),
                  {{"pad envelope, x^1.2, x in [0, 1]", uniform(0, 1, inputs(2'000'000), 41)},
                   {"x^1.2, x in 2^-1074 .. 1", binades(-1074, 0, inputs(500'000), 42, false)}});
}

TEST(MathsAccuracy, PowerElsewhere) {
    for (double y : {0.5, 2.5, -1.7, 30.0, 1e-3}) {
        char name[64];
        std::snprintf(name, sizeof name, "x^%g, x in 2^-40 .. 2^40", y);
        checkAccuracy("pow", [y](double x) { return maths::pow(x, y); }, mpfrPow(y),
                      {{name, binades(-40, 40, inputs(100'000), 43, false)}});
    }
    // The results, about 2^-805 to 2^-766, are normal again, so what this tries is the handling of
    // a subnormal base.
    checkAccuracy("pow", [](double x) { return maths::pow(x, 0.75); }, mpfrPow(0.75),
                  {{"x^0.75, x subnormal", binades(-1074, -1023, inputs(100'000), 44, false)}});
}

TEST(MathsAccuracy, HyperbolicTangent) {
    // From about 19.1 up, tanh is closer to 1 than to the double below it, so the last range
    // covers both the approach and the flat part.
    checkAccuracy("tanh", [](double x) { return maths::tanh(x); }, mpfrOf(mpfr_tanh),
                  {{"saturation, [-10, 10]", uniform(-10, 10, inputs(2'000'000), 51)},
                   {"near 0, 2^-1074 .. 1", binades(-1074, 0, inputs(500'000), 52)},
                   {"to 1, [-25, 25]", uniform(-25, 25, inputs(300'000), 53)}});
}

// ---- Exact results and special values ---------------------------------------------------

struct exactCase {
    const char* what;
    double got, expected;
};

TEST(MathsExact, ResultsThatAreDoublesComeOutExactly) {
    // The sign of zero counts: sin and tanh keep it, while pow(-0, 1.2) gives +0. For the smallest
    // subnormal, sin and tanh must return the argument itself, since the next term of the series
    // is far too small to show.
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
    // These are all the exponents whose power of two is a double, 2098 of them, with subnormals
    // below -1022.
    for (int k = -1074; k <= 1023; k++)
        ASSERT_EQ(bitsOf(maths::exp2(k)), bitsOf(std::ldexp(1.0, k))) << "exp2(" << k << ")";
}

TEST(MathsExact, SpecialValues) {
    const double quietNaN = nan;
    // The limits are tight: 2^-1075 is halfway between 0 and 2^-1074 and goes to the even one, 0;
    // tanh(22) is about 1.6e-19 short of 1, well under half the gap below 1. A NaN gives way in
    // two cases only, pow(NaN, 0) and pow(1, NaN), both 1.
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
    // This literal is the largest double below pi, about 1.2e-16 short of it, and its sine is
    // about that much. A reduction that overshot would turn it negative, and a negative base makes
    // pow return NaN. The steps reach some 4.4e-13 below pi.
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
    // A plain function pointer has one exact signature, so maths::sin here resolves to the
    // one-value overload; the lambda for pow captures nothing and converts to it too.
    double (*f)(double);
    values arguments;
};
// DigestOfResults mixes these in table order, so adding, dropping or moving an argument changes
// the digest it expects.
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
    // Includes both sides of 2^19 and of 708, where the accuracy ranges change, as well as signed
    // zeros, infinities, NaNs and the extreme magnitudes.
    for (double x : {0.0, -0.0, inf, -inf, nan, -nan, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp1023,
                     0x1p19, std::nextafter(0x1p19, inf), 708.0, std::nextafter(708.0, inf), -708.0, 22.0, 1.0, 0.5})
        v.push_back(x);
    // Shuffled so that special values share a vector with ordinary ones: a lane that needs other
    // treatment must not disturb its neighbours.
    std::shuffle(v.begin(), v.end(), std::mt19937_64(69));
    // The lists above add up to 8856 values, so 0.25 is appended and makes 8857, which leaves one
    // value over for vectors of two and of four.
    if (v.size() % 2 == 0) v.push_back(0.25);
    return v;
}

using manyForm = std::function<void(std::span<const double>, std::span<double>)>;

// Every level's many-value form against the one-value form, bit for bit: in place, into
// another array, and on short runs at every offset (the tails).
void expectSameBits(const char* name, const manyForm& many, const std::function<double(double)>& one) {
    const values xs = mixedArguments();
    values expected(xs.size());
    // Worked out once, before the loop forces a level, so every level is held to the same bits.
    for (std::size_t i = 0; i < xs.size(); i++) expected[i] = one(xs[i]);
    using maths::vectorLevel;
    const vectorLevel levels[] = {vectorLevel::scalar, vectorLevel::sse2, vectorLevel::avx2};
    // Indexed together with levels, and spelt as maths::level() reports them, since the check
    // below compares the two.
    const char* names[] = {"scalar", "sse2", "avx2"};
    for (int l = 0; l < 3; l++) {
        // A level that cannot be forced is reported and passed over, so the test also runs on
        // machines without it.
        if (!maths::forceLevel(levels[l])) {
            std::printf("%s: no %s on this build or CPU\n", name, names[l]);
            continue;
        }
        ASSERT_STREQ(maths::level(), names[l]);
        values out(xs.size());
        many(xs, out);
        values inPlace = xs;
        // Input and output are the same array here, so a form that stored a result before reading
        // that argument would fail.
        many(inPlace, inPlace);
        for (std::size_t i = 0; i < xs.size(); i++) {
            ASSERT_EQ(bitsOf(out[i]), bitsOf(expected[i]))
                << name << " at " << names[l] << " of " << std::hexfloat << xs[i];
            ASSERT_EQ(bitsOf(inPlace[i]), bitsOf(expected[i])) << name << " in place at " << names[l];
        }
        // Up to 9 covers an empty run, runs shorter than a vector of four, and two such vectors
        // with one value left over. The offsets shift the start by 8 bytes each, so loads also
        // begin off a 32-byte boundary.
        for (std::size_t length = 0; length <= 9; length++) {
            for (std::size_t offset = 0; offset < 4; offset++) {
                // The extra last element holds 7.0 as a guard and is kept out of the span handed
                // over; for length 0 it is the only element.
                values shortOut(length + 1, 7.0);
                many(std::span<const double>(xs).subspan(offset, length), std::span<double>(shortOut).first(length));
                for (std::size_t i = 0; i < length; i++)
                    ASSERT_EQ(bitsOf(shortOut[i]), bitsOf(expected[offset + i])) << name;
                ASSERT_EQ(shortOut[length], 7.0) << name << " wrote past its end";
            }
        }
    }
    maths::forceLevel(maths::bestLevel());
}

TEST(MathsLevels, EveryLevelGivesTheOneValueBits) {
    expectSameBits("sin", [](auto in, auto out) { maths::sin(in, out); }, [](double x) { return maths::sin(x); });
    expectSameBits("cos", [](auto in, auto out) { maths::cos(in, out); }, [](double x) { return maths::cos(x); });
    expectSameBits("exp", [](auto in, auto out) { maths::exp(in, out); }, [](double x) { return maths::exp(x); });
    expectSameBits("tanh", [](auto in, auto out) { maths::tanh(in, out); }, [](double x) { return maths::tanh(x); });
    // Beyond the piece's 1.2, these exponents reach the special paths: 0 gives 1 even for a NaN
    // base, and a NaN exponent gives 1 only for base 1.
    for (double y : {1.2, 0.5, -2.0, 0.0, 1e300, inf, nan}) {
        expectSameBits("pow", [y](auto in, auto out) { maths::pow(in, y, out); },
                       [y](double x) { return maths::pow(x, y); });
    }
    // sincos: the sines in place over the arguments, the cosines beside them.
    expectSameBits("sincos, sines", [](auto in, auto out) {
        values cosines(in.size());
        maths::sincos(in, out, cosines);
    }, [](double x) { return maths::sin(x); });
    // The reverse arrangement: in the in-place pass the cosines now overwrite the arguments while
    // the sines go to a separate array.
    expectSameBits("sincos, cosines", [](auto in, auto out) {
        values sines(in.size());
        maths::sincos(in, sines, out);
    }, [](double x) { return maths::cos(x); });
}

// The bits themselves, as a digest over fixed arguments and the hard ones: every
// compiler and platform must give these (x86-64 with GCC and Clang, mingw-w64,
// WebAssembly). A deliberate change of an algorithm changes it.
TEST(MathsLevels, DigestOfResults) {
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a over the results' bits
    auto mix = [&](double v) {
        std::uint64_t b = bitsOf(v);
        // Bytes are taken by shifting, lowest first, so the digest does not depend on the
        // machine's byte order.
        for (int i = 0; i < 8; i++) digest = (digest ^ (b >> (8 * i) & 0xff)) * 1099511628211u;
    };
    for (const hardCases& h : hard)
        for (double x : h.arguments) mix(h.f(x));
    std::uint64_t state = 1;  // a fixed sequence of doubles, from integers only
    for (int i = 0; i < 20000; i++) {
        // Unsigned arithmetic wraps modulo 2^64 everywhere, whereas the standard library's
        // distributions may draw different values from one implementation to another.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits fit a double exactly, and scaling by 2^-53 is exact too, so unit lies in
        // [0, 1) with the same bits everywhere.
        double unit = double(state >> 11) * 0x1p-53;
        // Each line stretches unit over a range the accuracy tests use: unit = 0.25 gives
        // sin(-200), cos(25000), exp(-10), exp2(-2.5), pow(0.25, 1.2) and tanh(-5). The order of
        // the calls is part of the digest.
        mix(maths::sin(400 * (2 * unit - 1)));
        mix(maths::cos(1e5 * unit));
        mix(maths::exp(-40 * unit));
        mix(maths::exp2(6 * unit - 4));
        mix(maths::pow(unit, 1.2));
        mix(maths::tanh(20 * unit - 10));
    }
    // One changed bit in any of the 120,038 results should show here, but not which one; the level
    // and accuracy tests help to find it. A mismatch prints the new digest in hexadecimal.
    EXPECT_EQ(digest, 0x520e4c27861ec701u) << std::hex << digest;
}

}  // namespace
