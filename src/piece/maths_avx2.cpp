// The AVX2 twins of maths.cpp's main paths, four lanes at a time: the steps of
// maths_sse2.cpp on wider vectors. Compiled with -mavx2 but never -mfma: a fused
// multiply-add would round differently from the scalar form. Nothing here may be
// inline code shared with the other files (see maths_levels.hpp).
#include "maths_levels.hpp"
#include "maths_tables.hpp"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace maths {
namespace {

namespace t = tables;
using std::size_t;
using std::uint64_t;
using vec = __m256d;   // four doubles; + - * / work lane by lane
using ivec = __m256i;  // four 64-bit integers
constexpr size_t lanes = 4;

vec all(double v) { return _mm256_set1_pd(v); }
ivec allInt(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
vec fromBits(ivec b) { return _mm256_castsi256_pd(b); }
ivec bitsOf(vec v) { return _mm256_castpd_si256(v); }
// The only bit set in -0.0 is the sign bit, so and-not clears it and leaves every other bit,
// including a NaN's payload.
vec magnitude(vec x) { return _mm256_andnot_pd(all(-0.0), x); }
vec signOf(vec x) { return _mm256_and_pd(all(-0.0), x); }
// Bit l is set where lane l is not all ones. If lanes 0, 1 and 3 are in range, the mask is 1011 in
// binary, and the XOR with 15 leaves 0100: lane 2 must be redone.
int outside(vec inRange) { return _mm256_movemask_pd(inRange) ^ 15; }
// An ordered comparison is false for NaN, so a range test built on it sends NaN lanes to the
// one-value form.
vec lessOrEqual(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }

// Adding this rounds a small v to the nearest whole number, because doubles from 2^52 to 2^53 are
// 1 apart. The extra half keeps negative v in that range too, so the low bits hold the number in
// two's complement: -3 ends in 125 modulo 128.
constexpr double roundingShift = 0x1.8p52;
constexpr uint64_t roundingShiftBits = 0x4338000000000000;
ivec shiftedBits(vec shifted) { return _mm256_sub_epi64(bitsOf(shifted), allInt(roundingShiftBits)); }

// Gives 2^floor(m/128), where m is the whole number held in shifted; the low seven bits of m are
// left to the table. For m = -3 the shift yields -1, so this is 0.5 and the table index is 125.
// The power is built straight in the exponent field, so floor(m/128) must stay within -1022 to
// 1023.
vec twoToMOver128(vec shifted) {
    ivec k = _mm256_sub_epi64(_mm256_srli_epi64(bitsOf(shifted), 7), allInt(roundingShiftBits >> 7));
    return fromBits(_mm256_slli_epi64(_mm256_add_epi64(k, allInt(1023)), 52));
}

struct doubleDouble {
    vec hi, lo;
};

// lo is the exact rounding error of a + b, whichever is larger, barring overflow. It depends on
// these operations running as written: reassociating them would reduce lo to zero.
doubleDouble twoSum(vec a, vec b) {
    vec s = a + b;
    vec bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

// Cheaper than twoSum, but lo is the exact error only when a is zero or at least as large as b in
// magnitude.
doubleDouble fastTwoSum(vec a, vec b) {
    vec s = a + b;
    return {s, b - (s - a)};
}

// The factor is 2^27 + 1. It cuts a into two halves short enough that products of halves are
// exact, which twoProduct relies on. The multiplication overflows for a near the top of the double
// range.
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

// Each lane's table entry, one vector per field: whole entries loaded and transposed,
// cheaper than a gather per field.
struct fourFields {
    vec first, second, third, fourth;
};
// Reads four consecutive doubles from aHi, so the entry's field order matters. The unpacks work
// within 128-bit halves, giving for example aHi0, aHi1, bHi0, bHi1; the permutes then join the low
// halves (0x20) or high halves (0x31) of both pairs.
fourFields fieldsOf(const t::sinCos* table, const uint64_t* index) {
    vec e0 = _mm256_loadu_pd(&table[index[0]].aHi), e1 = _mm256_loadu_pd(&table[index[1]].aHi);
    vec e2 = _mm256_loadu_pd(&table[index[2]].aHi), e3 = _mm256_loadu_pd(&table[index[3]].aHi);
    vec firstThird01 = _mm256_unpacklo_pd(e0, e1), secondFourth01 = _mm256_unpackhi_pd(e0, e1);
    vec firstThird23 = _mm256_unpacklo_pd(e2, e3), secondFourth23 = _mm256_unpackhi_pd(e2, e3);
    return {_mm256_permute2f128_pd(firstThird01, firstThird23, 0x20),
            _mm256_permute2f128_pd(secondFourth01, secondFourth23, 0x20),
            _mm256_permute2f128_pd(firstThird01, firstThird23, 0x31),
            _mm256_permute2f128_pd(secondFourth01, secondFourth23, 0x31)};
}

struct twoFields {
    vec first, second;
};
twoFields fieldsOf(const t::power* table, const uint64_t* index) {
    // Entries 0 and 2 share a vector, as do 1 and 3, so that the unpacks, which interleave within
    // each half, deliver the lanes in order 0, 1, 2, 3.
    vec e02 = _mm256_set_m128d(_mm_loadu_pd(&table[index[2]].hi), _mm_loadu_pd(&table[index[0]].hi));
    vec e13 = _mm256_set_m128d(_mm_loadu_pd(&table[index[3]].hi), _mm_loadu_pd(&table[index[1]].hi));
    return {_mm256_unpacklo_pd(e02, e13), _mm256_unpackhi_pd(e02, e13)};
}

// A field of the logarithm table for each lane: `field` points at it in the first
// entry; entries are three doubles.
vec gatherLogarithm(const double* field, ivec index) {
    return _mm256_i64gather_pd(field, _mm256_add_epi64(_mm256_slli_epi64(index, 1), index), 8);
}

// The results of a kernel for one vector of arguments, and which lanes took its fast
// path (all ones); the others are recomputed one value at a time.
template <size_t outputs>
struct computed {
    vec value[outputs];
    vec fast;
};

// out[k][i] = the k-th result for in[i], i < count. Two vectors a pass: the steps of
// one depend on each other in a long chain, and two independent chains keep the units
// busy. Then one vector, then the tail one value at a time: one(x, k) is the one-value
// form of the k-th result. `in` may be one of the outputs.
template <size_t outputs, class Kernel, class One>
[[gnu::flatten]] void run(const double* in, double* const (&out)[outputs], size_t count, Kernel kernel, One one) {
    // Stores whole vectors first, then overwrites the lanes outside the fast path. The arguments
    // are copied to xs beforehand because `in` may be an output, and its values would be gone by
    // the time a slow lane is recomputed.
    auto put = [&](size_t at, size_t vectors, const vec* x, const computed<outputs>* r) {
        double xs[2 * lanes];
        int slow = 0;
        for (size_t v = 0; v < vectors; v++) {
            _mm256_storeu_pd(xs + v * lanes, x[v]);
            for (size_t k = 0; k < outputs; k++) _mm256_storeu_pd(out[k] + at + v * lanes, r[v].value[k]);
            slow |= outside(r[v].fast) << (v * lanes);
        }
        for (size_t l = 0; slow != 0 && l < vectors * lanes; l++)
            if (slow >> l & 1)
                for (size_t k = 0; k < outputs; k++) out[k][at + l] = one(xs[l], k);
    };
    size_t i = 0;
    for (; i + 2 * lanes <= count; i += 2 * lanes) {
        const vec x[2] = {_mm256_loadu_pd(in + i), _mm256_loadu_pd(in + i + lanes)};
        const computed<outputs> r[2] = {kernel(x[0]), kernel(x[1])};
        put(i, 2, x, r);
    }
    if (i + lanes <= count) {
        const vec x[1] = {_mm256_loadu_pd(in + i)};
        const computed<outputs> r[1] = {kernel(x[0])};
        put(i, 1, x, r);
        i += lanes;
    }
    for (; i < count; i++) {
        // Read once before any output is written: with two outputs, the first write may land on
        // in[i].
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
    // k is the nearest whole number of quarter turns. Subtracting k times pi/2 in four pieces,
    // with the rounding errors kept in tail, preserves the digits that cancellation would lose.
    // For x = 2, k is 1 and the remainder about 0.4292, so sin 2 becomes cos 0.4292.
    vec shifted = x * t::twoOverPi + roundingShift;
    vec k = shifted - roundingShift;
    vec r1 = x - k * t::halfPi1;
    auto [r2, e2] = twoSum(r1, -(k * t::halfPi2));
    auto [r3, e3] = twoSum(r2, -(k * t::halfPi3));
    vec tail = (e2 + e3) - k * t::halfPi4;
    auto [hi, lo] = fastTwoSum(r3, tail);
    return {hi, lo, _mm256_and_si256(bitsOf(shifted), allInt(3))};
}

// Gives the sine of r plus quadrant quarter turns, as A cos t + B sin t, where t is what remains
// after the nearest 64th. The low quadrant bit picks the table entry and the next one the sign;
// higher bits are ignored, so a caller may pass 4 for 0.
[[gnu::always_inline]] inline vec sinOfReduced(reduced r, ivec quadrant) {
    vec shifted = r.hi * 64 + roundingShift;
    vec j = shifted - roundingShift;
    vec th = r.hi - j * (1.0 / 64);
    vec tl = r.lo;
    // entry 2(j + 64) + (quadrant & 1), from j's two's complement bits
    ivec jPlus64 = _mm256_and_si256(_mm256_add_epi64(bitsOf(shifted), allInt(64)), allInt(127));
    // With r.hi = 0.4292 and quadrant 1, j is 27 and the entry is 2 * 91 + 1 = 183, leaving th
    // near 0.0073.
    ivec entry = _mm256_or_si256(_mm256_slli_epi64(jPlus64, 1), _mm256_and_si256(quadrant, allInt(1)));
    uint64_t index[lanes];
    _mm256_storeu_si256(reinterpret_cast<ivec*>(index), entry);
    auto [aHi, aLo, bHi, bLo] = fieldsOf(t::sinCosOf64th, index);
    vec A = aHi + aLo, B = bHi + bLo;

    vec t2 = th * th;
    vec cosMinusOne = t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320))));
    vec sinMinusT = th * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040)));
    auto [thHead, thTail] = split(th);
    vec p = bHi * thHead;
    auto [s, se] = fastTwoSum(aHi, p);
    // Everything small is summed before it meets s, so the final addition is the main rounding.
    // The terms in tl are the first-order effect of the remainder's low part on cosine and sine.
    vec lo = ((se + bHi * thTail) + (aLo + bLo * th)) + (A * (cosMinusOne - th * tl) + B * (sinMinusT + tl));
    vec value = s + lo;
    // Quadrants 2 and 3 negate the result: bit 1 moved up by 62 is the sign bit.
    return _mm256_xor_pd(value, fromBits(_mm256_slli_epi64(_mm256_and_si256(quadrant, allInt(2)), 62)));
}

void sinMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        return computed<1>{{_mm256_xor_pd(sinOfReduced(r, r.quadrant), signOf(x))}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t) { return maths::sin(x); });
}

void cosMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        // cos x is the sine a quarter turn further on. Cosine is even, so the sign of x is not put
        // back.
        vec c = sinOfReduced(r, _mm256_add_epi64(r.quadrant, allInt(1)));
        return computed<1>{{c}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t) { return maths::cos(x); });
}

void sincosMany(const double* in, double* sines, double* cosines, size_t count) {
    double* const outs[] = {sines, cosines};
    run(in, outs, count, [](vec x) {
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec s = _mm256_xor_pd(sinOfReduced(r, r.quadrant), signOf(x));
        vec c = sinOfReduced(r, _mm256_add_epi64(r.quadrant, allInt(1)));
        return computed<2>{{s, c}, lessOrEqual(ax, all(mediumLimit))};
    }, [](double x, size_t k) { return k == 0 ? maths::sin(x) : maths::cos(x); });
}

// ---- Exponentials ---------------------------------------------------------------------

constexpr double expLimit = 708;

[[gnu::always_inline]] inline doubleDouble expOfReduced(vec shifted, vec rh, vec rl) {
    uint64_t index[lanes];
    _mm256_storeu_si256(reinterpret_cast<ivec*>(index), _mm256_and_si256(shiftedBits(shifted), allInt(127)));
    auto [tHi, tLo] = fieldsOf(t::twoToThe128th, index);
    vec T = tHi + tLo;
    // This is e^rh - 1 - rh. The reduction leaves rh at most about ln 2 / 256, or 0.0027, so a
    // short series is enough.
    vec q = rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720)))));
    auto [rHead, rTail] = split(rh);
    vec p = tHi * rHead;
    auto [s, se] = fastTwoSum(tHi, p);
    return {s, (se + tHi * rTail) + (tLo + (T * rl + tLo * rh + T * q))};
}

