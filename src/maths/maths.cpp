// The one-value forms, and the rare arguments the vector forms hand back to them.
//
// Every function follows one plan: reduce the argument exactly (or to a double-double,
// hi + lo, accurate far below an ulp), look up a table value stored as hi + lo, and
// keep the leading terms as exact double-doubles (Knuth's two-sum, Dekker's product)
// until one last rounding. What remains is small enough that plain doubles carry it
// with an error near 2^-65 relative, which is why nearly every result is correctly
// rounded. The main path of each function has no branch that depends on the value,
// so the vector forms (maths_vector.ipp) run the same operations in the same order on
// every lane; anything outside it takes the `...Outside` paths.
#include "maths.hpp"

#include "maths_levels.hpp"
#include "maths_tables.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// x87 or any wider evaluation would round differently from SSE2 and WebAssembly.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");
static_assert(std::numeric_limits<double>::is_iec559);

namespace maths {
namespace {

namespace t = tables;
using std::int64_t;
using std::uint64_t;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// memcpy rather than std::bit_cast, which emscripten's libc++ may lack.
uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
double fromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// 2^k for -1022 <= k <= 1023.
double twoTo(int64_t k) { return fromBits(uint64_t(k + 1023) << 52); }

// (v + 1.5·2^52) - 1.5·2^52 is v rounded to an integer, ties to even, for |v| < 2^51.
constexpr double roundingShift = 0x1.8p52;
double nearestInteger(double v) { return (v + roundingShift) - roundingShift; }

struct doubleDouble {
    double hi, lo;
};

// a + b = hi + lo exactly (Knuth).
doubleDouble twoSum(double a, double b) {
    double s = a + b;
    double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

// a + b = hi + lo exactly, provided |a| >= |b| or a = 0 (Dekker).
doubleDouble fastTwoSum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo, each with at most 26 significant bits (Veltkamp).
doubleDouble split(double a) {
    double c = 134217729.0 * a;  // 2^27 + 1
    double hi = c - (c - a);
    return {hi, a - hi};
}

// a·b = hi + lo exactly, barring overflow and underflow (Dekker).
doubleDouble twoProduct(double a, double b) {
    double p = a * b;
    auto [aHi, aLo] = split(a);
    auto [bHi, bLo] = split(b);
    return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

// ---- Sine and cosine ----------------------------------------------------------------

constexpr double mediumLimit = 0x1p19;

// An argument x >= 0 as quadrant·pi/2 + hi + lo, |hi + lo| <= pi/4 (a hair more from
// reduceMedium), hi + lo a double-double.
struct reduced {
    double hi, lo;
    uint64_t quadrant;
};

// For 0 <= x <= 2^19 (Cody-Waite): k < 2^19, so k times each 34-bit part of pi/2 is
// exact, and so is x - k·halfPi1; the two-sums keep the rest exact until the last part.
// Near a multiple of pi/2 this leaves over 70 correct bits after the cancellation.
reduced reduceMedium(double x) {
    double k = nearestInteger(x * t::twoOverPi);
    double r1 = x - k * t::halfPi1;
    auto [r2, e2] = twoSum(r1, -(k * t::halfPi2));
    auto [r3, e3] = twoSum(r2, -(k * t::halfPi3));
    double tail = (e2 + e3) - k * t::halfPi4;
    auto [hi, lo] = fastTwoSum(r3, tail);
    return {hi, lo, uint64_t(k) & 3};
}

// 64 x 64 -> 128-bit product from 32-bit halves.
void multiplyWide(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
    uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    low = (middle << 32) | (p00 & 0xffffffff);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// hi + lo + v, renormalised.
doubleDouble plus(doubleDouble a, double v) {
    auto [s, e] = twoSum(a.hi, v);
    return fastTwoSum(s, a.lo + e);
}

// For finite x > 2^19 (Payne-Hanek): x = mantissa·2^e, and x·2/pi mod 4 needs only the
// 192 binary digits of 2/pi from weight 2^(1-e) on: earlier digits add multiples of 4,
// later ones less than 2^-137. The product is exact in integers; its fraction, at least
// 2^-62 away from 0 for every double, keeps over 70 correct bits.
reduced reduceLarge(double x) {
    uint64_t bits = bitsOf(x);
    uint64_t mantissa = (bits & 0x000fffffffffffff) | 0x0010000000000000;
    int e = int(bits >> 52) - 1075;  // -33 .. 971
    int first = e + 62;              // position of the digit of weight 2^(1-e), counted from word 0
    int word = first / 64, shift = first % 64;
    uint64_t window[3];
    for (int n = 0; n < 3; n++) {
        uint64_t a = t::twoOverPiBits[word + n], b = t::twoOverPiBits[word + n + 1];
        window[n] = shift == 0 ? a : (a << shift) | (b >> (64 - shift));
    }
    // P = mantissa·window mod 2^192 in words p2 p1 p0; x·2/pi mod 4 = P·2^-190.
    uint64_t h2, l2, h1, l1;
    multiplyWide(mantissa, window[2], h2, l2);
    multiplyWide(mantissa, window[1], h1, l1);
    uint64_t p0 = l2;
    uint64_t p1 = h2 + l1;
    uint64_t p2 = h1 + mantissa * window[0] + (p1 < l1 ? 1 : 0);
    // Adding one half (2^189) makes the top two bits the nearest quadrant and the rest,
    // less one half, the signed fraction g·2^-190 in [-1/2, 1/2).
    p2 += uint64_t(1) << 61;
    uint64_t quadrant = p2 >> 62;
    p2 = (p2 & ((uint64_t(1) << 62) - 1)) - (uint64_t(1) << 61);
    bool negative = (p2 >> 63) != 0;
    if (negative) {  // two's complement of the 192-bit number
        p0 = ~p0 + 1;
        p1 = ~p1 + (p0 == 0 ? 1 : 0);
        p2 = ~p2 + (p0 == 0 && p1 == 0 ? 1 : 0);
    }
    // |g|·2^-190 as a double-double, 32 bits at a time (each exact as a double).
    const uint64_t words[3] = {p2, p1, p0};
    doubleDouble g{0, 0};
    for (int n = 0; n < 6; n++) {
        uint64_t limb = n % 2 == 0 ? words[n / 2] >> 32 : words[n / 2] & 0xffffffff;
        g = plus(g, double(limb) * twoTo(160 - 32 * n - 190));
    }
    auto [p, pe] = twoProduct(g.hi, t::halfPiHi);
    auto [hi, lo] = fastTwoSum(p, pe + (g.hi * t::halfPiLo + g.lo * t::halfPiHi));
    return negative ? reduced{-hi, -lo, quadrant} : reduced{hi, lo, quadrant};
}

// sin(quadrant·pi/2 + r), r = hi + lo as reduced; cos is the quadrant after.
//
// With r = j/64 + t, |t| <= 1/128, and S, C the sin and cos of j/64:
//   sin(j/64 + t) = S + C·t + S·(cos t - 1) + C·(sin t - t)
//   cos(j/64 + t) = C - S·t + C·(cos t - 1) - S·(sin t - t)
// both A + B·t + A·(cos t - 1) + B·(sin t - t), and the table holds (A, B) for each
// j and each parity of the quadrant. A + B·t is formed exactly from the table's 26-bit
// heads; the rest is below 2^-14 of the result.
double sinOfReduced(reduced r, uint64_t quadrant) {
    double j = nearestInteger(r.hi * 64);
    double th = r.hi - j * (1.0 / 64);  // exact
    double tl = r.lo;
    const t::sinCos& at = t::sinCosOf64th[2 * (int64_t(j) + 64) + (quadrant & 1)];
    double A = at.aHi + at.aLo, B = at.bHi + at.bLo;

    double t2 = th * th;
    double cosMinusOne = t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320))));
    double sinMinusT = th * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040)));
    auto [thHead, thTail] = split(th);
    double p = at.bHi * thHead;  // exact, as is bHi·thTail: 26 x 26 bits
    auto [s, se] = fastTwoSum(at.aHi, p);
    // tl enters to first order, as B·tl - A·th·tl.
    double lo = ((se + at.bHi * thTail) + (at.aLo + at.bLo * th)) +
                (A * (cosMinusOne - th * tl) + B * (sinMinusT + tl));
    double value = s + lo;
    return (quadrant & 2) != 0 ? -value : value;
}

