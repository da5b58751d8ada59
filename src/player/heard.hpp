// heard — how far the listener has heard a stream that a device pulls in
// buffers, from when it asked for how much:
//
//     player::heard h(rate, latency, opened);  // frames a second; frames; the clock reading at the device's start
//     h.took(frames, at);   // the device asked for `frames` more at clock reading `at` (ns)
//     h.at(reading)         // frames heard by `reading`, if the device has asked for any yet
//     h.usable(reading)     // whether the device runs in real time, as far as can be told
//
// When a device asks for a buffer, the listener is `latency` frames behind
// the end of that buffer (the buffers the device still holds, and this one).
// From each request on, the position advances at
// the nominal rate. A request that comes late (the audio thread was not
// scheduled in time) would put the position too far back, so of the last
// `kept` requests the one that puts it furthest on counts. The position never
// passes what has been handed over, nor goes more than `overdue` buffers past
// the latest request: a device that does not ask again when one buffer has
// played has stopped (a stall, an underrun upstream), and so has the sound.
//
// A device that took more than `ahead` seconds beyond real time is not
// playing in real time (a driver that writes to a file); one that has asked
// for nothing for `silent` seconds has stopped. Either is not usable.
//
// The device calls took() on its own thread: the host keeps the two apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace player {

class heard {
public:
    static constexpr int kept = 4;
    static constexpr double ahead = 0.5;   // s
    static constexpr double silent = 1.0;  // s
    static constexpr double overdue = 1.5;  // buffers

    heard(int rate, std::int64_t latency, std::int64_t opened);

    void took(std::int64_t frames, std::int64_t at);
    std::optional<double> at(std::int64_t reading) const;
    bool usable(std::int64_t reading) const;

    std::int64_t taken() const { return taken_; }

private:
    struct request {
        std::int64_t at;   // clock reading, ns
        double position;   // frames heard then
    };
    double rate_;
    std::int64_t latency_;
    std::int64_t opened_;
    std::int64_t taken_ = 0;
    std::int64_t first_ = 0, last_ = 0;  // readings of the first and the latest request
    std::int64_t takenBeforeLast_ = 0;
    std::int64_t lastFrames_ = 0;  // of the latest request
    int requests_ = 0;
    std::array<request, kept> recent_{};
};

}  // namespace player
