// The vector forms of maths.cpp's main paths, written once for every level: each step is
// the scalar step on every lane, in the same order, so the bits are the scalar ones; lanes
// outside a fast path are recomputed with the one-value form. Read beside maths.cpp: the
// names are the same. Included by maths_128.cpp and maths_256.cpp with `vectorBytes` and
// `levelInstructions` set (lanes.hpp); nothing here may be inline code shared with other files.
#include "lanes.hpp"
#include "maths_levels.hpp"
#include "maths_tables.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

namespace maths {
namespace {

namespace t = tables;
using std::size_t;
using std::uint64_t;

// L::fieldsOf reads a table as rows of doubles, a record a row: its fields in the order declared,
// with no padding before, between or after them.
template <class Record, size_t fields>
constexpr bool rowOfDoubles = std::is_standard_layout_v<Record> && sizeof(Record) == fields * sizeof(double) &&
                              alignof(Record) == alignof(double);
static_assert(rowOfDoubles<t::sinCos, 4> && offsetof(t::sinCos, aHi) == 0 && offsetof(t::sinCos, aLo) == 8 &&
              offsetof(t::sinCos, bHi) == 16 && offsetof(t::sinCos, bLo) == 24);
static_assert(rowOfDoubles<t::power, 2> && offsetof(t::power, hi) == 0 && offsetof(t::power, lo) == 8);
static_assert(rowOfDoubles<t::logarithm, 3> && offsetof(t::logarithm, inverse) == 0 &&
              offsetof(t::logarithm, logHi) == 8 && offsetof(t::logarithm, logLo) == 16);
// Every index the kernels form names an entry: 2(j + 64) + (quadrant & 1) with j + 64 taken
// modulo 128, and 7-bit indices for the powers and the logarithms.
static_assert(std::size(t::sinCosOf64th) == 2 * 128 && std::size(t::twoToThe128th) == 128 &&
              std::size(t::logOf128th) == 128);

using L = lanes<vectorBytes, levelInstructions>;
using vec = L::f64;   // doubles; + - * / work lane by lane
using ivec = L::u64;  // 64-bit integers
constexpr size_t lanes = L::count;

vec all(double v) { return L::all(v); }
ivec allInt(uint64_t v) { return L::allBits(v); }
vec fromBits(ivec b) { return L::fromBits(b); }
ivec bitsOf(vec v) { return L::bitsOf(v); }
vec magnitude(vec x) { return fromBits(bitsOf(x) & allInt(0x7fffffffffffffff)); }
vec signOf(vec x) { return fromBits(bitsOf(x) & allInt(0x8000000000000000)); }
vec flipSign(vec x, ivec sign) { return fromBits(bitsOf(x) ^ sign); }
ivec lessOrEqual(vec a, vec b) { return L::asMask(a <= b); }
int outside(ivec inRange) { return L::bitsSet(inRange) ^ ((1 << lanes) - 1); }

// v + 1.5·2^52 - 1.5·2^52 is nearestInteger(v); the sum's low bits hold that integer.
constexpr double roundingShift = 0x1.8p52;
constexpr uint64_t roundingShiftBits = 0x4338000000000000;
ivec shiftedBits(vec shifted) { return bitsOf(shifted) - roundingShiftBits; }

// 2^(m >> 7) for m held in `shifted`: the floor m >> 7 from the shifted bits, which are
// positive and 1.5·2^52's bits a multiple of 128.
vec twoToMOver128(vec shifted) {
    ivec k = (bitsOf(shifted) >> 7) - (roundingShiftBits >> 7);
    return fromBits((k + 1023) << 52);
}

struct doubleDouble {
    vec hi, lo;
};

doubleDouble twoSum(vec a, vec b) {
    vec s = a + b;
    vec bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

doubleDouble fastTwoSum(vec a, vec b) {
    vec s = a + b;
    return {s, b - (s - a)};
}

doubleDouble split(vec a) {
    vec c = all(134217729.0) * a;
    vec hi = c - (c - a);
    return {hi, a - hi};
}

doubleDouble twoProduct(vec a, vec b) {
    vec p = a * b;
    auto [aHi, aLo] = split(a);
    auto [bHi, bLo] = split(b);
    return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

// The results of a kernel for one vector of arguments, and which lanes took its fast
// path (all ones); the others are recomputed one value at a time.
template <size_t outputs>
struct computed {
    vec value[outputs];
    ivec fast;
};

// out[k][i] = the k-th result for in[i], i < count. Two vectors a pass: the steps of
// one depend on each other in a long chain, and two independent chains keep the units
// busy. Then one vector, then the tail one value at a time: one(x, k) is the one-value
// form of the k-th result. `in` may be one of the outputs.
template <size_t outputs, class Kernel, class One>
[[gnu::flatten]] void run(const double* in, double* const (&out)[outputs], size_t count, Kernel kernel, One one) {
    auto put = [&](size_t at, size_t vectors, const vec* x, const computed<outputs>* r) {
        double xs[2 * lanes];
        int slow = 0;
        for (size_t v = 0; v < vectors; v++) {
            L::store(xs + v * lanes, x[v]);
            for (size_t k = 0; k < outputs; k++) L::store(out[k] + at + v * lanes, r[v].value[k]);
            slow |= outside(r[v].fast) << (v * lanes);
        }
        for (size_t l = 0; slow != 0 && l < vectors * lanes; l++)
            if (slow >> l & 1)
                for (size_t k = 0; k < outputs; k++) out[k][at + l] = one(xs[l], k);
    };
    size_t i = 0;
    for (; i + 2 * lanes <= count; i += 2 * lanes) {
        const vec x[2] = {L::load(in + i), L::load(in + i + lanes)};
        const computed<outputs> r[2] = {kernel(x[0]), kernel(x[1])};
        put(i, 2, x, r);
    }
    if (i + lanes <= count) {
        const vec x[1] = {L::load(in + i)};
        const computed<outputs> r[1] = {kernel(x[0])};
        put(i, 1, x, r);
        i += lanes;
    }
    for (; i < count; i++) {
        double x = in[i];
        for (size_t k = 0; k < outputs; k++) out[k][i] = one(x, k);
    }
}

// ---- Sine and cosine ----------------------------------------------------------------

constexpr double mediumLimit = 0x1p19;

struct reduced {
    vec hi, lo;
    ivec quadrant;
};

// The kernels are forced inline into the loops: called, they would pass their vectors
// through memory.
[[gnu::always_inline]] inline reduced reduceMedium(vec x) {
    vec shifted = x * t::twoOverPi + roundingShift;
    vec k = shifted - roundingShift;
    vec r1 = x - k * t::halfPi1;
    auto [r2, e2] = twoSum(r1, -(k * t::halfPi2));
    auto [r3, e3] = twoSum(r2, -(k * t::halfPi3));
    vec tail = (e2 + e3) - k * t::halfPi4;
    auto [hi, lo] = fastTwoSum(r3, tail);
    return {hi, lo, bitsOf(shifted) & 3};
}

[[gnu::always_inline]] inline vec sinOfReduced(reduced r, ivec quadrant) {
    vec shifted = r.hi * 64 + roundingShift;
    vec j = shifted - roundingShift;
    vec th = r.hi - j * (1.0 / 64);
    vec tl = r.lo;
    // entry 2(j + 64) + (quadrant & 1), from j's two's complement bits
    ivec jPlus64 = (bitsOf(shifted) + 64) & 127;
    ivec entry = (jPlus64 << 1) | (quadrant & 1);
    vec fields[4];
    L::fieldsOf(&t::sinCosOf64th[0].aHi, entry, fields);
    auto [aHi, aLo, bHi, bLo] = fields;
    vec A = aHi + aLo, B = bHi + bLo;

    vec t2 = th * th;
    vec cosMinusOne = t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320))));
    vec sinMinusT = th * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040)));
    auto [thHead, thTail] = split(th);
    vec p = bHi * thHead;
    auto [s, se] = fastTwoSum(aHi, p);
    vec lo = ((se + bHi * thTail) + (aLo + bLo * th)) + (A * (cosMinusOne - th * tl) + B * (sinMinusT + tl));
    vec value = s + lo;
    return flipSign(value, (quadrant & 2) << 62);
}

void sinMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        return computed<1>{{flipSign(sinOfReduced(r, r.quadrant), bitsOf(signOf(x)))}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t) { return maths::sin(x); });
}

void cosMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec c = sinOfReduced(r, r.quadrant + 1);
        return computed<1>{{c}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t) { return maths::cos(x); });
}

void sincosMany(const double* in, double* sines, double* cosines, size_t count) {
    double* const outs[] = {sines, cosines};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec s = flipSign(sinOfReduced(r, r.quadrant), bitsOf(signOf(x)));
        vec c = sinOfReduced(r, r.quadrant + 1);
        return computed<2>{{s, c}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t k) { return k == 0 ? maths::sin(x) : maths::cos(x); });
}

// ---- Exponentials ---------------------------------------------------------------------

constexpr double expLimit = 708;

[[gnu::always_inline]] inline doubleDouble expOfReduced(vec shifted, vec rh, vec rl) {
    ivec index = shiftedBits(shifted) & 127;
    vec fields[2];
    L::fieldsOf(&t::twoToThe128th[0].hi, index, fields);
    auto [tHi, tLo] = fields;
    vec T = tHi + tLo;
    vec q = rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720)))));
    auto [rHead, rTail] = split(rh);
    vec p = tHi * rHead;
    auto [s, se] = fastTwoSum(tHi, p);
    return {s, (se + tHi * rTail) + (tLo + (T * rl + tLo * rh + T * q))};
}

void expMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec shifted = x * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = x - m * t::ln2By128Hi;
        auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        return computed<1>{{(hi + lo) * twoToMOver128(shifted)}, lessOrEqual(magnitude(x), all(expLimit))};
    }, [](double x, size_t) { return maths::exp(x); });
}

void tanhMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        vec z = 2.0 * L::select(L::asMask(ax < 22), ax, all(22));  // ax < 22 ? ax : 22
        vec shifted = z * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = z - m * t::ln2By128Hi;
        auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        vec scale = twoToMOver128(shifted);
        auto [mh, me] = twoSum(hi * scale, all(-1.0));
        auto [bigM, smallM] = twoSum(mh, me + lo * scale);
        auto [dh, de] = twoSum(bigM, all(2.0));
        vec dl = de + smallM;
        vec q = bigM / dh;
        auto [p, pe] = twoProduct(q, dh);
        vec value = q + ((((bigM - p) - pe) + smallM) - q * dl) / dh;
        return computed<1>{{flipSign(value, bitsOf(signOf(x)))}, L::asMask(x == x)};  // NaN aside
    }, [](double x, size_t) { return maths::tanh(x); });
}

// ---- Power ----------------------------------------------------------------------------

constexpr double smallestNormal = 0x1p-1022;
constexpr double largeExponent = 0x1p64;
constexpr double infinity = std::numeric_limits<double>::infinity();

[[gnu::always_inline]] inline doubleDouble logOf(vec x) {
    ivec bits = bitsOf(x);
    ivec index = (bits >> 45) & 127;
    vec fields[3];
    L::fieldsOf(&t::logOf128th[0].inverse, index, fields);
    auto [inverse, logHi, logLo] = fields;
    vec m = fromBits((bits & 0x000fffffffffffff) | 0x3ff0000000000000);
    vec mHead = fromBits(bitsOf(m) & 0xfffffffff8000000);
    vec mTail = m - mHead;
    vec a = mHead * inverse - 1;
    vec b = mTail * inverse;
    vec r = a + b;
    vec poly = r * r *
               (-1.0 / 2 + r * (1.0 / 3 + r * (-1.0 / 4 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7 +
                                               r * (-1.0 / 8 + r * (1.0 / 9))))))));
    // double(e) from the biased exponent: (2^52 + biased) - (2^52 + 1023), exact.
    vec ed = fromBits((bits >> 52) | 0x4330000000000000) - (0x1p52 + 1023);
    vec head = ed * t::ln2Hi42 + logHi;
    auto [h, hl] = twoSum(head, a);
    return twoSum(h, ((hl + b) + (ed * t::ln2Lo42 + logLo)) + poly);
}

void powMany(const double* in, double y, double* out, size_t count) {
    double* const outs[] = {out};
    auto one = [y](double x, size_t) { return maths::pow(x, y); };
    if (!(y == y && (y < 0 ? -y : y) <= largeExponent)) {
        for (size_t i = 0; i < count; i++) out[i] = one(in[i], 0);
        return;
    }
    run(in, outs, count, [y](vec x) {
        auto [lh, ll] = logOf(x);
        auto [wh, we] = twoProduct(all(y), lh);
        auto [w, wl] = fastTwoSum(wh, we + y * ll);
        vec shifted = w * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = w - m * t::ln2By128Hi;
        auto [r2, e2] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [rh, rl] = twoSum(r2, e2 + wl);
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        ivec normal = L::asMask(x >= smallestNormal) & L::asMask(x < infinity);
        ivec fast = normal & lessOrEqual(magnitude(w), all(expLimit));
        return computed<1>{{(hi + lo) * twoToMOver128(shifted)}, fast};
    }, one);
}

// The level file names this table.
const levels::forms vectorForms{sinMany, cosMany, sincosMany, expMany, tanhMany, powMany};

}  // namespace

}  // namespace maths
