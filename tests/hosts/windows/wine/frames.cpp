// tuscabi-frames OUT: digests of frames as this build draws them, so that one platform's frames can be
// compared with another's: a line "t digest" for each of a spread of times (those of the golden frames),
// then "timeline digest" over every frame of the piece at its 30 a second, drawn one after another. The digest is the
// renderer's tests' (frame_digest.hpp). Exit status 0 when written, 1 when not,
// 2 without exactly one argument; OUT is written whole or not at all.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame_digest.hpp"
#include "scene.hpp"


int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<std::uint8_t> frame(piece::screen::size);
    piece::screen s{frame.data()};
    std::string text;
    char line[64];
    for (double t : {0.0, 0.8, 5.0, 12.0, 16.25, 30.0, 45.0, 62.0, 67.5, 70.75, 71.99}) {
        s.draw(t);
        std::snprintf(line, sizeof line, "%g %016" PRIx64 "\n", t, fnv(frame));
        text += line;
    }
    std::uint64_t h = fnvStart;
    for (int k = 0; k < piece::frameCount(piece::framesPerSecond); k++) {
        s.draw(double(k) / piece::framesPerSecond);
        h = fnv(frame, h);
    }
    std::snprintf(line, sizeof line, "timeline %016" PRIx64 "\n", h);
    text += line;

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) == 0 && written) return 0;
    std::remove(argv[1]);
    return 1;
}
