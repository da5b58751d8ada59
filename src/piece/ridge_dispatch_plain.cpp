// Platforms without AVX2 forms: a ridge's rows and points always take the plain forms.
#include "ridge.hpp"

namespace piece::ridges {

pointsFn fastest = nullptr;
rowsFn fastestRows = nullptr;

}  // namespace piece::ridges
