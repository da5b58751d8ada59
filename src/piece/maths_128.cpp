// The maths' 128-bit forms: SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly.
namespace maths {
namespace {
constexpr int vectorBytes = 16;
}
}  // namespace maths

#include "maths_vector.ipp"

namespace maths::levels {
const forms w128 = vectorForms;
}
