// page — what the web page's frame loop runs on: the frame buffer, the
// canvas's copy of it, and the browser's clock. It knows nothing of the
// browser itself; main.cpp binds it to the page's script, and the tests to
// fakes:
//
//     web::page p({now, show});   // now(): clock in ns; show(rgba): onto the canvas
//     p.begin();                  // the piece starts: this clock reading is time 0
//     p.next();                   // one pass of the frame loop: ns to wait, or player::over
//     p.end();                    // Escape or full screen left: the next pass gives over
//     p.still(t);                 // the frame for t, shown; no loop
//
// A browser cannot sleep, so the page's script calls next() from a timer and
// waits what it gives; the loop is the player's (player.hpp): t from the
// clock, at most 30 frames a second, none skipped or repeated, over at 72 s.
// A page can be played again after it ended: begin() starts afresh.
//
// The canvas takes pixels as red, green, blue, alpha; the frame is blue,
// green, red, 0. show() gets the frame reordered with an opaque alpha, so
// the canvas stores exactly the frame's colour bytes (nothing is
// premultiplied away at alpha 255).
#pragma once

#include "player.hpp"

#include <cstdint>
#include <vector>

namespace web {

// What the page needs from its browser.
struct browser {
    std::int64_t (*now)();                   // a monotonic clock in nanoseconds
    void (*show)(const std::uint8_t* rgba);  // 960x540 pixels, 4 bytes each, onto the canvas
};

// A clock reading in milliseconds (a browser's clock) as whole nanoseconds;
// readings that do not fit (negative, NaN, beyond a century) are held at the ends.
std::int64_t nanoseconds(double milliseconds);

// The frame's pixels in the canvas's byte order, alpha 255.
void toCanvas(const std::uint8_t* frame, std::uint8_t* rgba);

class page {
public:
    explicit page(browser b);

    void begin();
    void end();
    std::int64_t next();
    void still(double t);

    // The frame loop's host (player::host).
    bool quitting() const { return quit_; }
    void pump() {}  // the browser delivers input between passes, not inside one
    std::int64_t now() { return browser_.now(); }
    void draw(double t);
    void present();
    void sleep(std::int64_t) {}  // never asked: the script's timer waits

private:
    browser browser_;
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint8_t> canvas_;
    std::int64_t start_ = 0;
    bool quit_ = false;
};

}  // namespace web
