// Platforms without AVX2 forms: the renderer always takes the plain forms (ridge.hpp, stroke.hpp).
#include "ridge.hpp"
#include "stroke.hpp"

namespace piece {

ridges::pointsFn ridges::fastest = nullptr;
ridges::rowsFn ridges::fastestRows = nullptr;
strokes::chainFn strokes::fastest = nullptr;

}  // namespace piece
