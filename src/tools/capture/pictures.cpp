#include "pictures.hpp"

#include "scene.hpp"

#include <png.h>

namespace capture {

using piece::screen;

picture frameAt(double t) {
    picture frame{screen::width, screen::height, std::vector<std::uint8_t>(screen::size)};
    screen{frame.bgr0.data()}.draw(t);
    return frame;
}

picture contactSheet() {
    constexpr int columns = 6, rows = 4, shrink = 4, gap = 4;
    constexpr int cellWidth = screen::width / shrink, cellHeight = screen::height / shrink;
    constexpr int width = columns * cellWidth + (columns + 1) * gap;
    constexpr int height = rows * cellHeight + (rows + 1) * gap;
    picture sheet{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int n = 0; n < columns * rows; ++n) {
        picture frame = frameAt(piece::length * (n + 0.5) / (columns * rows));
        int left = gap + (n % columns) * (cellWidth + gap), top = gap + (n / columns) * (cellHeight + gap);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    int sum = 0;
                    for (int dy = 0; dy < shrink; ++dy)
                        for (int dx = 0; dx < shrink; ++dx)
                            sum += frame.bgr0[((y * shrink + dy) * screen::width + x * shrink + dx) * 4 + channel];
                    sheet.bgr0[(std::size_t(top + y) * width + left + x) * 4 + channel] =
                        std::uint8_t(sum / (shrink * shrink));
                }
    }
    return sheet;
}

bool putPng(std::FILE* file, const picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGB;
    std::size_t pixels = std::size_t(p.width) * p.height;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i + 0] = p.bgr0[4 * i + 2];
        rgb[3 * i + 1] = p.bgr0[4 * i + 1];
        rgb[3 * i + 2] = p.bgr0[4 * i + 0];
    }
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace capture
