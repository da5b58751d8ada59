// Processors whose vector level is fixed when the piece is built: NEON on 64-bit ARM and SIMD128
// in WebAssembly are part of the baseline, so nothing is asked at run time. TUSCABI_SIMD_PROCESSOR
// (cmake/simd.cmake) is the level's bits: 128 there, 0 on any other processor.
#include "simd.hpp"

namespace simd {

level processorWidest() { return level(TUSCABI_SIMD_PROCESSOR); }

}  // namespace simd
