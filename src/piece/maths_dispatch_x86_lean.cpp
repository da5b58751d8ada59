// x86-64 builds that carry the fewest vector forms (TUSCABI_SIMD_LEAN, maths.cmake): the one-value forms
// and the AVX2 forms, chosen when the CPU and the system have AVX2; no SSE2 forms. The CPU is asked
// directly: the compiler's CPU-model support weighs 4.6 KB.
#include "maths_levels.hpp"

namespace maths::levels {

namespace {

// CPUID leaf 7's AVX2 bit, and the system saving the YMM registers (OSXSAVE, AVX, XCR0's SSE and AVX
// state), without which AVX2 instructions fault.
bool cpuHasAvx2() {
    unsigned a, b, c, d;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0), "c"(0));
    if (a < 7) return false;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
    if ((c & (1u << 27)) == 0 || (c & (1u << 28)) == 0) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) return false;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
    return (b & (1u << 5)) != 0;
}

}  // namespace

const forms* formsFor(vectorLevel level) {
    switch (level) {
    case vectorLevel::scalar: return &scalar;
    case vectorLevel::sse2: return nullptr;
    case vectorLevel::avx2: return cpuHasAvx2() ? &avx2 : nullptr;
    }
    return nullptr;
}

}  // namespace maths::levels
