// levels — inside the renderer: its fast forms at each vector level (simd.hpp). A ridge's rows and
// points, the strokes' chains and the sea's gradient are written once (vector.ipp) and built per
// level by level_128.cpp and level_256.cpp (the latter with -mavx2). As with the maths, the level
// files share plain data, this table of typed function pointers and the plain forms' out-of-line
// functions (ridge.hpp, stroke.hpp) only: no inline code, which a copy built for AVX2 could
// stand in for.
#pragma once

#include "gradient.hpp"
#include "ridge.hpp"
#include "stroke.hpp"

namespace piece::levels {

struct forms {
    ridges::pointsFn points;
    ridges::rowsFn rows;
    gradient::fillFn fill;
    strokes::chainFn chain;
};

extern const forms w128;  // level_128.cpp
extern const forms w256;  // level_256.cpp

// The forms of the level in use, or null at the scalar level: the plain forms.
const forms* active();

}  // namespace piece::levels