// |x| reduced, or nothing for NaN and infinities.
bool reduce(double ax, reduced& r) {
    if (ax <= mediumLimit) {
        r = reduceMedium(ax);
        return true;
    }
    if (ax < infinity) {
        r = reduceLarge(ax);
        return true;
    }
    return false;
}

// ---- Exponentials ---------------------------------------------------------------------

constexpr double expLimit = 708;    // e^x is a normal number for |x| <= 708
constexpr double exp2Limit = 1020;  // 2^x too, for |x| <= 1020

// e^(i·ln2/128 + rh + rl) = hi + lo, before the last rounding; |rh| <= ln2/256 and rl
// below an ulp of rh. With T = 2^(i/128), T·(1 + rh) is formed exactly from the
// table's 26-bit head; the rest is below 2^-17 of it.
doubleDouble expOfReduced(uint64_t i, double rh, double rl) {
    const t::power& entry = t::twoToThe128th[i];
    double T = entry.hi + entry.lo;
    double q = rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720)))));  // e^r - 1 - r
    auto [rHead, rTail] = split(rh);
    double p = entry.hi * rHead;  // exact, as is entry.hi·rTail
    auto [s, se] = fastTwoSum(entry.hi, p);
    return {s, (se + entry.hi * rTail) + (entry.lo + (T * rl + entry.lo * rh + T * q))};
}

