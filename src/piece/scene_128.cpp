// The renderer's 128-bit forms: SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly.
#include "scene_vector.ipp"

namespace piece::levels {
const forms w128{vectorForms.points, vectorForms.rows, vectorForms.fill, nullptr};
}
