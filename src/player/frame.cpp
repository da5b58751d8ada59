/*
 * Each draw wraps the caller's buffer in a fresh piece::screen; nothing is kept between calls.
 */
#include "frame.hpp"

#include "scene.hpp"

namespace player {

std::vector<std::uint8_t> frameBuffer() { return std::vector<std::uint8_t>(piece::screen::size); }

void drawFrame(std::uint8_t* frame, double t) { piece::screen{frame}.draw(t); }

}  // namespace player
