// Inside the maths unit: the many-value forms of each vector level, and the platform's
// choice among them (one maths_dispatch_*.cpp per platform, picked by CMake).
//
// maths_avx2.cpp is compiled with -mavx2, so nothing it shares with the other files
// may be inline code: a copy compiled for AVX2 could be the one the linker keeps.
// Hence plain data and function pointers here.
#pragma once

#include "maths.hpp"

#include <cstddef>

namespace maths::levels {

struct forms {
    const char* name;
    void (*sin)(const double* in, double* out, std::size_t count);
    void (*cos)(const double* in, double* out, std::size_t count);
    void (*sincos)(const double* in, double* sines, double* cosines, std::size_t count);
    void (*exp)(const double* in, double* out, std::size_t count);
    void (*tanh)(const double* in, double* out, std::size_t count);
    void (*pow)(const double* x, double y, double* out, std::size_t count);
};

extern const forms scalar;  // maths.cpp
extern const forms sse2;    // maths_sse2.cpp
extern const forms avx2;    // maths_avx2.cpp

// The forms of a level, or nullptr when this build or this CPU cannot run them.
const forms* formsFor(vectorLevel level);

}  // namespace maths::levels
