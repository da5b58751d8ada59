// frame — the picture side every host shares: the frame buffer and what
// draws into it.
//
//     std::vector<std::uint8_t> frame = player::frameBuffer();   // zeroed
//     player::drawFrame(frame.data(), t);                         // the frame for t
//
// The buffer holds piece::screen::size bytes: width x height pixels, rows
// top to bottom, each pixel blue, green, red, 0. drawFrame has the shape a
// host's table of functions takes, so that the tests can stand in for it.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

std::vector<std::uint8_t> frameBuffer();
void drawFrame(std::uint8_t* frame, double t);

}  // namespace player
