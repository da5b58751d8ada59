#include "pictures.hpp"

#include "scene.hpp"

#include <csetjmp>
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

namespace {

// libpng's messages stay unprinted: the caller says what failed, from errno.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// libpng reports an error by a long jump back here: nothing between has a destructor to skip.
bool writeRows(std::FILE* file, int width, int height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // The fastest deflate with the Sub filter: a frame is written in a quarter of the time of zlib's
    // default, and the file is about as large (its gradients compress well either way).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) == 0;
}

}  // namespace

bool putPng(std::FILE* file, const picture& p) {
    std::size_t pixels = std::size_t(p.width) * p.height;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i + 0] = p.bgr0[4 * i + 2];
        rgb[3 * i + 1] = p.bgr0[4 * i + 1];
        rgb[3 * i + 2] = p.bgr0[4 * i + 0];
    }
    std::vector<png_bytep> rows(std::size_t(p.height));
    for (int y = 0; y < p.height; ++y) rows[std::size_t(y)] = rgb.data() + std::size_t(y) * p.width * 3;
    return writeRows(file, p.width, p.height, rows.data());
}

}  // namespace capture
