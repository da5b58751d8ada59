#include "follow.hpp"

#include "player.hpp"

#include <algorithm>

namespace player {

double follower::at(std::int64_t reading, double heard) {
    const double predicted = t_ + seconds(reading - last_);
    last_ = reading;
    // Held (at the start, or ahead of the sound): t waits for the sound, then takes it up.
    if (holding_) {
        if (heard > t_) {
            holding_ = false;
            t_ = heard;
        }
        return t_;
    }
    const double error = heard - predicted;
    if (error < -step) {
        holding_ = true;
        return t_;
    }
    t_ = std::max(error > step ? heard : predicted + std::clamp(error, -slew, slew), t_);
    return t_;
}

}  // namespace player
