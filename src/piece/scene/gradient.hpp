// gradient — inside the renderer: the sea's rows stored over the whole frame,
// in the form the CPU runs fastest.
//
// The plain form is sea.cpp's sea(): each pixel's colour bytes replaced as a
// 32-bit word, its fourth byte kept. The vector form (vector.ipp, one
// per level: levels.hpp) does the same eight pixels at a time; the
// bytes are the same.
#pragma once

#include <cstdint>

namespace piece::gradient {

// Every pixel of row y takes the blue, green and red bytes of rowColours[y]
// (blue in the low byte) and keeps its fourth byte.
using fillFn = void (*)(std::uint8_t* bytes, const std::uint32_t* rowColours);

}  // namespace piece::gradient
