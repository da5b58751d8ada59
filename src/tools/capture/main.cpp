// tuscabi-capture — the piece rendered to files instead of a screen and a loudspeaker.
//
//   tuscabi-capture frame T OUT       the frame at T seconds: OUT.png (8-bit RGB, 960x540) or OUT.raw /
//                                     OUT.bgr0 (the 2,073,600-byte buffer, rows top to bottom)
//   tuscabi-capture sheet OUT.png     24 frames at evenly spaced times, a quarter of their size, 6 by 4
//   tuscabi-capture wav OUT.wav       the soundtrack's WAV image, byte for byte as the piece plays it
//   tuscabi-capture raw [--fps N]     every frame t = k/N (N = 30) while t < 72, raw, one after another,
//                                     to standard output; a reader that leaves early ends it quietly
//   tuscabi-capture video OUT [--fps N] [--scale K] [--quiet]
//                                     the piece as OUT.mp4 (H.264 + AAC, to share) or OUT.mkv (FFV1 +
//                                     FLAC, lossless), with a progress line on a terminal
//
// The command line (command_line.hpp) is checked whole before any work; files are written through a
// temporary and a rename, never left partial (output.hpp). `video` is checked here too, then handed to
// tuscabi-capture-video, which holds the encoder (video_helper.hpp), so that no other command loads
// FFmpeg's libraries. Exit status 0 when done, 1 when an output could not be written, 2 for bad arguments.
#include "command_line.hpp"
#include "output.hpp"
#include "pictures.hpp"
#include "scene.hpp"
#include "score.hpp"
#include "video_helper.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace capture;

namespace {

int badArguments(const std::string& why) {
    std::fprintf(stderr, "tuscabi-capture: %s\n%.*s", why.c_str(), int(usage.size()), usage.data());
    return 2;
}

std::string putBytes(std::FILE* file, const std::vector<std::uint8_t>& data) {
    return std::fwrite(data.data(), 1, data.size(), file) == data.size() ? "" : std::strerror(errno);
}

std::string putPicture(std::FILE* file, const picture& p) {
    errno = 0;
    if (putPng(file, p)) return "";
    return errno ? std::strerror(errno) : "the PNG encoder failed";
}

// The work is done once the output is open, so a target that cannot be written fails at once.
int captureFrame(const request& r) {
    return writeOutput(r.out, [&](const destination& to) {
        picture frame = frameAt(r.t);
        return r.kind == format::png ? putPicture(to.file, frame) : putBytes(to.file, frame.bgr0);
    });
}

int captureRaw(int fps) {
    std::vector<std::uint8_t> buffer(piece::screen::size);  // one buffer serves every frame: each draw repaints it whole
    for (int k = 0; k < piece::frameCount(fps); ++k) {  // t = k / fps < piece::length exactly for these k
        piece::screen{buffer.data()}.draw(double(k) / fps);
        for (std::size_t done = 0; done < buffer.size();) {
            ssize_t n = write(STDOUT_FILENO, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EPIPE) return 0;
            if (n < 0) return cannotWrite("standard output", std::strerror(errno));
            done += std::size_t(n);
        }
    }
    return 0;
}

int run(char** argv, const std::vector<std::string>& args) {
    auto parsed = parse(args);
    if (auto* why = std::get_if<std::string>(&parsed)) return badArguments(*why);
    const request& r = std::get<request>(parsed);
    if (r.what == action::video) return runVideoHelper(argv);  // which prepares its own signals
    prepareSignals();
    switch (r.what) {
    case action::help:
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    case action::version:
        std::fwrite(version.data(), 1, version.size(), stdout);
        return 0;
    case action::frame:
        return captureFrame(r);
    case action::sheet:
        return writeOutput(r.out, [](const destination& to) { return putPicture(to.file, contactSheet()); });
    case action::wav:
        return writeOutput(r.out, [](const destination& to) { return putBytes(to.file, piece::soundtrack()); });
    case action::raw:
        return captureRaw(r.fps);
    case action::video:  // handed to the helper above
        break;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    return guarded([&] { return run(argv, std::vector<std::string>(argv + 1, argv + argc)); });
}
