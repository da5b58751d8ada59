// No AVX2 forms: WebAssembly (maths_sse2.cpp built with -msimd128, which emscripten
// turns into 128-bit SIMD) and x86-64 builds limited to 128-bit vectors (maths.cmake).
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