// (v.hi + v.lo)·2^k for v in [1/2, 4), rounded once: overflow gives +inf, and among the
// subnormal numbers the rounding happens in units of 2^-1022, where their spacing is
// that of [1, 2), by adding 1.
double timesTwoTo(doubleDouble v, int64_t k) {
    if (k > -1022) {
        int64_t half = k / 2;
        return ((v.hi + v.lo) * twoTo(half)) * twoTo(k - half);
    }
    double z = v.hi * twoTo(k + 1022), zl = v.lo * twoTo(k + 1022);
    double sum = z + zl;
    if (sum >= 1) return sum * 0x1p-1022;
    auto [w, e] = twoSum(1.0, z);
    return ((w + (e + zl)) - 1) * 0x1p-1022;
}

// e^(wh + wl) for every wh, NaN aside.
double expWide(double wh, double wl) {
    if (wh > 710) return infinity;
    if (wh < -746) return 0;
    double m = nearestInteger(wh * t::ln2Inverse128);
    double r1 = wh - m * t::ln2By128Hi;
    auto [r2, e2] = twoSum(r1, -(m * t::ln2By128Lo));
    auto [rh, rl] = twoSum(r2, e2 + wl);
    int64_t mi = int64_t(m);
    return timesTwoTo(expOfReduced(uint64_t(mi) & 127, rh, rl), mi >> 7);
}

double expOutside(double x) { return x != x ? notANumber : expWide(x, 0); }

double exp2Outside(double x) {
    if (x != x) return notANumber;
    if (x > 1025) return infinity;
    if (x < -1080) return 0;
    double m = nearestInteger(x * 128);
    double r = x - m * (1.0 / 128);  // exact
    auto [rh, rl] = twoProduct(r, t::ln2Hi);
    int64_t mi = int64_t(m);
    return timesTwoTo(expOfReduced(uint64_t(mi) & 127, rh, rl + r * t::ln2Lo), mi >> 7);
}

// ---- Power ----------------------------------------------------------------------------

constexpr double smallestNormal = 0x1p-1022;
constexpr double largeExponent = 0x1p64;  // beyond, x^y over- or underflows for any x != 1

