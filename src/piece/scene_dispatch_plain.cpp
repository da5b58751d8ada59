// Platforms without AVX2 forms: the renderer always takes the plain forms (ridge.hpp, stroke.hpp,
// gradient.hpp).
#include "gradient.hpp"
#include "ridge.hpp"
#include "stroke.hpp"

namespace piece {

ridges::pointsFn ridges::fastest = nullptr;
ridges::rowsFn ridges::fastestRows = nullptr;
strokes::chainFn strokes::fastest = nullptr;
gradient::fillFn gradient::fastest = nullptr;

}  // namespace piece
