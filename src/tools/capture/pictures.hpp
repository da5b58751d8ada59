// pictures — the still images of tuscabi-capture: a frame as PNG, and the contact sheet.
//
//     picture sheet = contactSheet();          // 24 frames at evenly spaced times, 6 by 4
//     putPng(file, sheet.bgr0.data(), sheet.width, sheet.height);
//
// Pictures are bgr0 pixels like the frame buffer (scene.hpp), rows top to bottom; a PNG of one is 8-bit
// RGB, the fourth bytes dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace capture {

struct picture {
    int width, height;
    std::vector<std::uint8_t> bgr0;
};

// The frame at t seconds, drawn into a fresh zero-filled buffer: every byte depends on t alone.
picture frameAt(double t);

// Frames at the middle of 24 equal spans of the piece, each shrunk to a quarter by averaging 4x4
// pixels, in a grid of 6 by 4 with 4 black pixels between and around them.
picture contactSheet();

// Writes an 8-bit RGB PNG; false when the stream fails.
bool putPng(std::FILE* file, const picture& p);

}  // namespace capture
