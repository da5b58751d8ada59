// player — what every host of Tuscabi shares: where the frame goes on a
// screen, and the frame loop. It touches no operating system; a host hands it
// its clock, its input, its display and its sleep.
//
//     struct myHost {                       // satisfies player::host
//         bool quitting();                  // read only at the head of a pass
//         void pump();                      // drain pending input; may start quitting
//         std::int64_t now();               // monotonic clock, nanoseconds
//         void draw(double t);              // the frame for t into the frame buffer
//         void present();                   // show the frame buffer, letterboxed
//         void sleep(std::int64_t ns);      // wait about that long
//     };
//     player::run(h);                       // returns at piece::length or once quitting
//     player::run(h, c);                    // the same, t from the clock c (below)
//
// The loop. Time 0 is the clock reading when run() starts; then, while the
// host is not quitting, one pass:
//
//   pump; read the clock; t = seconds since time 0; stop when t >= piece::length (72 s);
//   draw(t); present; sleep what is left of 33,333,333 ns since the reading.
//
// A host may take t from elsewhere (the sound heard, follow.hpp): a clock c
// gives t for each reading, c.at(reading); the pacing still runs on the
// host's own clock. run(h) is run(h, systemClock{h.now()}).
//
// A quit that arrives during the pump still lets its pass draw, present and
// sleep. Frames are never skipped or repeated to catch up: a slow frame only
// makes the next t larger. The pump's own time comes on top of the period.
// A host that cannot block (a browser) calls pass() from its own timer
// instead of run(), waiting what it returns.
//
// A host that shows pictures on a display's refreshes (a browser) holds each
// picture for refreshesPerPicture(refresh period) refreshes: at most 30
// pictures a second, as evenly as the display allows.
//
// The letterbox: the frame (piece::width x piece::height, 960x540) scaled by
// the smaller of w/960 and h/540, the size truncated, centred with an odd
// spare pixel to the right or below.
//
// Beside the loop, what the hosts share of the picture and the sound:
// frame.hpp (the frame buffer, drawing into it), soundtrack.hpp (the WAV
// image's samples, the no-audio advice) and scope.hpp (releases on return).
#pragma once

#include "piece.hpp"

#include <concepts>
#include <cstdint>

namespace player {

inline constexpr std::int64_t framePeriod = 1'000'000'000 / piece::framesPerSecond;  // ns, cut to whole ns
static_assert(framePeriod == 33'333'333);

// Where the frame is shown on a screen of width x height pixels.
struct letterbox {
    double scale;
    std::uint32_t width, height;  // of the scaled frame
    std::uint32_t left, top;      // its top-left corner; the bars are what is left around it
};
letterbox letterboxFor(std::uint32_t screenWidth, std::uint32_t screenHeight);

// Seconds of the piece after `elapsed` nanoseconds: whole seconds plus the
// rest, so that a large clock keeps its nanoseconds.
double seconds(std::int64_t elapsed);

// ceil(framePeriod / refresh period), at least 1, for a refresh period in
// nanoseconds measured to within 1% (a display a hair above 60 Hz still
// gets every second refresh).
int refreshesPerPicture(double refreshPeriod);

template <class H>
concept host = requires(H& h, double t, std::int64_t ns) {
    { h.quitting() } -> std::convertible_to<bool>;
    h.pump();
    { h.now() } -> std::same_as<std::int64_t>;
    h.draw(t);
    h.present();
    h.sleep(ns);
};

// Where the piece's time comes from: t for a reading of the host's clock.
template <class C>
concept clock = requires(C& c, std::int64_t reading) {
    { c.at(reading) } -> std::same_as<double>;
};

// t = seconds since the reading `start`: the system's clock.
struct systemClock {
    std::int64_t start;
    double at(std::int64_t reading) const { return seconds(reading - start); }
};

inline constexpr std::int64_t over = -1;  // what pass() gives when the piece has ended

// One pass of the loop, t from `c`: the nanoseconds to wait before the next
// pass (0 when the frame took the whole period), or `over`.
template <host H, clock C>
std::int64_t pass(H& h, C& c) {
    if (h.quitting()) return over;
    h.pump();
    const std::int64_t reading = h.now();
    const double t = c.at(reading);
    if (t >= piece::length) return over;
    h.draw(t);
    h.present();
    const std::int64_t left = framePeriod - (h.now() - reading);
    return left > 0 ? left : 0;
}

// One pass of the loop begun at clock reading `start`.
template <host H>
std::int64_t pass(H& h, std::int64_t start) {
    systemClock c{start};
    return pass(h, c);
}

// The whole loop, t from `c`.
template <host H, clock C>
void run(H& h, C& c) {
    for (std::int64_t wait; (wait = pass(h, c)) != over;)
        if (wait > 0) h.sleep(wait);
}

// The whole loop, from this instant as time 0.
template <host H>
void run(H& h) {
    systemClock c{h.now()};
    run(h, c);
}

}  // namespace player
