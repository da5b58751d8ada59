// scene — the picture of Tuscabi, painted in software.
//
// A frame is 960x540 pixels in one byte array of 2,073,600 bytes, owned by the
// host: rows top to bottom, 3840 bytes a row, four bytes a pixel in the order
// blue, green, red, 0. Only the fade touches the fourth byte, multiplying it
// like the others, so a zero-filled buffer keeps it 0 and the same memory goes
// to a display as a top-down 32-bit bitmap.
//
//     std::vector<std::uint8_t> frame(screen::size);   // zero-filled
//     screen{frame.data()}.draw(t);                     // the frame for t seconds
//
// draw(t) is a pure function of t: the same t gives the same colour bytes
// whatever the buffer held before (sin, cos and exp come from maths.hpp, the
// same bits on every platform). Fourth bytes are never set, only scaled by the fade, so
// in a buffer that starts zero-filled every byte of the frame depends on t
// alone. Nothing is kept between frames. A frame is, in this order:
//
//   1 sea(t)      every pixel's colour bytes stored from a dark vertical
//                 gradient (a little lighter before 22 s and after 57 s),
//                 then 148 faint teal motes that rise, drift and wrap
//   2 terrain(t)  86 ridge lines, nearest (bottom) first, 221 samples each;
//                 a floating horizon hides what a nearer ridge covers; each
//                 column of a ridge is one point over two rows, tinted teal
//                 to coral by a wandering band, every 8th ridge brighter
//   3 pulse(t)    four coral rings of 144 line segments growing from a
//                 wandering centre, and a sand cross on it (1-32 s, 53-72 s)
//   4 bell(...)   three bell creatures, 19 ribs of 59 segments and a
//                 42-segment tendril each, drifting right (16-60 s)
//   5 caption     "TUSCABI" at (66, 66) in sand, 0.7-10 s; from 62 s the
//                 title at (66, 65) and "YUTOSHA" at (67, 105) in teal
//   6 fade        every byte times the global envelope: up from black over
//                 0-1.6 s, down to black over 69.5-72 s
//
// Layers 3-5 come and go through fade windows (piece.hpp): fadeWindow(t, a,
// b, c, d) rises over a..a+b and falls over c..c+d.
//
// Where each part lives, in scene/:
//   draw.cpp       draw(): the list above, and nothing else
//   raster.cpp     dot, line, caption, blend, the fade; pixel.hpp the one-
//                  pixel blend every layer ends in; raster.hpp chains of lines
//   sea.cpp, terrain.cpp, pulse.cpp, bells.cpp    one layer each;
//                  landscape.hpp the terrain's formulas, terrain.cpp their
//                  scheduling
//   levels.hpp     the fast forms of the hot loops per vector level, written
//                  once in vector.ipp over the plain forms' interfaces
//                  (ridge.hpp, stroke.hpp, gradient.hpp); the plain forms are
//                  the layers' own loops
//
// Every pixel write is dot() (one blended pixel; off-frame pixels and weights
// <= 0 are dropped, nothing wraps into the next row), except the sea's stores
// and the fade. line() is a soft segment built from dots. All arithmetic is in
// doubles, evaluated in the order written; a double becomes a pixel index by
// truncation toward zero unless a comment says floor or ceiling. Build without
// -ffast-math and with -ffp-contract=off: a fused multiply-add changes pixels.
//
// Inputs no layer produces stay defined: NaN or endless coordinates draw
// nothing, huge captions are cut to the frame, and a weight above 1 or a
// colour outside 0-255 stores the low 8 bits of the clamped blend.
#pragma once

#include "piece.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace piece {

// A colour: red, green, blue, each 0-255.
struct colour {
    double red, green, blue;
};

inline constexpr colour teal{141, 221, 208};
inline constexpr colour sand{244, 229, 190};
inline constexpr colour coral{254, 139, 86};

// mix() of each channel.
colour blend(colour p, colour q, double u);

// The block font: character code -> pattern of 5 rows of 3 cells, top row
// first, rows separated by '/', '1' a filled cell ("111/010/010/010/010" is
// T). A code without an entry reads as the empty pattern. A small open-
// addressed table, filled once before main and read-only after.
struct glyphTable {
    static constexpr int capacity = 16;  // a power of two, above the 10 entries
    struct entry {
        std::int32_t code;
        std::string_view pattern;  // empty: a free slot
    };
    entry slot[capacity]{};

    constexpr glyphTable();
    constexpr void put(std::int32_t code, std::string_view pattern) {
        unsigned k = unsigned(code) % capacity;
        while (!slot[k].pattern.empty() && slot[k].code != code) k = (k + 1) % capacity;
        slot[k] = {code, pattern};
    }
    constexpr std::string_view operator[](std::int32_t code) const {
        for (unsigned k = unsigned(code) % capacity; !slot[k].pattern.empty(); k = (k + 1) % capacity)
            if (slot[k].code == code) return slot[k].pattern;
        return {};
    }
};

// A-C, H, I, O, S, T, U, Y: the letters of the two captions, nothing else.
extern const glyphTable glyphs;

// A view of the host's frame buffer; it owns nothing.
struct screen {
    static constexpr int width = piece::width;
    static constexpr int height = piece::height;
    static constexpr std::size_t size = std::size_t{width} * height * 4;

    std::uint8_t* bytes;

    // Blend one pixel toward c by weight: (c - old) * weight + old, truncated,
    // low 8 bits kept. Off-frame pixels and weights <= 0 are skipped.
    void dot(int x, int y, colour c, double weight);
    // Soft segment with sub-pixel end points: samples at most one pixel apart,
    // each spread bilinearly over the 2x2 pixels around it.
    void line(double x0, double y0, double x1, double y1, colour c, double weight);
    // Text in the 3x5 block font `glyphs`, cells of scale x scale pixels.
    void caption(std::string_view text, int x, int y, int scale, colour c, double weight);

    // The layers draw() calls, each deciding from t what it shows.
    void sea(double t);
    void terrain(double t);
    // One segment of a ridge, from (xa, ya) to (xb, yb), as terrain() draws it:
    // columns ceil(xa) to trunc(xb), each one point shared by two rows. A point
    // more than 0.75 row below `horizon` is hidden; a visible one lowers
    // `working` to its row.
    void segment(const double* horizon, double* working, double xa, double ya, double xb, double yb, colour c,
                 double weight);
    void pulse(double t);
    // One creature: t, phase offset (radians), size factor, the column of its
    // axis, the row of its reference line (the apex is above it), weight 0-1.
    void bell(double t, double off, double size, double x, double y, double weight);

    // The whole frame for t seconds.
    void draw(double t);
};

}  // namespace piece
