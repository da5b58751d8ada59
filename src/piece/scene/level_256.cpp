// The renderer's 256-bit forms: AVX2 on x86-64 (this file alone is compiled with -mavx2, never FMA).
#include "lanes.hpp"

namespace piece {
namespace {
constexpr instructions levelInstructions = instructions::avx2;
}
}  // namespace piece

#include "vector.ipp"

namespace piece::levels {
const forms w256 = vectorForms;
}
