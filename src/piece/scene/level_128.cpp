// The renderer's 128-bit forms: SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly.
#include "lanes.hpp"

namespace piece {
namespace {
// Which 128-bit processor this build is for (cmake/simd.cmake): SSE2, SIMD128, or NEON with the
// generic forms.
constexpr instructions levelInstructions = instructions(TUSCABI_SIMD_128_INSTRUCTIONS);
}  // namespace
}  // namespace piece

#include "vector.ipp"

namespace piece::levels {
const forms w128 = vectorForms;
}
