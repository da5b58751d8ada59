// The AVX2 twins of maths.cpp's main paths, four lanes at a time; the same steps as
// maths_sse2.cpp. Compiled with -mavx2 and never
// with FMA: a fused multiply-add would round differently from the scalar form.
// Nothing here is shared inline code (see maths_levels.hpp).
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
vec magnitude(vec x) { return _mm256_andnot_pd(all(-0.0), x); }
vec signOf(vec x) { return _mm256_and_pd(all(-0.0), x); }
int outside(vec inRange) { return _mm256_movemask_pd(inRange) ^ 15; }
vec lessOrEqual(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }

constexpr double roundingShift = 0x1.8p52;
constexpr uint64_t roundingShiftBits = 0x4338000000000000;
ivec shiftedBits(vec shifted) { return _mm256_sub_epi64(bitsOf(shifted), allInt(roundingShiftBits)); }

vec twoToMOver128(vec shifted) {
    ivec k = _mm256_sub_epi64(_mm256_srli_epi64(bitsOf(shifted), 7), allInt(roundingShiftBits >> 7));
    return fromBits(_mm256_slli_epi64(_mm256_add_epi64(k, allInt(1023)), 52));
}

// The kernels below are inlined into each loop: called, they pass their vectors
// through memory.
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

// Each lane's table entry, one vector per field: whole entries loaded and transposed,
// cheaper than a gather per field.
struct fourFields {
    vec first, second, third, fourth;
};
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
    vec e02 = _mm256_set_m128d(_mm_loadu_pd(&table[index[2]].hi), _mm_loadu_pd(&table[index[0]].hi));
    vec e13 = _mm256_set_m128d(_mm_loadu_pd(&table[index[3]].hi), _mm_loadu_pd(&table[index[1]].hi));
    return {_mm256_unpacklo_pd(e02, e13), _mm256_unpackhi_pd(e02, e13)};
}

// field[index·stride] for each lane: `field` points at a field of a table's first entry,
// `stride` is the entry's size in doubles.
vec gather(const double* field, ivec index, int stride) {
    ivec offset = index;
    if (stride == 2) offset = _mm256_slli_epi64(index, 1);
    if (stride == 3) offset = _mm256_add_epi64(_mm256_slli_epi64(index, 1), index);
    if (stride == 4) offset = _mm256_slli_epi64(index, 2);
    return _mm256_i64gather_pd(field, offset, 8);
}

// ---- Sine and cosine ----------------------------------------------------------------

constexpr double mediumLimit = 0x1p19;

struct reduced {
    vec hi, lo;
    ivec quadrant;
};

[[gnu::always_inline]] inline reduced reduceMedium(vec x) {
    vec shifted = x * t::twoOverPi + roundingShift;
    vec k = shifted - roundingShift;
    vec r1 = x - k * t::halfPi1;
    auto [r2, e2] = twoSum(r1, -(k * t::halfPi2));
    auto [r3, e3] = twoSum(r2, -(k * t::halfPi3));
    vec tail = (e2 + e3) - k * t::halfPi4;
    auto [hi, lo] = fastTwoSum(r3, tail);
    return {hi, lo, _mm256_and_si256(bitsOf(shifted), allInt(3))};
}

[[gnu::always_inline]] inline vec sinOfReduced(reduced r, ivec quadrant) {
    vec shifted = r.hi * 64 + roundingShift;
    vec j = shifted - roundingShift;
    vec th = r.hi - j * (1.0 / 64);
    vec tl = r.lo;
    // 2(j + 64) + (quadrant & 1), from j's two's complement bits
    ivec entry = _mm256_or_si256(_mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(bitsOf(shifted), allInt(64)), allInt(127)), 1),
                             _mm256_and_si256(quadrant, allInt(1)));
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
    vec lo = ((se + bHi * thTail) + (aLo + bLo * th)) + (A * (cosMinusOne - th * tl) + B * (sinMinusT + tl));
    vec value = s + lo;
    return _mm256_xor_pd(value, fromBits(_mm256_slli_epi64(_mm256_and_si256(quadrant, allInt(2)), 62)));
}

