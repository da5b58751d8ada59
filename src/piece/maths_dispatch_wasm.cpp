// WebAssembly: maths_sse2.cpp built with -msimd128, which emscripten turns into
// 128-bit SIMD; there is no AVX2.
#include "maths_levels.hpp"

namespace maths::levels {

const forms* formsFor(vectorLevel level) {
    switch (level) {
    case vectorLevel::scalar: return &scalar;
    case vectorLevel::sse2: return &sse2;
    case vectorLevel::avx2: return nullptr;
    }
    return nullptr;
}

}  // namespace maths::levels
