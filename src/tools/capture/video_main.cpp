// tuscabi-capture-video — `tuscabi-capture video`'s encoder, run by tuscabi-capture in its own place
// (video_helper.hpp) with the same arguments: the one program of the tool that loads FFmpeg's libraries.
// It checks the command line again, as run by hand it would be, and takes `video` alone.
//
// TUSCABI_VIDEO_FRAMES=N in the environment encodes only the timeline's first N frames (and their sound):
// for tests whose subject is not the video's length (signals, limits, odd targets), which then take a
// fraction of a second. It is no option of the command line: a person gets the whole piece.
#include "command_line.hpp"
#include "output.hpp"
#include "piece.hpp"
#include "progress.hpp"
#include "video.hpp"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using namespace capture;

namespace {

std::string megabytes(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    char text[32];
    std::snprintf(text, sizeof text, ", %.1f MB", double(st.st_size) / 1e6);
    return text;
}

// The frames of the timeline to encode: all of them unless TUSCABI_VIDEO_FRAMES asks for fewer.
long framesToEncode(int fps) {
    const long all = piece::frameCount(fps);
    const char* asked = std::getenv("TUSCABI_VIDEO_FRAMES");
    if (!asked || !*asked) return all;
    char* end = nullptr;
    long n = std::strtol(asked, &end, 10);
    return *end == '\0' && n > 0 && n < all ? n : all;
}

int captureVideo(const request& r) {
    const long frames = framesToEncode(r.fps);
    progress line(progressShown(r.quiet), frames);
    videoSettings settings{r.kind, r.fps, r.scale, frames};
    int status = writeOutput(r.out, [&](const destination& to) { return encodeVideo(settings, to.path, line).why(); });
    if (status != 0) {
        line.finish("");
        return status;
    }
    char summary[256];
    std::snprintf(summary, sizeof summary, "%dx%d, %d fps, %.1f s, written in %.1f s", piece::width * r.scale,
                  piece::height * r.scale, r.fps, double(frames) / r.fps, line.seconds());
    line.finish(r.out + megabytes(r.out) + ", " + summary);
    return 0;
}

int run(const std::vector<std::string>& args) {
    auto parsed = parse(args);
    const request* r = std::get_if<request>(&parsed);
    if (!r || r->what != action::video) {
        std::fprintf(stderr, "tuscabi-capture-video: run by tuscabi-capture for its video command; "
                             "use tuscabi-capture video OUT ...\n");
        return 2;
    }
    prepareSignals();
    return captureVideo(*r);
}

}  // namespace

int main(int argc, char** argv) {
    return guarded([&] { return run(std::vector<std::string>(argv + 1, argv + argc)); });
}
