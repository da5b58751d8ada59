// tuscabi-capture-video — `tuscabi-capture video`'s encoder, run by tuscabi-capture in its own place
// (video_helper.hpp) with the same arguments: the one program of the tool that loads FFmpeg's libraries.
// It checks the command line again, as run by hand it would be, and takes `video` alone.
#include "command_line.hpp"
#include "output.hpp"
#include "piece.hpp"
#include "progress.hpp"
#include "video.hpp"

#include <cstdio>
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

int captureVideo(const request& r) {
    progress line(progressShown(r.quiet), long(piece::length) * r.fps);
    videoSettings settings{r.kind, r.fps, r.scale};
    int status = writeOutput(r.out, [&](const destination& to) { return encodeVideo(settings, to.path, line); });
    if (status != 0) {
        line.finish("");
        return status;
    }
    char summary[256];
    std::snprintf(summary, sizeof summary, "%dx%d, %d fps, %.1f s, written in %.1f s", piece::width * r.scale,
                  piece::height * r.scale, r.fps, piece::length, line.seconds());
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
