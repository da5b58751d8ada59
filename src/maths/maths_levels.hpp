// Inside the maths unit: the many-value forms of each vector level (simd.hpp). The vector
// forms are written once, in maths_vector.ipp, and built per level by maths_128.cpp and
// maths_256.cpp (the latter with -mavx2), so nothing they share with the other files may be
// inline code: a copy compiled for AVX2 could be the one the linker keeps. Hence plain data
// and function pointers here.
#pragma once

#include "maths.hpp"
#include "simd.hpp"

#include <cstddef>

namespace maths::levels {

struct forms {
    void (*sin)(const double* in, double* out, std::size_t count);
    void (*cos)(const double* in, double* out, std::size_t count);
    void (*sincos)(const double* in, double* sines, double* cosines, std::size_t count);
    void (*exp)(const double* in, double* out, std::size_t count);
    void (*tanh)(const double* in, double* out, std::size_t count);
    void (*pow)(const double* x, double y, double* out, std::size_t count);
};

extern const forms scalar;  // maths.cpp
extern const forms w128;    // maths_128.cpp
extern const forms w256;    // maths_256.cpp

}  // namespace maths::levels
