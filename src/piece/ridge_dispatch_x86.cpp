// x86-64, native and mingw-w64: the AVX2 form of the ridge points where the CPU has AVX2.
#include "ridge.hpp"

namespace piece::ridges {

namespace {
pointsFn choose() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? pointsAvx2 : nullptr;
}
}  // namespace

pointsFn fastest = choose();

}  // namespace piece::ridges
