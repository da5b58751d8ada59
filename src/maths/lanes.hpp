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
// Conversions between doubles and 32-bit integers, truncation and permutes by lane indices held
// in memory: g++ and clang turn some of these into one lane at a time (NEON, WebAssembly), and
// g++ 12 splits some of AVX2's. So the generic forms here are exact bit forms (whole numbers from
// the bits of v + 2^52) and lane loops, and a level file that names its `instructions` gets the
// instruction itself where that processor has one and it measured faster. Either way the results
// are the same bits.
#pragma once

#include <cstdint>
#include <utility>

namespace {

// The vector types of each width, spelt out: g++ ignores a vector size that depends on a template
// parameter.
template <int bytes>
struct vectorTypes;
template <>
struct vectorTypes<16> {
    typedef double f64 __attribute__((vector_size(16)));
    typedef std::uint64_t u64 __attribute__((vector_size(16)));
    typedef std::uint32_t u32 __attribute__((vector_size(8)));
    typedef std::int32_t i32 __attribute__((vector_size(8)));
    typedef std::int32_t halves __attribute__((vector_size(16)));
    typedef float f32 __attribute__((vector_size(8)));
};
template <>
struct vectorTypes<32> {
    typedef double f64 __attribute__((vector_size(32)));
    typedef std::uint64_t u64 __attribute__((vector_size(32)));
    typedef std::uint32_t u32 __attribute__((vector_size(16)));
    typedef std::int32_t i32 __attribute__((vector_size(16)));
    typedef std::int32_t halves __attribute__((vector_size(32)));  // a double's lane as two
    typedef float f32 __attribute__((vector_size(16)));
};

// What a level file's processor does in one instruction beyond the generic forms.
// simd128: WebAssembly, whose engines build a vector constant anew at every use (several
// instructions each), so the constants a kernel names are held in variables instead (`held`).
enum class instructions { generic, sse2, avx2, simd128 };

template <int bytes, instructions isa = instructions::generic>
struct lanes {
    static constexpr int count = bytes / 8;
    static constexpr bool avx2 = isa == instructions::avx2 && count == 4;
    using f64 = typename vectorTypes<bytes>::f64;
    using u64 = typename vectorTypes<bytes>::u64;
    using u32 = typename vectorTypes<bytes>::u32;  // one a double's lane

    // A vector of f(0), f(1), ... one a lane. Built whole from its lanes: clang keeps a vector
    // filled lane by lane in a loop in memory, which is slow in WebAssembly.
    template <class vector, class function>
    static vector make(function f) {
        return [&]<std::size_t... l>(std::index_sequence<l...>) { return vector{f(l)...}; }(
            std::make_index_sequence<count>());
    }

    // v itself, hidden from the compiler's constant folding in WebAssembly: held in a variable
    // made once before a loop, not rebuilt in it at every use. Elsewhere v as it is: there a
    // constant is one load, or folded into the instruction that uses it.
    template <class vector>
    static vector held(vector v) {
        if constexpr (isa == instructions::simd128) {
            // A register holds 128 bits: a wider vector is held in halves.
            using half = std::uint64_t __attribute__((vector_size(16)));
            half h[sizeof v / 16];
            __builtin_memcpy(h, &v, sizeof v);
            for (half& part : h) __asm__("" : "+r"(part));
            __builtin_memcpy(&v, h, sizeof v);
        }
        return v;
    }
    // WebAssembly's own instructions on one 128-bit half, as templates: other compilers, which
    // do not know them, never see them called.
    template <class half>
    static int signBits(half h) {
        return __builtin_wasm_bitmask_i64x2(h);
    }
    template <class half>
    static half truncatedHalf(half h) {
        return __builtin_wasm_trunc_f64x2(h);
    }

    static f64 all(double v) {
        return held(make<f64>([&](std::size_t) { return v; }));
    }
    static u64 allBits(std::uint64_t v) {
        return held(make<u64>([&](std::size_t) { return v; }));
    }
    static u64 bitsOf(f64 v) { return (u64)v; }
    static f64 fromBits(u64 b) { return (f64)b; }
    // In WebAssembly the mask is held as it is (`held`): the compiler would narrow a mask of four
    // lanes to 32-bit lanes and widen it again at each use, several instructions each there.
    template <class mask>
    static u64 asMask(mask m) {
        return held((u64)m);
    }

