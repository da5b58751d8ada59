/*
 * Turns the browser's picture requests into passes of the player's loop: next() aims the clock,
 * the pass draws and presents through this page, and drawn_ carries t back.
 */
#include "page.hpp"

#include "frame.hpp"
#include "scene.hpp"

#include <cmath>

namespace web {

std::int64_t nanoseconds(double milliseconds) {
    constexpr double century = 100 * 365.25 * 86'400'000.0;  // ms; far inside what an int64 of ns holds
    // Negated so that NaN, which fails every comparison, also gives 0 instead of reaching the
    // cast.
    if (!(milliseconds > 0)) return 0;
    if (milliseconds > century) milliseconds = century;
    return static_cast<std::int64_t>(std::round(milliseconds * 1e6));
}

// Both buffers hold piece::screen::size bytes and must not overlap: in place, the first write
// would destroy the blue byte read third.
void toCanvas(const std::uint8_t* frame, std::uint8_t* rgba) {
    for (std::size_t i = 0; i < piece::screen::size; i += 4) {
        rgba[i] = frame[i + 2];
        rgba[i + 1] = frame[i + 1];
        rgba[i + 2] = frame[i];
        rgba[i + 3] = 255;
    }
}

void pictureClock::aim(std::int64_t shownAt, double heard) {
    shownAt_ = shownAt;
    heard_ = heard;
}

double pictureClock::at(std::int64_t) {
    // Only NaN differs from itself.
    if (clock_.followsSound() && heard_ == heard_) return clock_.heard(shownAt_, shownAt_, heard_);
    return clock_.system(shownAt_);
}

page::page(browser b) : browser_(b), frame_(player::frameBuffer()), canvas_(piece::screen::size) {}

void page::begin() {
    quit_ = false;
    clock_ = {};
}

void page::end() { quit_ = true; }

double page::next(std::int64_t shownAt, double heard) {
    clock_.aim(shownAt, heard);
    // drawn_ is read after the pass, since draw() sets it there.
    return player::pass(*this, clock_) == player::over ? -1 : drawn_;
}

void page::still(double t) {
    draw(t);
    present();
}

void page::draw(double t) {
    player::drawFrame(frame_.data(), t);
    drawn_ = t;
}

void page::present() {
    toCanvas(frame_.data(), canvas_.data());
    browser_.show(canvas_.data());
}

}  // namespace web
