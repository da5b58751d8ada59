// options — tuscabi's command line: how to play, or what to print instead.
//
//     auto parsed = sdlhost::parseOptions(args);          // args[0] is the program's name
//     if (auto* why = std::get_if<std::string>(&parsed)) ...   // refused: why, then usage, status 2
//     sdlhost::commandLine c = std::get<sdlhost::commandLine>(parsed);
//
//   tuscabi                     full screen on the primary display, with sound
//   tuscabi --window [WxH]      in a window that can be resized, WxH pixels (960x540), the frame
//                               letterboxed inside it; also --window=WxH
//   tuscabi --mute              without sound: no audio output is opened or needed, and the picture
//                               follows the system's clock
//   tuscabi -h | --help         the usage, on standard output
//   tuscabi --version           the version
//
// Options combine in any order; each may be given once. W and H are whole numbers from 16 to 16384.
#pragma once

#include "piece.hpp"

#include <span>
#include <string>
#include <variant>

namespace sdlhost {

extern const char* const usage;
extern const char* const version;  // "tuscabi X.Y\n"

struct options {
    bool mute = false;
    bool windowed = false;
    int width = piece::width, height = piece::height;  // of the window, when windowed: the frame's own size
};

enum class request { play, help, version };

struct commandLine {
    request what = request::play;
    options how;
};

std::variant<commandLine, std::string> parseOptions(std::span<const char* const> args);

}  // namespace sdlhost