void expMany(const double* in, double* out, size_t count) {
    double* const outs[] = {out};
    run(in, outs, count, [](vec x) {
        // For x = 1, m is 185: table index 57, scale 2^1, and a remainder of about -0.0018. The
        // limit of 708 on the fast path keeps the scale a normal number.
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
        // From 22 on, tanh rounds to 1, so the clamp also handles infinity without overflow. The
        // operand order matters for NaN: the minimum returns its second operand, 22, and the
        // self-comparison below sends that lane to the one-value form.
        vec z = 2.0 * _mm256_min_pd(ax, all(22));  // ax < 22 ? ax : 22
        vec shifted = z * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = z - m * t::ln2By128Hi;
        auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        vec scale = twoToMOver128(shifted);
        // tanh is M / (M + 2) with M = e^(2|x|) - 1. For small x the subtraction cancels most
        // digits, so its error is carried along in smallM.
        auto [mh, me] = twoSum(hi * scale, all(-1.0));
        auto [bigM, smallM] = twoSum(mh, me + lo * scale);
        auto [dh, de] = twoSum(bigM, all(2.0));
        vec dl = de + smallM;
        vec q = bigM / dh;
        auto [p, pe] = twoProduct(q, dh);
        // One correction step: the remainder of M - q * (M + 2), low parts included, is divided by
        // dh and added to q.
        vec value = q + ((((bigM - p) - pe) + smallM) - q * dl) / dh;
        return computed<1>{{_mm256_xor_pd(value, signOf(x))}, _mm256_cmp_pd(x, x, _CMP_EQ_OQ)};  // NaN aside
    }, [](double x, size_t) { return maths::tanh(x); });
}

