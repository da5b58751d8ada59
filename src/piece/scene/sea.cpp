// Layer 1, the sea: a dark vertical gradient stored over every pixel, then the
// motes that rise and drift through it.
#include "levels.hpp"
#include "maths.hpp"
#include "pixel.hpp"

#include <cstring>

namespace piece {

using namespace raster;

// Colour bytes are overwritten rather than blended, so anything drawn into the frame earlier is
// lost; the motes then blend over the gradient through dot().
void screen::sea(double t) {
    double k = fadeWindow(t, 5, 17, 57, 12);
    std::uint32_t rowColours[height];
    for (int y = 0; y < height; y++) {
        double v = y / 540.0;
        std::uint32_t red = std::uint8_t(whole((4 * v + 5) + 2 * (1 - k)));
        std::uint32_t green = std::uint8_t(whole((10 * (1 - v) + 15) + 3 * (1 - k)));
        std::uint32_t blue = std::uint8_t(whole((11 * (1 - v) + 22) + (1 - k)));
        // Blue sits in the lowest byte; at y = 0 with k = 1 the channels are 33, 25 and 5.
        rowColours[y] = blue | green << 8 | red << 16;
    }
    if (const levels::forms* fast = levels::active()) {
        fast->fill(bytes, rowColours);
    } else {
        for (int y = 0; y < height; y++) {
            std::uint8_t* p = bytes + std::size_t(y) * rowBytes;
            for (int x = 0; x < width; x++, p += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, p, 4);
                pixel = (pixel & 0xFF000000u) | rowColours[y];  // the fourth byte stays as it is
                std::memcpy(p, &pixel, 4);
            }
        }
    }
    constexpr int motes = 148;
    double sway[motes];
    for (int i = 0; i < motes; i++) sway[i] = 0.18 * t + i;
    maths::sin(sway, sway);
    for (int i = 0; i < motes; i++) {
        // s runs from 0.15 to below 1.15 and sets both drift speed and brightness, so faster motes
        // are brighter: i = 1 gives 0.521.
        double s = 0.15 + remainderTowardZero(0.371 * i, 1);
        int x = whole(remainderTowardZero((197.64 * i + 1.8 * sway[i]) + 1.8 * (s * t), 960));
        // The added 540 keeps the dividend positive while 1.35 * s * t stays below it, as this
        // remainder takes the dividend's sign.
        int y = whole(remainderTowardZero((71.37 * i + 540) - 1.35 * (s * t), 540));
        dot(x, y, teal, 0.16 + 0.2 * s);
        // On the last row dot() itself drops the lower pixel.
        if (i % 11 == 0 && y != outside) dot(x, y + 1, teal, 0.11);
    }
}

}  // namespace piece
