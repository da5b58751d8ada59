// follow — the picture's time when the host takes it from another clock
// than its own, the sound heard:
//
//     player::follower f;
//     double t = f.at(reading, heard);   // heard: seconds of the piece heard at the host's clock reading
//
// The rules, which keep every frame a function of t and t smooth:
//   - t is never below 0 and never goes back; it holds at 0 until the sound
//     is heard (heard > 0), then starts from heard.
//   - Between two readings t advances as the host's clock does, corrected
//     toward heard by at most `slew`, a tenth of the frame period: small
//     errors (a late buffer, drift between the two clocks) are slewed, not
//     jumped, and none accumulates.
//   - An error larger than `step` is not slewed: t goes straight to heard
//     when the picture is behind; when it is ahead (the sound stalled or ran
//     dry), t holds until the sound has caught up, then takes it up again.
//     Only an error that two readings in a row agree on counts as large: a
//     single wild reading is passed over, t going on with the host's clock.
//
// soundThenSystem adds what every host does when its sound can no longer be
// trusted (a device that does not play in real time, a clock that stands
// still): from then on, for good, the host's own clock, going on from the t
// reached.
//
//     player::soundThenSystem c;
//     t = c.heard(reading, aimedAt, heard);  // while the sound is usable; aimedAt: when the picture shows
//     t = c.system(reading);                 // from the first time the sound is not
#pragma once

#include <cstdint>

namespace player {

class follower {
public:
    static constexpr double slew = 0.0033333333;  // s a reading, a tenth of the frame period
    static constexpr double step = 0.0666666667;  // s: two frame periods

    double at(std::int64_t reading, double heard);

private:
    bool holding_ = true;  // nothing heard yet
    int large_ = 0;        // the previous reading's error: 1 large ahead, -1 large behind, 0 neither
    std::int64_t last_ = 0;
    double t_ = 0;
};

class soundThenSystem {
public:
    double heard(std::int64_t reading, std::int64_t aimedAt, double heard);
    double system(std::int64_t reading);
    bool followsSound() const { return followsSound_; }
    std::int64_t lastReading() const { return last_; }  // the latest reading while the sound was followed

private:
    follower follow_;
    bool followsSound_ = true;
    bool followed_ = false;  // t_ and last_ hold a reading's
    std::int64_t last_ = 0, start_ = 0;
    double t_ = 0, from_ = 0;  // from_: t at the reading start_, on the host's clock
};

}  // namespace player