// ---- Power ----------------------------------------------------------------------------

constexpr double smallestNormal = 0x1p-1022;
constexpr double largeExponent = 0x1p64;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Splits x into 2^e * m and adds e ln 2, the table's logarithm and the series for log(1 + r). For
// x = 0.75, e is -1, m is 1.5 and the index 64. It holds for positive normal finite x; powMany
// discards the other lanes.
[[gnu::always_inline]] inline doubleDouble logOf(vec x) {
    ivec bits = bitsOf(x);
    ivec index = _mm256_and_si256(_mm256_srli_epi64(bits, 45), allInt(127));
    const t::logarithm& first = t::logOf128th[0];
    vec inverse = gatherLogarithm(&first.inverse, index);
    vec logHi = gatherLogarithm(&first.logHi, index), logLo = gatherLogarithm(&first.logLo, index);
    vec m = fromBits(_mm256_or_si256(_mm256_and_si256(bits, allInt(0x000fffffffffffff)), allInt(0x3ff0000000000000)));
    // The head keeps the leading 26 bits of m, so m * inverse - 1 survives as a + b instead of
    // being rounded before the cancellation.
    vec mHead = fromBits(_mm256_and_si256(bitsOf(m), allInt(0xfffffffff8000000)));
    vec mTail = m - mHead;
    vec a = mHead * inverse - 1;
    vec b = mTail * inverse;
    vec r = a + b;
    vec poly = r * r *
               (-1.0 / 2 + r * (1.0 / 3 + r * (-1.0 / 4 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7 +
                                               r * (-1.0 / 8 + r * (1.0 / 9))))))));
    // Placing the biased exponent in the low bits of 2^52 converts it to a double without an
    // integer conversion: 1022 becomes 2^52 + 1022, then -1.
    vec ed = fromBits(_mm256_or_si256(_mm256_srli_epi64(bits, 52), allInt(0x4330000000000000))) - (0x1p52 + 1023);
    vec head = ed * t::ln2Hi42 + logHi;
    auto [h, hl] = twoSum(head, a);
    return twoSum(h, ((hl + b) + (ed * t::ln2Lo42 + logLo)) + poly);
}

void powMany(const double* in, double y, double* out, size_t count) {
    double* const outs[] = {out};
    auto one = [y](double x, size_t) { return maths::pow(x, y); };
    // The negated test also catches a NaN y, which, like an infinite or huge one, takes the
    // one-value form for the whole array.
    if (!(y == y && (y < 0 ? -y : y) <= largeExponent)) {
        for (size_t i = 0; i < count; i++) out[i] = one(in[i], 0);
        return;
    }
    run(in, outs, count, [y](vec x) {
        auto [lh, ll] = logOf(x);
        auto [wh, we] = twoProduct(all(y), lh);
        auto [w, wl] = fastTwoSum(wh, we + y * ll);
        // For x = 0.5 and y = 1.2, w is about -0.832 and m is -154: table index 102 and scale 2^-2
        // give 2^-1.203, and the remainder supplies the rest of 2^-1.2.
        vec shifted = w * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = w - m * t::ln2By128Hi;
        auto [r2, e2] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [rh, rl] = twoSum(r2, e2 + wl);
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        // Rejects zero, subnormals, negatives, infinity and NaN, whose bits logOf would misread.
        vec normal = _mm256_and_pd(_mm256_cmp_pd(x, all(smallestNormal), _CMP_GE_OQ),
                                   _mm256_cmp_pd(x, all(infinity), _CMP_LT_OQ));
        vec fast = _mm256_and_pd(normal, lessOrEqual(magnitude(w), all(expLimit)));
        return computed<1>{{(hi + lo) * twoToMOver128(shifted)}, fast};
    }, one);
}

}  // namespace

namespace levels {
// The order must follow the fields of forms: several share one function type, so a swap would
// still compile.
const forms avx2{"avx2", sinMany, cosMany, sincosMany, expMany, tanhMany, powMany};
}

}  // namespace maths