    static f64 load(const double* p) {
        f64 v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, f64 v) { __builtin_memcpy(p, &v, sizeof v); }

    // The fields of the record each lane's index names, one vector per field: out[f][l] is field f
    // of records[index[l]], a record being `fields` doubles. Two or four fields come as whole
    // records, loaded and transposed, cheaper than one load per lane and field.
    template <int fields>
    static void fieldsOf(const double* records, u64 index, f64 (&out)[fields]) {
        using half = typename vectorTypes<16>::f64;
        auto pair = [&](int lane, int field) {
            half h;
            __builtin_memcpy(&h, records + index[lane] * fields + field, sizeof h);
            return h;
        };
        if constexpr (count == 2 && (fields == 2 || fields == 4)) {
            for (int f = 0; f < fields; f += 2) {
                half a = pair(0, f), b = pair(1, f);
                out[f] = __builtin_shufflevector(a, b, 0, 2);
                out[f + 1] = __builtin_shufflevector(a, b, 1, 3);
            }
        } else if constexpr (count == 4 && fields == 2) {
            f64 e02 = __builtin_shufflevector(pair(0, 0), pair(2, 0), 0, 1, 2, 3);
            f64 e13 = __builtin_shufflevector(pair(1, 0), pair(3, 0), 0, 1, 2, 3);
            out[0] = __builtin_shufflevector(e02, e13, 0, 4, 2, 6);
            out[1] = __builtin_shufflevector(e02, e13, 1, 5, 3, 7);
        } else if constexpr (count == 4 && fields == 4) {
            f64 e[4];
            for (int l = 0; l < 4; l++) e[l] = load(records + index[l] * fields);
            f64 lo01 = __builtin_shufflevector(e[0], e[1], 0, 4, 2, 6), hi01 = __builtin_shufflevector(e[0], e[1], 1, 5, 3, 7);
            f64 lo23 = __builtin_shufflevector(e[2], e[3], 0, 4, 2, 6), hi23 = __builtin_shufflevector(e[2], e[3], 1, 5, 3, 7);
            out[0] = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
            out[1] = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
            out[2] = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
            out[3] = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
        } else {
            for (int f = 0; f < fields; f++)
                out[f] = make<f64>([&](std::size_t l) { return records[index[l] * fields + f]; });
        }
    }

    // One bit per lane, lane 0 lowest: set where the mask is all ones.
    // Each lane's bit kept where the mask is all ones, then the lanes or-ed together by halves:
    // a handful of whole-vector steps, where a test per lane costs several each.
    static int bitsSet(u64 mask) {
        if constexpr (isa == instructions::avx2 && count == 4)
            return __builtin_ia32_movmskpd256((f64)mask);
        else if constexpr (isa == instructions::sse2 && count == 2)
            return __builtin_ia32_movmskpd((f64)mask);
        else if constexpr (isa == instructions::simd128) {
            using i64x2 = long long __attribute__((vector_size(16)));
            if constexpr (count == 2)
                return signBits((i64x2)mask);
            else
                return signBits((i64x2)__builtin_shufflevector(mask, mask, 0, 1)) |
                       signBits((i64x2)__builtin_shufflevector(mask, mask, 2, 3)) << 2;
        }
        u64 b = make<u64>([](std::size_t l) { return std::uint64_t(1) << l; }) & mask;
        if constexpr (count == 4) {
            b |= __builtin_shufflevector(b, b, 2, 3, 0, 1);
            b |= __builtin_shufflevector(b, b, 1, 0, 3, 2);
        } else {
            b |= __builtin_shufflevector(b, b, 1, 0);
        }
        return int(b[0]);
    }
    // Where the mask is all ones a, else b.
    static f64 select(u64 mask, f64 a, f64 b) { return fromBits((mask & bitsOf(a)) | (~mask & bitsOf(b))); }

