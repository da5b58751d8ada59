// The renderer's 256-bit forms: AVX2 on x86-64 (this file alone is compiled with -mavx2, never FMA).
namespace piece {
namespace {
// AVX2 converts four lanes at once.
constexpr bool avx2Instructions = true;
}
}  // namespace piece

#include "scene_vector.ipp"

namespace piece::levels {
const forms w256{vectorForms.points, vectorForms.rows, vectorForms.fill, vectorForms.chain};
}
