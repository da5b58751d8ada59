// tuscabi-poster.wasm — the page's poster frame for the build, run by poster.js under Node: the
// frame for a time as RGB, from the same renderer as every other host.
//
//   tuscabi_poster(t)   draws the frame for t seconds; gives the address of its RGB bytes
//   tuscabi_width(), tuscabi_height()   its size (numbers.cpp)
#include "frame.hpp"
#include "scene.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuscabi_poster(double t) {
    static std::vector<std::uint8_t> frame = player::frameBuffer(), rgb(piece::screen::size / 4 * 3);
    player::drawFrame(frame.data(), t);
    for (std::size_t i = 0, o = 0; i < frame.size(); i += 4, o += 3) {
        rgb[o] = frame[i + 2];
        rgb[o + 1] = frame[i + 1];
        rgb[o + 2] = frame[i];
    }
    return rgb.data();
}