// log x = hi + lo with an absolute error below 2^-70, for normal x > 0.
// x = 2^e·m, 1 <= m < 2; m·inverse = 1 + r with |r| <= 2^-7 (2^-8 but for i = 0).
doubleDouble logOf(double x) {
    uint64_t bits = bitsOf(x);
    int64_t e = int64_t(bits >> 52) - 1023;
    const t::logarithm& L = t::logOf128th[(bits >> 45) & 127];
    double m = fromBits((bits & 0x000fffffffffffff) | 0x3ff0000000000000);
    double mHead = fromBits(bitsOf(m) & 0xfffffffff8000000);  // 26 bits
    double mTail = m - mHead;
    double a = mHead * L.inverse - 1;  // exact: 26 x 26 bits, then Sterbenz
    double b = mTail * L.inverse;      // exact: 27 x 26 bits
    double r = a + b;
    double poly = r * r *
                  (-1.0 / 2 + r * (1.0 / 3 + r * (-1.0 / 4 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7 +
                                                  r * (-1.0 / 8 + r * (1.0 / 9))))))));  // log(1 + r) - r
    double ed = double(e);
    double head = ed * t::ln2Hi42 + L.logHi;  // exact: multiples of 2^-42 below 2^10
    auto [h, hl] = twoSum(head, a);
    return twoSum(h, ((hl + b) + (ed * t::ln2Lo42 + L.logLo)) + poly);
}

double powOutside(double x, double y) {
    if (y == 0 || x == 1) return 1;
    if (x != x || y != y || x < 0) return notANumber;
    if (x == 0) return y > 0 ? 0 : infinity;
    if (x == infinity) return y > 0 ? infinity : 0;
    if (std::fabs(y) > largeExponent) return (y > 0) == (x > 1) ? infinity : 0;
    doubleDouble l;
    if (x < smallestNormal) {  // log x = log(x·2^64) - 64 ln2
        doubleDouble scaled = logOf(x * 0x1p64);
        auto [h, e] = twoSum(scaled.hi, -64 * t::ln2Hi42);
        l = {h, (scaled.lo + e) - 64 * t::ln2Lo42};
    } else {
        l = logOf(x);
    }
    auto [wh, we] = twoProduct(y, l.hi);
    auto [w, wl] = fastTwoSum(wh, we + y * l.lo);
    return expWide(w, wl);
}

// ---- Many values, one at a time ---------------------------------------------------------

void sinOne(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) out[i] = maths::sin(in[i]);
}
void cosOne(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) out[i] = maths::cos(in[i]);
}
void sincosOne(const double* in, double* sines, double* cosines, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
        double x = in[i];  // sines or cosines may be `in`
        sines[i] = maths::sin(x);
        cosines[i] = maths::cos(x);
    }
}
void expOne(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) out[i] = maths::exp(in[i]);
}
void tanhOne(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) out[i] = maths::tanh(in[i]);
}
void powOne(const double* x, double y, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) out[i] = maths::pow(x[i], y);
}

// The forms of the level in use (simd.hpp): the vector ones only where this build has them.
const levels::forms& active() {
    switch (simd::current()) {
    case simd::level::w256:
        if constexpr (TUSCABI_SIMD_HAS_256) return levels::w256;
        break;
    case simd::level::w128:
        if constexpr (TUSCABI_SIMD_HAS_128) return levels::w128;
        break;
    case simd::level::scalar: break;
    }
    return levels::scalar;
}

}  // namespace

namespace levels {
const forms scalar{sinOne, cosOne, sincosOne, expOne, tanhOne, powOne};
}

double sin(double x) {
    reduced r;
    if (!reduce(std::fabs(x), r)) return notANumber;
    double s = sinOfReduced(r, r.quadrant);
    return std::signbit(x) ? -s : s;
}

double cos(double x) {
    reduced r;
    if (!reduce(std::fabs(x), r)) return notANumber;
    return sinOfReduced(r, r.quadrant + 1);
}

