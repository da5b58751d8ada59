#include "page.hpp"

#include "scene.hpp"

#include <cmath>

namespace web {

std::int64_t nanoseconds(double milliseconds) {
    constexpr double century = 100 * 365.25 * 86'400'000.0;  // ms; far inside what an int64 of ns holds
    if (!(milliseconds > 0)) return 0;
    if (milliseconds > century) milliseconds = century;
    return static_cast<std::int64_t>(std::round(milliseconds * 1e6));
}

void toCanvas(const std::uint8_t* frame, std::uint8_t* rgba) {
    for (std::size_t i = 0; i < piece::screen::size; i += 4) {
        rgba[i] = frame[i + 2];
        rgba[i + 1] = frame[i + 1];
        rgba[i + 2] = frame[i];
        rgba[i + 3] = 255;
    }
}

page::page(browser b) : browser_(b), frame_(piece::screen::size), canvas_(piece::screen::size) {}

void page::begin() {
    quit_ = false;
    start_ = browser_.now();
}

void page::end() { quit_ = true; }

std::int64_t page::next() { return player::pass(*this, start_); }

void page::still(double t) {
    draw(t);
    present();
}

void page::draw(double t) { piece::screen{frame_.data()}.draw(t); }

void page::present() {
    toCanvas(frame_.data(), canvas_.data());
    browser_.show(canvas_.data());
}

}  // namespace web
