// x86-64, native and mingw-w64: the AVX2 forms of a ridge's rows and points where the CPU has AVX2.
#include "ridge.hpp"

namespace piece::ridges {

namespace {
bool avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
}  // namespace

pointsFn fastest = avx2() ? pointsAvx2 : nullptr;
rowsFn fastestRows = avx2() ? rowsAvx2 : nullptr;

}  // namespace piece::ridges
