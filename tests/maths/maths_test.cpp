// The maths unit against MPFR: error over each function's ranges. The exact cases, the
// special values and the vector levels are in maths_exact_test.cpp.
#include "maths.hpp"
#include "maths_inputs.hpp"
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

using namespace mathsInputs;
using mathsInputs::inf;  // not the C library's nan() and friends
using mathsInputs::nan;

// Sanitized builds run a sixteenth of the inputs: enough to exercise every path.
std::size_t inputs(std::size_t full) { return sanitized ? full / 16 : full; }

// ---- Error against MPFR ------------------------------------------------------------------

using ours = std::function<double(double)>;
using reference = std::function<void(mpfr_t result, const mpfr_t x)>;

struct measured {
    std::size_t count = 0, correctlyRounded = 0;
    double maxUlp = 0, worstInput = 0;

    // Folds one thread's share into the total. The comparison is strict, so on equal maxima the
    // input met first stays the worst.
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
    // At 256 bits a double converts without rounding, and the reference carries some 200 bits more
    // than the result it judges. The argument list is variadic, so the null that ends it has to be
    // a pointer of MPFR's type.
    mpfr_inits2(256, x, y, d, static_cast<mpfr_ptr>(nullptr));
    for (std::size_t i = begin; i < end; i++) {
        mpfr_set_d(x, xs[i], MPFR_RNDN);
        exact(y, x);
        double got = f(xs[i]);
        double rounded = mpfr_get_d(y, MPFR_RNDN);
        // Comparing bits tells -0 from +0, so a zero of the wrong sign is not correctly rounded; a
        // NaN matches a NaN whatever its payload.
        bool same = bitsOf(got) == bitsOf(rounded) || (std::isnan(got) && std::isnan(rounded));
        double ulps;
        // These values have no binade to measure in, and mpfr_get_exp needs a nonzero finite
        // number, so a mismatch here costs an infinite error, above the limit.
        if (std::isinf(rounded) || std::isinf(got) || mpfr_zero_p(y) || std::isnan(rounded)) {
            ulps = same ? 0 : inf;
        } else {
            mpfr_sub_d(d, y, got, MPFR_RNDN);
            // MPFR keeps a mantissa in [1/2, 1), so a y in [1, 2) has exponent 1 and a last place
            // of 2^(1 - 53) = 2^-52: the difference is multiplied by 2^52. The floor of -1074
            // keeps the unit from shrinking below the spacing of subnormals.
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

measured measureInParallel(const ours& f, const reference& exact, const values& xs) {
    // hardware_concurrency() may return 0, and with no threads nothing would be measured.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<measured> parts(threads);
    std::vector<std::thread> running;
    for (unsigned n = 0; n < threads; n++)
        running.emplace_back([&, n] {
            // Neighbouring slices share a bound, so each input is measured once: 10 inputs over 4
            // threads split at 0, 2, 5, 7, 10. Each thread writes only its own element of parts,
            // so no lock is needed.
            parts[n] = measure(f, exact, xs, xs.size() * n / threads, xs.size() * (n + 1) / threads);
        });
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
        // An empty range gives 0 / 0 here, a NaN, which fails the 99.9 check below.
        double share = 100.0 * double(m.correctlyRounded) / double(m.count);
        std::printf("%-6s %-34s %9zu values   max %.6f ulp   correctly rounded %8.4f%%\n", function, r.name.c_str(),
                    m.count, m.maxUlp, share);
        std::string key = std::string(function) + " " + r.name;
        testing::Test::RecordProperty(key + ": max ulp", std::to_string(m.maxUlp));
        testing::Test::RecordProperty(key + ": correctly rounded %", std::to_string(share));
        // A correctly rounded result is at most half an ulp off, so the two limits together let
        // one input in a thousand round the other way, by up to 1 ulp. A failure here does not
        // stop the ranges that follow.
        EXPECT_LE(m.maxUlp, 1.0) << function << " on " << r.name << ", worst at " << std::hexfloat << m.worstInput;
        EXPECT_GE(share, 99.9) << function << " on " << r.name;
    }
}

reference mpfrOf(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
    return [f](mpfr_t result, const mpfr_t x) { f(result, x, MPFR_RNDN); };
}

// At 53 bits the exponent is the double y exactly: for 1.2 the reference raises to the double
// nearest 1.2, as maths::pow does, not to the decimal. It is made anew in each call because
// several threads call the same reference at once.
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
    // 709.78 lies just below the logarithm of the largest double (about 709.7827), so the last
    // range stays finite. At the other end, results from about x = -745.13 down round to 0 and are
    // still measured, in units of 2^-1074.
    checkAccuracy("exp", [](double x) { return maths::exp(x); }, mpfrOf(mpfr_exp),
                  {{"decays, [-40, 0]", uniform(-40, 0, inputs(2'000'000), 21)},
                   {"normal results, [-708, 708]", uniform(-708, 708, inputs(500'000), 22)},
                   {"near 0, 2^-60 .. 1", binades(-60, 0, inputs(300'000), 23)},
                   {"subnormal results, [-745.2, -708]", uniform(-745.2, -708, inputs(200'000), 24)},
                   {"to overflow, [708, 709.78]", uniform(708, 709.78, inputs(100'000), 25)}});
}

TEST(MathsAccuracy, PowerOfTwo) {
    checkAccuracy("exp2", [](double x) { return maths::exp2(x); }, mpfrOf(mpfr_exp2),
                  {{"pitches, [-4, 2]", uniform(-4, 2, inputs(1'000'000), 31)},
                   {"normal results, [-1020, 1020]", uniform(-1020, 1020, inputs(300'000), 32)},
                   {"near 0, 2^-60 .. 1", binades(-60, 0, inputs(200'000), 33)},
                   {"subnormal results, [-1074, -1020]", uniform(-1074, -1020, inputs(200'000), 34)}});
}

TEST(MathsAccuracy, PowerOfFractionToOnePointTwo) {
    checkAccuracy("pow", [](double x) { return maths::pow(x, 1.2); }, mpfrPow(1.2),
                  {{"pad envelope, x^1.2, x in [0, 1]", uniform(0, 1, inputs(2'000'000), 41)},
                   {"x^1.2, x in 2^-1074 .. 1", binades(-1074, 0, inputs(500'000), 42, false)}});
}

TEST(MathsAccuracy, PowerElsewhere) {
    for (double y : {0.5, 2.5, -1.7, 30.0, 1e-3}) {
        char name[64];
        std::snprintf(name, sizeof name, "x^%g, x in 2^-40 .. 2^40", y);
        // With y = 30 the true results run from 2^-1200 to nearly 2^1230, so underflow to 0 and
        // overflow to infinity are both checked. Bases are positive, as a negative one would give
        // a NaN for the fractional exponents.
        checkAccuracy("pow", [y](double x) { return maths::pow(x, y); }, mpfrPow(y),
                      {{name, binades(-40, 40, inputs(100'000), 43, false)}});
    }
    checkAccuracy("pow", [](double x) { return maths::pow(x, 0.75); }, mpfrPow(0.75),
                  {{"x^0.75, x subnormal", binades(-1074, -1023, inputs(100'000), 44, false)}});
}

TEST(MathsAccuracy, HyperbolicTangent) {
    checkAccuracy("tanh", [](double x) { return maths::tanh(x); }, mpfrOf(mpfr_tanh),
                  {{"saturation, [-10, 10]", uniform(-10, 10, inputs(2'000'000), 51)},
                   {"near 0, 2^-1074 .. 1", binades(-1074, 0, inputs(500'000), 52)},
                   {"to 1, [-25, 25]", uniform(-25, 25, inputs(300'000), 53)}});
}

}  // namespace