void sinMany(const double* in, double* out, size_t count) {
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        vec x = _mm256_loadu_pd(in + i);
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec s = _mm256_xor_pd(sinOfReduced(r, r.quadrant), signOf(x));
        int slow = outside(lessOrEqual(ax, all(mediumLimit)));
        double xs[lanes];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(out + i, s);
        for (size_t l = 0; l < lanes; l++)
            if (slow >> l & 1) out[i + l] = maths::sin(xs[l]);
    }
    for (; i < count; i++) out[i] = maths::sin(in[i]);
}

void cosMany(const double* in, double* out, size_t count) {
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        vec x = _mm256_loadu_pd(in + i);
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec c = sinOfReduced(r, _mm256_add_epi64(r.quadrant, allInt(1)));
        int slow = outside(lessOrEqual(ax, all(mediumLimit)));
        double xs[lanes];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(out + i, c);
        for (size_t l = 0; l < lanes; l++)
            if (slow >> l & 1) out[i + l] = maths::cos(xs[l]);
    }
    for (; i < count; i++) out[i] = maths::cos(in[i]);
}

void sincosMany(const double* in, double* sines, double* cosines, size_t count) {
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        vec x = _mm256_loadu_pd(in + i);
        vec ax = magnitude(x);
        reduced r = reduceMedium(ax);
        vec s = _mm256_xor_pd(sinOfReduced(r, r.quadrant), signOf(x));
        vec c = sinOfReduced(r, _mm256_add_epi64(r.quadrant, allInt(1)));
        int slow = outside(lessOrEqual(ax, all(mediumLimit)));
        double xs[lanes];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(sines + i, s);
        _mm256_storeu_pd(cosines + i, c);
        for (size_t l = 0; l < lanes; l++) {
            if (slow >> l & 1) {
                sines[i + l] = maths::sin(xs[l]);
                cosines[i + l] = maths::cos(xs[l]);
            }
        }
    }
    for (; i < count; i++) {
        double x = in[i];
        sines[i] = maths::sin(x);
        cosines[i] = maths::cos(x);
    }
}

// ---- Exponentials ---------------------------------------------------------------------

constexpr double expLimit = 708;

[[gnu::always_inline]] inline doubleDouble expOfReduced(vec shifted, vec rh, vec rl) {
    uint64_t index[lanes];
    _mm256_storeu_si256(reinterpret_cast<ivec*>(index), _mm256_and_si256(shiftedBits(shifted), allInt(127)));
    auto [tHi, tLo] = fieldsOf(t::twoToThe128th, index);
    vec T = tHi + tLo;
    vec q = rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720)))));
    auto [rHead, rTail] = split(rh);
    vec p = tHi * rHead;
    auto [s, se] = fastTwoSum(tHi, p);
    return {s, (se + tHi * rTail) + (tLo + (T * rl + tLo * rh + T * q))};
}

void expMany(const double* in, double* out, size_t count) {
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        vec x = _mm256_loadu_pd(in + i);
        vec shifted = x * t::ln2Inverse128 + roundingShift;
        vec m = shifted - roundingShift;
        vec r1 = x - m * t::ln2By128Hi;
        auto [rh, rl] = twoSum(r1, -(m * t::ln2By128Lo));
        auto [hi, lo] = expOfReduced(shifted, rh, rl);
        vec y = (hi + lo) * twoToMOver128(shifted);
        int slow = outside(lessOrEqual(magnitude(x), all(expLimit)));
        double xs[lanes];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(out + i, y);
        for (size_t l = 0; l < lanes; l++)
            if (slow >> l & 1) out[i + l] = maths::exp(xs[l]);
    }
    for (; i < count; i++) out[i] = maths::exp(in[i]);
}

