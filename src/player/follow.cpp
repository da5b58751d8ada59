#include "follow.hpp"

#include "player.hpp"

#include <algorithm>

namespace player {

double follower::at(std::int64_t reading, double heard) {
    const double predicted = t_ + seconds(std::max<std::int64_t>(reading - last_, 0));
    last_ = reading;
    // Held (at the start, or ahead of the sound): t waits for the sound, then takes it up.
    if (holding_) {
        if (heard > t_) {
            holding_ = false;
            t_ = heard;
        }
        return t_;
    }
    // A large error is believed when the reading before had one the same way; alone, it is taken
    // for a bad reading and t goes on as predicted.
    const double error = heard - predicted;
    const int large = error > step ? 1 : error < -step ? -1 : 0;
    const bool confirmed = large != 0 && large == large_;
    large_ = large;
    if (large != 0 && !confirmed) {
        t_ = std::max(predicted, t_);
        return t_;
    }
    if (large < 0) {
        holding_ = true;
        return t_;
    }
    t_ = std::max(large > 0 ? heard : predicted + std::clamp(error, -slew, slew), t_);
    return t_;
}

double soundThenSystem::heard(std::int64_t reading, std::int64_t aimedAt, double heard) {
    t_ = follow_.at(aimedAt, heard);
    last_ = reading;
    followed_ = true;
    return t_;
}

double soundThenSystem::system(std::int64_t reading) {
    if (followsSound_) {
        followsSound_ = false;
        from_ = followed_ ? t_ + seconds(reading - last_) : 0.0;
        start_ = reading;
    }
    return from_ + seconds(reading - start_);
}

}  // namespace player
