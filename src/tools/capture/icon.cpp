// tuscabi-icon — the application icon, drawn from the piece at build time: a 256x256 square of the frame
// at 30 s around the largest bell, as a PNG. Run by the build for the desktop entry; not installed.
//
//   tuscabi-icon OUT.png
#include "pictures.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tuscabi-icon OUT.png\n", stderr);
        return 2;
    }
    constexpr int size = 256, left = 375, top = 72;  // the bell's dome and tentacles, a little sea floor below
    const capture::picture frame = capture::frameAt(30);
    capture::picture icon{size, size, std::vector<std::uint8_t>(std::size_t(size) * size * 4)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size * 4; ++x)
            icon.bgr0[std::size_t(y) * size * 4 + std::size_t(x)] =
                frame.bgr0[std::size_t(top + y) * std::size_t(frame.width) * 4 + std::size_t(left * 4 + x)];
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || !capture::putPng(out, icon) || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
