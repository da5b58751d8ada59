// tuscabi.wasm — the piece as the web page's script calls it (page.js). The
// same module serves the page, which draws, and the Web Worker, which
// synthesizes the soundtrack; each calls only its own functions.
//
//   tuscabi_soundtrack()          the WAV image, computed at the first call; its
//   tuscabi_soundtrack_size()     address in the module's memory and its size
//   tuscabi_samples()             its samples (16-bit stereo, little-endian: the address of the first)
//   tuscabi_sample_frames()       and how many left-right pairs, at
//   tuscabi_rate()                this many a second
//   tuscabi_width(), _height()    the piece's numbers (numbers.cpp): the frame's size,
//   tuscabi_frames_per_second()   the most pictures a second, and its length in seconds
//   tuscabi_length(), tuscabi_frame_count(fps)
//   tuscabi_letterbox(w, h)       where the 960x540 frame goes on a w x h viewport
//                                 (device pixels): left, top, width, height
//   tuscabi_refreshes(ms)         how many refreshes of that period each picture is held for
//   tuscabi_begin()               the piece starts
//   tuscabi_next(shownAt, heard)  one picture, for the instant it will be shown (ms, the browser's
//                                 clock) with the seconds of sound heard by then (NaN: no usable
//                                 sound clock): its t, or -1 when the piece is over
//   tuscabi_follows_sound()       1 while t follows the sound, 0 once it follows the browser's clock
//   tuscabi_end()                 Escape or full screen left: the next pass is over
//   tuscabi_still(t)              the frame for t seconds, shown
//   tuscabi_draw(t)               the frame for t into the frame buffer only, and
//   tuscabi_present()             the buffer onto the canvas: the two halves of a frame, timed apart by ?bench
//
// From the browser it takes the clock, performance.now(), and Module.show(address), which puts the
// frame's RGBA pixels at that address onto the canvas.
//
// Needs: WebAssembly (with SIMD where the build has the vector renderer), a page script that calls
// it (page.js). Cannot: block (the browser's refreshes pace the loop: page.hpp), or play sound itself
// (the page hands the samples to Web Audio).
#include "page.hpp"
#include "player.hpp"
#include "score.hpp"
#include "soundtrack.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

namespace {

EM_JS(double, clockMilliseconds, (), { return performance.now(); });
EM_JS(void, showOnCanvas, (const std::uint8_t* rgba), { Module.show(rgba); });

std::int64_t clock() { return web::nanoseconds(clockMilliseconds()); }

// Made at the first call: the worker never allocates frame buffers.
web::page& thePage() {
    static web::page p({clock, showOnCanvas});
    return p;
}

std::vector<std::uint8_t>& image() {
    static std::vector<std::uint8_t> wav = piece::soundtrack();
    return wav;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuscabi_soundtrack() { return image().data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tuscabi_soundtrack_size() { return static_cast<std::uint32_t>(image().size()); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuscabi_samples() { return player::samplesOf(image()).data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tuscabi_sample_frames() {
    return static_cast<std::uint32_t>(player::samplesOf(image()).size() / 4);
}
EMSCRIPTEN_KEEPALIVE int tuscabi_rate() { return piece::rate; }

EMSCRIPTEN_KEEPALIVE const std::uint32_t* tuscabi_letterbox(std::uint32_t width, std::uint32_t height) {
    static std::uint32_t box[4];
    const player::letterbox b = player::letterboxFor(width, height);
    box[0] = b.left;
    box[1] = b.top;
    box[2] = b.width;
    box[3] = b.height;
    return box;
}

EMSCRIPTEN_KEEPALIVE int tuscabi_refreshes(double milliseconds) { return player::refreshesPerPicture(milliseconds * 1e6); }
EMSCRIPTEN_KEEPALIVE void tuscabi_begin() { thePage().begin(); }
EMSCRIPTEN_KEEPALIVE double tuscabi_next(double shownAt, double heard) {
    return thePage().next(web::nanoseconds(shownAt), heard);
}
EMSCRIPTEN_KEEPALIVE int tuscabi_follows_sound() { return thePage().followsSound() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void tuscabi_end() { thePage().end(); }
EMSCRIPTEN_KEEPALIVE void tuscabi_still(double t) { thePage().still(t); }
EMSCRIPTEN_KEEPALIVE void tuscabi_draw(double t) { thePage().draw(t); }
EMSCRIPTEN_KEEPALIVE void tuscabi_present() { thePage().present(); }

}
