// command_line — what a tuscabi-capture command line asks for, or why it is refused.
//
//     auto parsed = capture::parse({"video", "out.mp4", "--fps=60"});
//     if (auto* why = std::get_if<std::string>(&parsed)) ...   // bad arguments: exit status 2
//     capture::request r = std::get<capture::request>(parsed);  // r.fps == 60, r.scale == 2
//
// The first argument is the command; options may come before, between or after the operands:
//
//   frame T OUT                      T a decimal number of seconds from 0 up (no sign, hex, inf or nan)
//   sheet OUT
//   wav OUT
//   raw [--fps N]
//   video OUT [--fps N] [--scale K] [--quiet]
//
// --fps N and --fps=N alike, N a whole number 1-1000 (leading zeros allowed); --scale K likewise,
// K 1-4. "--" ends the options. -h or --help anywhere before "--" asks for the usage, --version for the
// version, whatever else the line holds.
//
// OUT picks the format by its extension, in any case: frame .png or .raw/.bgr0, sheet .png, wav .wav,
// video .mp4 or .mkv. An OUT without such an extension is refused, except "-" (standard output) and an
// existing device or FIFO (or a link to one), which take the command's first format. Video names its
// container, so it refuses both without an extension; an mp4 needs a seekable file, so an OUT.mp4 that
// is a device or FIFO (or a link to one) is refused too. Everything here is checked before any work
// starts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace capture {

extern const std::string_view usage;    // every command on one line, the options, the exit statuses
extern const std::string_view version;  // "tuscabi-capture X.Y"

enum class action { frame, sheet, wav, raw, video, help, version };
enum class format { png, bgr0, wav, mp4, mkv };

struct request {
    action what = action::help;
    double t = 0;              // frame
    std::string out;           // frame, sheet, wav, video; "-" is standard output
    format kind = format::png; // of out
    int fps = 30;              // raw, video
    int scale = 1;             // video: 2 for mp4, 1 for mkv unless --scale says otherwise
    bool quiet = false;        // video: no progress line
};

// The request, or what is wrong with the arguments (the program name not among them).
std::variant<request, std::string> parse(std::span<const std::string> args);

}  // namespace capture
