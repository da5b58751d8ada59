// lanes — the vocabulary the vector kernels are written in, once for every level: vectors of
// doubles and of 64-bit integers `bytes` wide, over the vector extensions g++ and clang share.
// + - * / and comparisons work lane by lane, each lane the IEEE operation of the plain form, so
// a kernel gives the plain form's bits in every lane. A comparison gives all ones where true.
//
// The level files (simd.cmake) include a kernel with `bytes` set: 16 for the 128-bit level
// (SSE2, NEON, SIMD128), 32 for the 256-bit one (compiled with -mavx2). A vector wider than the
// machine's registers is split by the compiler. Everything here has internal linkage: a copy
// compiled for AVX2 must never stand in for code that another file runs.
//
// No conversion between doubles and integers here: g++ and clang turn those into one lane at a
// time on some targets. Whole numbers come from the bits of v + 2^52 instead, exact everywhere.
#pragma once

#include <cstdint>

namespace {

// The vector types of each width, spelt out: g++ ignores a vector size that depends on a template
// parameter.
template <int bytes>
struct vectorTypes;
template <>
struct vectorTypes<16> {
    typedef double f64 __attribute__((vector_size(16)));
    typedef std::uint64_t u64 __attribute__((vector_size(16)));
};
template <>
struct vectorTypes<32> {
    typedef double f64 __attribute__((vector_size(32)));
    typedef std::uint64_t u64 __attribute__((vector_size(32)));
};

template <int bytes>
struct lanes {
    static constexpr int count = bytes / 8;
    using f64 = typename vectorTypes<bytes>::f64;
    using u64 = typename vectorTypes<bytes>::u64;

    static f64 all(double v) {
        f64 r;
        for (int l = 0; l < count; l++) r[l] = v;
        return r;
    }
    static u64 allBits(std::uint64_t v) {
        u64 r;
        for (int l = 0; l < count; l++) r[l] = v;
        return r;
    }
    static u64 bitsOf(f64 v) { return (u64)v; }
    static f64 fromBits(u64 b) { return (f64)b; }
    template <class mask>
    static u64 asMask(mask m) {
        return (u64)m;
    }

    static f64 load(const double* p) {
        f64 v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, f64 v) { __builtin_memcpy(p, &v, sizeof v); }

    // One bit per lane, lane 0 lowest: set where the mask is all ones.
    static int bitsSet(u64 mask) {
        int b = 0;
        for (int l = 0; l < count; l++) b |= int(mask[l] != 0) << l;
        return b;
    }
    // Where the mask is all ones a, else b.
    static f64 select(u64 mask, f64 a, f64 b) { return fromBits((mask & bitsOf(a)) | (~mask & bitsOf(b))); }

    // 2^52 + v rounded to a whole number, whose low bits hold it, for 0 <= v < 2^51; the rounding
    // taken back to truncation where it went up.
    static constexpr double wholeShift = 0x1p52;
    static u64 truncatedBits(f64 v) {
        f64 shifted = v + wholeShift;
        return bitsOf(shifted) + asMask(shifted - wholeShift > v);
    }
    // v truncated toward zero, for 0 <= v < 2^51.
    static f64 truncated(f64 v) { return fromBits(truncatedBits(v)) - wholeShift; }
    // Whole numbers below 2^51 as doubles, from their bits.
    static f64 fromWhole(u64 w) { return fromBits(w | bitsOf(all(wholeShift))) - wholeShift; }
};

}  // namespace
