// The maths' 128-bit forms: SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly.
#include "lanes.hpp"

namespace maths {
namespace {
constexpr int vectorBytes = 16;
// Which 128-bit processor this build is for (cmake/simd.cmake): SSE2, SIMD128, or NEON with the
// generic forms.
constexpr instructions levelInstructions = instructions(TUSCABI_SIMD_128_INSTRUCTIONS);
}  // namespace
}  // namespace maths

#include "maths_vector.ipp"

namespace maths::levels {
const forms w128 = vectorForms;
}
