// x86-64, native and mingw-w64: SSE2 is always there, AVX2 when the CPU says so.
#include "maths_levels.hpp"

namespace maths::levels {

const forms* formsFor(vectorLevel level) {
    switch (level) {
    case vectorLevel::scalar: return &scalar;
    case vectorLevel::sse2: return &sse2;
    case vectorLevel::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
    }
    return nullptr;
}

}  // namespace maths::levels
