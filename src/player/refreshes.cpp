// In a file of its own so that the Windows exe, which needs none of this, links none of it.
#include "player.hpp"

namespace player {

int refreshesPerPicture(double refreshPeriod) {
    const double n = static_cast<double>(framePeriod) / refreshPeriod * 0.99;
    // NaN or up to 1: no period, or a display at 30 Hz or slower; the top keeps the result an int.
    if (!(n > 1)) return 1;
    if (n > 1000) return 1000;
    // The ceiling without the maths library, which the Windows exe must not link.
    const int whole = static_cast<int>(n);
    return whole < n ? whole + 1 : whole;
}

}  // namespace player
