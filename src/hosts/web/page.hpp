// page — what the web page's frame loop runs on: the frame buffer, the
// canvas's copy of it, and the times the browser gives. It knows nothing of
// the browser itself; main.cpp binds it to the page's script, and the tests to
// fakes:
//
//     web::page p({now, show});   // now(): clock in ns; show(rgba): onto the canvas
//     p.begin();                  // the piece starts
//     p.next(shownAt, heard);     // one picture: its t, or -1 once the piece has ended
//     p.end();                    // Escape or full screen left: the next picture is over
//     p.still(t);                 // the frame for t, shown; no loop
//
// The browser paces the pictures: the page's script asks for one on every
// refreshesPerPicture() refresh of the display (player.hpp) and says when it
// will be on the screen (shownAt, the browser's clock in ns) and how many
// seconds of the sound will have been heard by then (heard, from the audio
// output's own timestamps; negative before the sound starts). t follows heard
// (player/follow.hpp). A heard that is NaN says the sound's clock is not
// usable (it stopped, or the browser has none): from then on t follows the
// browser's clock from where it was. The loop's rules are the player's: t
// never below 0 nor going back, over once t reaches 72 s, which is when the
// sound has been heard to its end. A page can be played again after it
// ended: begin() starts afresh.
//
// The canvas takes pixels as red, green, blue, alpha; the frame is blue,
// green, red, 0. show() gets the frame reordered with an opaque alpha, so
// the canvas stores exactly the frame's colour bytes (nothing is
// premultiplied away at alpha 255).
#pragma once

#include "follow.hpp"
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

// t for a picture shown at a given instant, from the sound heard then or, once that is not usable,
// the browser's clock.
class pictureClock {
public:
    void aim(std::int64_t shownAt, double heard);  // the next picture's
    double at(std::int64_t reading);               // player::clock; the reading is not needed
    bool followsSound() const { return clock_.followsSound(); }

private:
    player::soundThenSystem clock_;
    std::int64_t shownAt_ = 0;
    double heard_ = 0;
};

class page {
public:
    explicit page(browser b);

    void begin();
    void end();
    double next(std::int64_t shownAt, double heard);
    void still(double t);
    bool followsSound() const { return clock_.followsSound(); }

    // The frame loop's host (player::host).
    bool quitting() const { return quit_; }
    void pump() {}  // the browser delivers input between passes, not inside one
    std::int64_t now() { return browser_.now(); }
    void draw(double t);
    void present();
    void sleep(std::int64_t) {}  // never asked: the browser's refreshes pace the pictures

private:
    browser browser_;
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint8_t> canvas_;
    pictureClock clock_;
    double drawn_ = 0;
    bool quit_ = false;
};

}  // namespace web
