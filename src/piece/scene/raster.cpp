// The raster primitives: one pixel (dot), a soft segment (line) and chains of
// them, block-font text (caption), colour blends and the global fade.
#include "raster.hpp"

#include "maths.hpp"

#include <algorithm>
#include <cmath>

namespace piece {

using namespace raster;

constexpr glyphTable::glyphTable() {
    put('A', "010/101/111/101/101");
    put('B', "110/101/110/101/110");
    put('C', "111/100/100/100/111");
    put('H', "101/101/111/101/101");
    put('I', "111/010/010/010/111");
    put('O', "111/101/101/101/111");
    put('S', "111/100/111/001/111");
    put('T', "111/010/010/010/010");
    put('U', "101/101/101/101/111");
    put('Y', "101/101/010/010/010");
}

constinit const glyphTable glyphs;

colour blend(colour p, colour q, double u) {
    return {mix(p.red, q.red, u), mix(p.green, q.green, u), mix(p.blue, q.blue, u)};
}

void screen::dot(int x, int y, colour c, double weight) {
    if (unsigned(x) >= unsigned(width) || unsigned(y) >= unsigned(height)) return;
    std::uint8_t* p = bytes + (std::size_t(y) * width + unsigned(x)) * 4;
    if (tame(c, weight)) paint<true>(p, c, weight);
    else paint<false>(p, c, weight);
}

namespace {

// A sample whose 2x2 block crosses the frame's edge (x in [-1, width), y in
// [-1, height)): four dots, each with its own bounds test.
void edgeSample(screen& s, double x, double y, const colour& c, double weight) {
    int ix = floorInt(x), iy = floorInt(y);
    double fx = x - ix, fy = y - iy;
    double a = weight * (1 - fx), b = weight * fx;
    s.dot(ix, iy, c, a * (1 - fy));
    s.dot(ix + 1, iy, c, b * (1 - fy));
    s.dot(ix, iy + 1, c, a * fy);
    s.dot(ix + 1, iy + 1, c, b * fy);
}

// The samples of a line of n steps, each spread over its 2x2 pixels.
template <bool tamed>
void stroke(screen& s, double x0, double y0, double x1, double y1, int n, const colour& c, double weight) {
    constexpr int width = screen::width, height = screen::height;
    double sx = (x1 - x0) / n, sy = (y1 - y0) / n;
    double x = x0, y = y0;
    for (int i = 0; i <= n; i++) {
        if (x >= 0 && x < width - 1 && y >= 0 && y < height - 1) {
            // The whole 2x2 block is inside: no bounds tests, floor is truncation.
            int ix = int(x), iy = int(y);
            double fx = x - ix, fy = y - iy;
            double a = weight * (1 - fx), b = weight * fx, gy = 1 - fy;
            std::uint8_t* p = s.bytes + (std::size_t(iy) * width + unsigned(ix)) * 4;
            if constexpr (tamed) {
                paintPair(p, p + 4, c, a * gy, b * gy);
                paintPair(p + rowBytes, p + rowBytes + 4, c, a * fy, b * fy);
            } else {
                paint<tamed>(p, c, a * gy);
                paint<tamed>(p + 4, c, b * gy);
                paint<tamed>(p + rowBytes, c, a * fy);
                paint<tamed>(p + rowBytes + 4, c, b * fy);
            }
        } else if (x >= -1 && x < width && y >= -1 && y < height) {
            edgeSample(s, x, y, c, weight);
        }  // else all four pixels are off the frame
        x = x + sx;
        y = y + sy;
    }
}

// What line() draws, in the plain form.
void anyLine(screen& s, double x0, double y0, double x1, double y1, const colour& c, double weight) {
    double dx = std::fabs(x0 - x1), dy = std::fabs(y0 - y1);
    // NaN ends and lengths beyond an int count draw nothing.
    if (!(dx <= 2147483646.0 && dy <= 2147483646.0)) return;
    int n = ceilInt(dx > dy ? dx : dy);
    if (n <= 0) {
        s.dot(whole(x0), whole(y0), c, weight);
        return;
    }
    // Every share of a weight <= 0 is <= 0 as well: nothing would be written.
    if (!(weight > 0)) return;
    if (tame(c, weight)) stroke<true>(s, x0, y0, x1, y1, n, c, weight);
    else stroke<false>(s, x0, y0, x1, y1, n, c, weight);
}

}  // namespace

void strokes::edgeSample(std::uint8_t* bytes, const step& s, double x, double y) {
    screen frame{bytes};
    piece::edgeSample(frame, x, y, colourOf(s), s.weight);
}

void strokes::plainSegment(std::uint8_t* bytes, const step& s) {
    screen frame{bytes};
    anyLine(frame, s.x0, s.y0, s.x1, s.y1, colourOf(s), s.weight);
}

void raster::drawChain(std::uint8_t* bytes, const strokes::step* steps, int count, const levels::forms* fast) {
    if (fast) {
        fast->chain({bytes, steps, count});
        return;
    }
    screen frame{bytes};
    for (int k = 0; k < count; k++)
        anyLine(frame, steps[k].x0, steps[k].y0, steps[k].x1, steps[k].y1, colourOf(steps[k]), steps[k].weight);
}

void screen::line(double x0, double y0, double x1, double y1, colour c, double weight) {
    strokes::step st;
    const levels::forms* fast = levels::active();
    setStep(st, x0, y0, x1, y1, c, weight, fast != nullptr);
    drawChain(bytes, &st, 1, fast);
}

void screen::caption(std::string_view text, int x, int y, int scale, colour c, double weight) {
    if (scale <= 0 || !(weight > 0)) return;
    bool tamed = tame(c, weight);
    long long pen = x;
    // Past the right edge nothing more can show; stopping there also keeps
    // the pen from overflowing on long texts.
    for (std::size_t at = 0; at < text.size() && pen < width;) {
        std::string_view pattern = glyphs[decode(text, at)];
        long long row = 0, cell = 0;
        for (char mark : pattern) {
            if (mark == '/') {
                row++;
                cell = 0;
                continue;
            }
            if (mark == '1') {
                // The cell's block, cut to the frame: every pixel of it is blended once.
                long long left = pen + cell * scale, top = y + row * scale;
                long long x0 = std::max(left, 0LL), x1 = std::min(left + scale, (long long)width);
                long long y0 = std::max(top, 0LL), y1 = std::min(top + scale, (long long)height);
                for (long long py = y0; py < y1; py++) {
                    for (long long px = x0; px < x1; px++) {
                        std::uint8_t* p = bytes + (py * width + px) * 4;
                        if (tamed) paint<true>(p, c, weight);
                        else paint<false>(p, c, weight);
                    }
                }
            }
            cell++;
        }
        pen += 5LL * scale;
    }
}

namespace {

// Every byte b becomes b*factor >> 16. Out of line on purpose: with the
// factor a 16-bit parameter the loop becomes a vector high-half multiply, and
// inlined into fade() it measured seven times slower.
[[gnu::noinline]] void scaleBytes(std::uint8_t* bytes, std::uint16_t factor) {
    for (std::size_t i = 0; i < screen::size; i++) bytes[i] = std::uint8_t(std::uint32_t(bytes[i]) * factor >> 16);
}

}  // namespace

// The 256 possible results come from the double products; when one 16-bit
// fixed-point factor reproduces all of them (almost always) the pass is a
// multiply per byte that vectorises, otherwise a table lookup per byte.
void raster::fade(std::uint8_t* bytes, double f) {
    std::uint8_t faded[256];
    for (int b = 0; b < 256; b++) faded[b] = std::uint8_t(whole(b * f));
    // The smallest factor m with b*m >> 16 >= faded[b] for every b.
    std::uint32_t m = 0;
    for (std::uint32_t b = 1; b < 256; b++) m = std::max(m, (faded[b] * 65536u + b - 1) / b);
    bool exact = m < 65536;
    for (std::uint32_t b = 0; b < 256 && exact; b++) exact = (b * m >> 16) == faded[b];
    if (exact) {
        scaleBytes(bytes, std::uint16_t(m));
    } else {
        for (std::size_t i = 0; i < screen::size; i++) bytes[i] = faded[bytes[i]];
    }
}

}  // namespace piece
