#include "heard.hpp"

#include "player.hpp"

#include <algorithm>

namespace player {

heard::heard(int rate, std::int64_t latency, std::int64_t opened)
    : rate_(rate), latency_(latency), opened_(opened) {}

void heard::took(std::int64_t frames, std::int64_t at) {
    if (requests_ == 0) first_ = at;
    takenBeforeLast_ = taken_;
    taken_ += frames;
    last_ = at;
    recent_[requests_ % kept] = {at, static_cast<double>(taken_ - latency_)};
    lastFrames_ = frames;
    ++requests_;
}

std::optional<double> heard::at(std::int64_t reading) const {
    if (requests_ == 0) return std::nullopt;
    double best = recent_[(requests_ - 1) % kept].position + seconds(reading - last_) * rate_;
    for (int k = 1; k < std::min(requests_, kept); ++k) {
        const request& r = recent_[(requests_ - 1 - k) % kept];
        best = std::max(best, r.position + seconds(reading - r.at) * rate_);
    }
    // A device plays on from its latest request for about a buffer until it asks again: when it
    // does not, it has stopped, and so has what is heard.
    const double stopped = recent_[(requests_ - 1) % kept].position + overdue * static_cast<double>(lastFrames_);
    return std::min({best, stopped, static_cast<double>(taken_)});
}

bool heard::usable(std::int64_t reading) const {
    const std::int64_t lastHeardFrom = requests_ == 0 ? opened_ : last_;
    if (seconds(reading - lastHeardFrom) > silent) return false;
    return requests_ == 0 || static_cast<double>(takenBeforeLast_) / rate_ - seconds(last_ - first_) <= ahead;
}

}  // namespace player
