// Any other processor: one value at a time.
#include "maths_levels.hpp"

namespace maths::levels {

const forms* formsFor(vectorLevel level) { return level == vectorLevel::scalar ? &scalar : nullptr; }

}  // namespace maths::levels