double exp(double x) {
    if (!(std::fabs(x) <= expLimit)) return expOutside(x);
    double m = nearestInteger(x * t::ln2Inverse128);
    double r1 = x - m * t::ln2By128Hi;  // exact: m < 2^17 and Sterbenz
    auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
    int64_t mi = int64_t(m);
    auto [hi, lo] = expOfReduced(uint64_t(mi) & 127, rh, rl);
    return (hi + lo) * twoTo(mi >> 7);
}

double exp2(double x) {
    if (!(std::fabs(x) <= exp2Limit)) return exp2Outside(x);
    double m = nearestInteger(x * 128);
    double r = x - m * (1.0 / 128);  // exact, |r| <= 1/256
    auto [rh, rl] = twoProduct(r, t::ln2Hi);
    int64_t mi = int64_t(m);
    auto [hi, lo] = expOfReduced(uint64_t(mi) & 127, rh, rl + r * t::ln2Lo);
    return (hi + lo) * twoTo(mi >> 7);
}

double pow(double x, double y) {
    if (!(x >= smallestNormal && x < infinity && std::fabs(y) <= largeExponent)) return powOutside(x, y);
    auto [lh, ll] = logOf(x);
    auto [wh, we] = twoProduct(y, lh);
    auto [w, wl] = fastTwoSum(wh, we + y * ll);
    if (!(std::fabs(w) <= expLimit)) return expWide(w, wl);
    double m = nearestInteger(w * t::ln2Inverse128);
    double r1 = w - m * t::ln2By128Hi;
    auto [r2, e2] = twoSum(r1, -(m * t::ln2By128Lo));
    auto [rh, rl] = twoSum(r2, e2 + wl);
    int64_t mi = int64_t(m);
    auto [hi, lo] = expOfReduced(uint64_t(mi) & 127, rh, rl);
    return (hi + lo) * twoTo(mi >> 7);
}

// tanh|x| = M/(M + 2) with M = e^(2|x|) - 1 as a double-double: no cancellation for
// small x, and the quotient correct to far below an ulp. Beyond |x| = 22 it is 1.
double tanh(double x) {
    if (x != x) return notANumber;
    double ax = std::fabs(x);
    double z = 2 * (ax < 22 ? ax : 22);
    double m = nearestInteger(z * t::ln2Inverse128);
    double r1 = z - m * t::ln2By128Hi;
    auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
    int64_t mi = int64_t(m);
    auto [hi, lo] = expOfReduced(uint64_t(mi) & 127, rh, rl);
    double scale = twoTo(mi >> 7);
    auto [mh, me] = twoSum(hi * scale, -1.0);
    auto [bigM, smallM] = twoSum(mh, me + lo * scale);
    auto [dh, de] = twoSum(bigM, 2.0);
    double dl = de + smallM;
    double q = bigM / dh;
    auto [p, pe] = twoProduct(q, dh);
    double value = q + ((((bigM - p) - pe) + smallM) - q * dl) / dh;
    return std::signbit(x) ? -value : value;
}

void sin(std::span<const double> in, std::span<double> out) {
    active().sin(in.data(), out.data(), std::min(in.size(), out.size()));
}
void cos(std::span<const double> in, std::span<double> out) {
    active().cos(in.data(), out.data(), std::min(in.size(), out.size()));
}
void sincos(std::span<const double> in, std::span<double> sines, std::span<double> cosines) {
    active().sincos(in.data(), sines.data(), cosines.data(), std::min({in.size(), sines.size(), cosines.size()}));
}
void exp(std::span<const double> in, std::span<double> out) {
    active().exp(in.data(), out.data(), std::min(in.size(), out.size()));
}
void tanh(std::span<const double> in, std::span<double> out) {
    active().tanh(in.data(), out.data(), std::min(in.size(), out.size()));
}
void pow(std::span<const double> x, double y, std::span<double> out) {
    active().pow(x.data(), y, out.data(), std::min(x.size(), out.size()));
}

}  // namespace maths