    // 2^52 + v rounded to a whole number, whose low bits hold it, for 0 <= v < 2^51; the rounding
    // taken back to truncation where it went up.
    static constexpr double wholeShift = 0x1p52;
    static u64 truncatedBits(f64 v) {
        if constexpr (isa == instructions::simd128) return bitsOf(towardZero(v) + all(wholeShift));
        f64 shifted = v + all(wholeShift);
        return bitsOf(shifted) + asMask(shifted - all(wholeShift) > v);
    }
    // v truncated toward zero, for 0 <= v < 2^51.
    static f64 truncated(f64 v) {
        if constexpr (isa == instructions::simd128) return towardZero(v);
        return fromBits(truncatedBits(v)) - all(wholeShift);
    }
    // Whole numbers below 2^51 as doubles, from their bits.
    static f64 fromWhole(u64 w) { return fromBits(w | bitsOf(all(wholeShift))) - all(wholeShift); }


    // Whole numbers below 2^31 as doubles. AVX2's instruction itself: g++ 12 splits the
    // generic four-lane conversion into two halves and a shuffle.
    static f64 toDoubles(u32 w) {
        using i32 = typename vectorTypes<bytes>::i32;
        if constexpr (avx2)
            return __builtin_ia32_cvtdq2pd256((i32)w);
        else if constexpr (isa == instructions::sse2)
            return __builtin_convertvector((i32)w, f64);
        else if constexpr (isa == instructions::simd128) {
            // Two lanes at a time, the form the compiler gives WebAssembly's own conversion.
            using i32x2 = std::int32_t __attribute__((vector_size(8)));
            using f64x2 = double __attribute__((vector_size(16)));
            f64x2 h[count / 2];
            for (int p = 0; p < count / 2; p++)
                h[p] = __builtin_convertvector((i32x2){std::int32_t(w[2 * p]), std::int32_t(w[2 * p + 1])}, f64x2);
            f64 v;
            __builtin_memcpy(&v, h, sizeof v);
            return v;
        }
        else
            return fromWhole(__builtin_convertvector(w, u64));
    }
    // v truncated toward zero, as a double, for 0 <= v < 2^51.
    static f64 towardZero(f64 v) {
        if constexpr (avx2) {
            return __builtin_ia32_roundpd256(v, 0x0B);  // toward zero, no precision exception
        } else if constexpr (isa == instructions::simd128) {
            using f64x2 = double __attribute__((vector_size(16)));
            f64x2 h[count / 2];
            __builtin_memcpy(h, &v, sizeof v);
            for (f64x2& part : h) part = truncatedHalf(part);
            __builtin_memcpy(&v, h, sizeof v);
            return v;
        } else {
            return truncated(v);
        }
    }
    // Lane l of the result is lane from[l] of v; `dwords` holds the same as 32-bit halves
    // (2 from[l], 2 from[l] + 1), for AVX2's permute.
    static f64 permuted(f64 v, const std::int32_t* from, const std::int32_t* dwords) {
        if constexpr (avx2) {
            using halves = typename vectorTypes<bytes>::halves;
            halves index;
            __builtin_memcpy(&index, dwords, sizeof index);
            return (f64)__builtin_ia32_permvarsi256((halves)v, index);
        } else {
            return make<f64>([&](std::size_t l) { return v[from[l]]; });
        }
    }
    static u32 permuted(u32 v, const std::int32_t* from) {
        if constexpr (avx2) {
            typename vectorTypes<bytes>::i32 index;
            __builtin_memcpy(&index, from, sizeof index);
            return (u32)__builtin_ia32_vpermilvarps((typename vectorTypes<bytes>::f32)v, index);
        } else {
            return make<u32>([&](std::size_t l) { return v[from[l]]; });
        }
    }
    static u32 select(u32 mask, u32 a, u32 b) { return (mask & a) | (~mask & b); }

    // v truncated toward zero, for 0 <= v < 2^31.
    static u32 truncatedWords(f64 v) {
        if constexpr (isa == instructions::sse2 || isa == instructions::avx2) {
            return (u32)__builtin_convertvector(v, typename vectorTypes<bytes>::i32);
        } else {
            return __builtin_convertvector(truncatedBits(v), u32);
        }
    }
};

}  // namespace
