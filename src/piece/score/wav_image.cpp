// The WAV image's header: integer PCM, two channels, 24,000 frames a second, 16 bits, little-endian.
#include "score.hpp"

#include <algorithm>
#include <string_view>

namespace piece {

namespace {

// Shifts rather than a copy of the integer put the low byte first whatever the host's byte order:
// 0x1234 is stored as 34 12.
void put16(std::uint8_t* at, unsigned v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    put16(&image[at], v & 0xffff);
    put16(&image[at + 2], v >> 16);
}

// Overwrites bytes in place, so the image must already reach past the text; no terminating null is
// written.
void putText(std::vector<std::uint8_t>& image, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + std::ptrdiff_t(at));
}

}  // namespace

std::vector<std::uint8_t> wavImage(std::size_t frames) {
    const std::size_t data = frames * 4;
    std::vector<std::uint8_t> image(wavHeaderSize + data);
    putText(image, 0, "RIFF");
    // RIFF's size leaves out the tag and this field itself, 8 bytes.
    put32(image, 4, std::uint32_t(image.size() - 8));
    putText(image, 8, "WAVEfmt ");
    put32(image, 16, 16);
    put16(&image[20], 1);  // integer PCM
    put16(&image[22], 2);
    put32(image, 24, rate);
    put32(image, 28, rate * 4);
    // Bytes per frame: two channels of 2 bytes, hence the factor 4 above.
    put16(&image[32], 4);
    put16(&image[34], 16);
    putText(image, 36, "data");
    put32(image, 40, std::uint32_t(data));
    return image;
}

}  // namespace piece
