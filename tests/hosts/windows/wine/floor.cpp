// floor.cpp — a silent piece, for measuring only: startup.sh links it with tuscabi.exe's own entry
// and host in place of the synthesizer and the renderer. That exe makes the same system calls in the
// same order as tuscabi.exe, with no soundtrack to make (its image is silence) and no frame to draw:
// its start-up, less the time its silent image takes, is the floor of the exe's own steps.
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene.hpp"
#include "score.hpp"

namespace piece {

std::vector<std::uint8_t> soundtrack() {
    std::vector<std::uint8_t> image(imageSize);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; k++) image[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    std::memcpy(&image[0], "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(imageSize - 8));
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put32(20, 1 | 2u << 16);  // integer PCM, 2 channels
    put32(24, rate);
    put32(28, rate * 4);
    put32(32, 4 | 16u << 16);  // 4 bytes a frame, 16 bits a sample
    std::memcpy(&image[36], "data", 4);
    put32(40, static_cast<std::uint32_t>(imageSize - wavHeaderSize));
    return image;
}

void screen::draw(double) {}

}  // namespace piece
