// Platforms without an AVX2 form: the ridge points always take the plain form.
#include "ridge.hpp"

namespace piece::ridges {

pointsFn fastest = nullptr;

}  // namespace piece::ridges
