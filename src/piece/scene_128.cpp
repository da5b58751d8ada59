// The renderer's 128-bit forms: SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly.
namespace piece {
namespace {
// NEON and SIMD128 convert doubles and 32-bit integers one lane at a time: lanes.hpp
// takes the exact bit forms instead.
constexpr bool avx2Instructions = false;
}
}  // namespace piece

#include "scene_vector.ipp"

namespace piece::levels {
const forms w128{vectorForms.points, vectorForms.rows, vectorForms.fill, vectorForms.chain};
}
