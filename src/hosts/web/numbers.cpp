// The piece's numbers for the scripts beside a module (page.js, poster.js), so that they write none
// of them again: the frame's size, the most pictures a second, the length in seconds, and the
// frames of a timeline at a rate.
#include "piece.hpp"

#include <emscripten/emscripten.h>

extern "C" {

EMSCRIPTEN_KEEPALIVE int tuscabi_width() { return piece::width; }
EMSCRIPTEN_KEEPALIVE int tuscabi_height() { return piece::height; }
EMSCRIPTEN_KEEPALIVE int tuscabi_frames_per_second() { return piece::framesPerSecond; }
EMSCRIPTEN_KEEPALIVE double tuscabi_length() { return piece::length; }
EMSCRIPTEN_KEEPALIVE int tuscabi_frame_count(int fps) { return piece::frameCount(fps); }

}
