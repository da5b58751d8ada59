// x86-64, native and mingw-w64: SSE2 always; AVX2 where the processor has it and the operating
// system saves the 256-bit registers. cpuid and xgetbv directly: the compiler's
// __builtin_cpu_supports pulls a few kilobytes of processor tables into the exe.
#include "simd.hpp"

#include <cpuid.h>

#include <cstdint>

namespace simd {

level processorWidest() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return level::w128;
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx)) return level::w128;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned sseAndAvxState = 0x6;
    if ((lo & sseAndAvxState) != sseAndAvxState) return level::w128;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return level::w128;
    constexpr unsigned avx2 = 1u << 5;
    return (b & avx2) ? level::w256 : level::w128;
}

}  // namespace simd
