// x86-64, native and mingw-w64: the AVX2 forms of the renderer (ridge.hpp, stroke.hpp, gradient.hpp)
// where the CPU has AVX2.
#include "gradient.hpp"
#include "ridge.hpp"
#include "stroke.hpp"

namespace piece {

namespace {
// Asked once, before the pointers below (initialised in the order they are written).
const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}();
}  // namespace

ridges::pointsFn ridges::fastest = avx2 ? pointsAvx2 : nullptr;
ridges::rowsFn ridges::fastestRows = avx2 ? rowsAvx2 : nullptr;
strokes::chainFn strokes::fastest = avx2 ? chainAvx2 : nullptr;
gradient::fillFn gradient::fastest = avx2 ? fillAvx2 : nullptr;

}  // namespace piece