void tanhMany(const double* in, double* out, size_t count) {
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        vec x = _mm256_loadu_pd(in + i);
        vec ax = magnitude(x);
        vec z = 2.0 * _mm256_min_pd(ax, all(22));  // ax < 22 ? ax : 22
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
        vec y = _mm256_xor_pd(value, signOf(x));
        int slow = outside(_mm256_cmp_pd(x, x, _CMP_EQ_OQ));  // NaN
        double xs[lanes];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(out + i, y);
        for (size_t l = 0; l < lanes; l++)
            if (slow >> l & 1) out[i + l] = maths::tanh(xs[l]);
    }
    for (; i < count; i++) out[i] = maths::tanh(in[i]);
}

// ---- Power ----------------------------------------------------------------------------

constexpr double smallestNormal = 0x1p-1022;
constexpr double largeExponent = 0x1p64;
constexpr double infinity = std::numeric_limits<double>::infinity();

[[gnu::always_inline]] inline doubleDouble logOf(vec x) {
    ivec bits = bitsOf(x);
    ivec index = _mm256_and_si256(_mm256_srli_epi64(bits, 45), allInt(127));
    const t::logarithm& first = t::logOf128th[0];
    vec inverse = gather(&first.inverse, index, 3);
    vec logHi = gather(&first.logHi, index, 3), logLo = gather(&first.logLo, index, 3);
    vec m = fromBits(_mm256_or_si256(_mm256_and_si256(bits, allInt(0x000fffffffffffff)), allInt(0x3ff0000000000000)));
    vec mHead = fromBits(_mm256_and_si256(bitsOf(m), allInt(0xfffffffff8000000)));
    vec mTail = m - mHead;
    vec a = mHead * inverse - 1;
    vec b = mTail * inverse;
    vec r = a + b;
    vec poly = r * r *
               (-1.0 / 2 + r * (1.0 / 3 + r * (-1.0 / 4 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7 +
                                               r * (-1.0 / 8 + r * (1.0 / 9))))))));
    vec ed = fromBits(_mm256_or_si256(_mm256_srli_epi64(bits, 52), allInt(0x4330000000000000))) - (0x1p52 + 1023);
    vec head = ed * t::ln2Hi42 + logHi;
    auto [h, hl] = twoSum(head, a);
    return twoSum(h, ((hl + b) + (ed * t::ln2Lo42 + logLo)) + poly);
}

void powMany(const double* in, double y, double* out, size_t count) {
    size_t i = 0;
    if (y == y && (y < 0 ? -y : y) <= largeExponent) {
        for (; i + lanes <= count; i += lanes) {
            vec x = _mm256_loadu_pd(in + i);
            auto [lh, ll] = logOf(x);
            auto [wh, we] = twoProduct(all(y), lh);
            auto [w, wl] = fastTwoSum(wh, we + y * ll);
            vec shifted = w * t::ln2Inverse128 + roundingShift;
            vec m = shifted - roundingShift;
            vec r1 = w - m * t::ln2By128Hi;
            auto [r2, e2] = twoSum(r1, -(m * t::ln2By128Lo));
            auto [rh, rl] = twoSum(r2, e2 + wl);
            auto [hi, lo] = expOfReduced(shifted, rh, rl);
            vec result = (hi + lo) * twoToMOver128(shifted);
            vec fast = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, all(smallestNormal), _CMP_GE_OQ),
                                                   _mm256_cmp_pd(x, all(infinity), _CMP_LT_OQ)),
                                     lessOrEqual(magnitude(w), all(expLimit)));
            int slow = outside(fast);
            double xs[lanes];
            _mm256_storeu_pd(xs, x);
            _mm256_storeu_pd(out + i, result);
            for (size_t l = 0; l < lanes; l++)
                if (slow >> l & 1) out[i + l] = maths::pow(xs[l], y);
        }
    }
    for (; i < count; i++) out[i] = maths::pow(in[i], y);
}

}  // namespace

namespace levels {
const forms avx2{"avx2", sinMany, cosMany, sincosMany, expMany, tanhMany, powMany};
}

}  // namespace maths
