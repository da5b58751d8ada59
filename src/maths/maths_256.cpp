// The maths' 256-bit forms: AVX2 on x86-64 (this file alone is compiled with -mavx2, never FMA).
#include "lanes.hpp"

namespace maths {
namespace {
constexpr int vectorBytes = 32;
constexpr instructions levelInstructions = instructions::avx2;
}  // namespace
}  // namespace maths

#include "maths_vector.ipp"

namespace maths::levels {
const forms w256 = vectorForms;
}
