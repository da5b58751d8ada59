// The renderer's vector forms, written once for every level over lanes.hpp: a ridge's rows and
// points (ridge.hpp), a chain of line segments (stroke.hpp) and the sea's gradient
// (gradient.hpp). Four doubles a vector at every level, four columns of a ridge or the four
// pixels of a line sample's block in its lanes: the compiler splits them where the registers are
// 128 bits. Each lane forms every value with the plain form's operations in the plain form's
// order (terrain.cpp's rowAt() and point(), raster.cpp's stroke(), pixel.hpp's paint()).
// Included by level_128.cpp and level_256.cpp;
// nothing here may be inline code shared with other files. The level file names its
// processor's `levelInstructions` (lanes.hpp).
#include "gradient.hpp"
#include "lanes.hpp"
#include "piece.hpp"
#include "ridge.hpp"
#include "levels.hpp"
#include "stroke.hpp"

#include <cstdint>

namespace piece {
namespace {

using L = lanes<32, levelInstructions>;
using vec = L::f64;    // four doubles
using ivec = L::u64;   // four 64-bit integers
using words = L::u32;  // four 32-bit integers: pixels

constexpr int width = piece::width, height = piece::height, rowBytes = width * 4;
constexpr double lastTop = height - 1;  // a point's upper pixel row must stay below this for both to be inside

vec and_(vec v, ivec mask) { return L::fromBits(L::bitsOf(v) & mask); }

std::uint32_t word(const std::uint8_t* p) {
    std::uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return w;
}
void put(std::uint8_t* p, std::uint32_t w) { __builtin_memcpy(p, &w, 4); }

// Four pixels, one a lane, blended toward one colour channel by channel: (c - old) * w + old,
// truncated, as paint() does it. Tamed weights and colours keep each result within 0-255; the
// fourth bytes pass through as they are.
// Forced inline: called, it would pass its vectors through memory.
[[gnu::always_inline]] inline words blendFour(words pixels, vec blue, vec green, vec red, vec w) {
    auto channel = [&](int shift, vec value) {
        vec old = L::toDoubles((pixels >> shift) & 0xFF);
        return L::truncatedWords((value - old) * w + old) << shift;
    };
    return channel(0, blue) | channel(8, green) | channel(16, red) | (pixels & 0xFF000000u);
}

void ridgePoints(const ridges::run& r, int lo, int hi) {
    const vec blue = L::all(r.blue), green = L::all(r.green), red = L::all(r.red);
    const vec weight = L::all(r.weight);
    int k = lo;
    for (; k + 3 <= hi; k += 4) {
        vec row = L::load(r.rows + k), horizon = L::load(r.horizon + k);
        ivec hidden = L::asMask(row > horizon + 0.75);
        ivec inside = L::asMask(row >= 0) & L::asMask(row < lastTop);
        ivec number = L::asMask(row == row);
        // A visible point not wholly inside: the plain form takes the group.
        if (L::bitsSet(~(hidden | inside) & number)) {
            for (int c = k; c < k + 4; c++) ridges::plainPoint(r, c);
            continue;
        }
        // horizon = row < horizon ? row : horizon, where the point is not hidden.
        L::store(r.horizon + k, L::select(hidden, horizon, L::select(L::asMask(row < horizon), row, horizon)));

        // Drawn lanes: visible and inside. The others blend with weight 0 on the rows of the
        // first drawn lane, inside the frame, which leaves their pixels as they are.
        ivec drawn = ~hidden & inside;
        int drawnLanes = L::bitsSet(drawn);
        if (drawnLanes == 0) continue;
        vec at = row;
        if (drawnLanes != 15) at = L::select(drawn, row, L::all(r.rows[k + __builtin_ctz(unsigned(drawnLanes))]));
        words whole = L::truncatedWords(at);
        vec phi = at - L::toDoubles(whole);
        vec upper = and_((1 - phi) * weight, drawn);
        vec lower = and_(phi * weight, drawn);

        // Each lane's two pixels word by word, whether or not the four share a row: which they do
        // changes from group to group, and a jump on it is mispredicted more often than it saves.
        // Lane by lane with constant indices: a loop indexing a vector takes it through memory
        // where the compiler does not unroll it (WebAssembly).
        std::uint8_t* const p[4] = {r.bytes + int(whole[0]) * rowBytes + k * 4,
                                    r.bytes + int(whole[1]) * rowBytes + (k + 1) * 4,
                                    r.bytes + int(whole[2]) * rowBytes + (k + 2) * 4,
                                    r.bytes + int(whole[3]) * rowBytes + (k + 3) * 4};
        auto gather = [&](int offset) {
            return words{word(p[0] + offset), word(p[1] + offset), word(p[2] + offset), word(p[3] + offset)};
        };
        auto scatter = [&](int offset, words pixels) {
            put(p[0] + offset, pixels[0]);
            put(p[1] + offset, pixels[1]);
            put(p[2] + offset, pixels[2]);
            put(p[3] + offset, pixels[3]);
        };
        words top = gather(0), bottom = gather(rowBytes);
        scatter(0, blendFour(top, blue, green, red, upper));
        scatter(rowBytes, blendFour(bottom, blue, green, red, lower));
    }
    for (; k <= hi; k++) ridges::plainPoint(r, k);
}

void ridgeRows(const ridges::span* spans, int count, double* rows) {
    const vec steps = {0, 1, 2, 3};
    // f = (k - xa) / (xb - xa), then ya + (yb - ya) * f.
    for (const ridges::span* s = spans; s < spans + count; s++) {
        const vec from = L::all(s->xa), top = L::all(s->ya), across = L::all(s->xb - s->xa),
                  down = L::all(s->yb - s->ya);
        for (int k = s->first; k <= s->last; k += 4) {
            vec column = L::all(k) + steps;
            vec f = (column - from) / across;
            L::store(rows + k, top + down * f);
        }
    }
}

// Each row's pixels, two words a lane.
void gradientFill(std::uint8_t* bytes, const std::uint32_t* rowColours) {
    for (int y = 0; y < height; y++) {
        const ivec colour = L::allBits(rowColours[y] * 0x100000001ull);
        std::uint8_t* p = bytes + y * rowBytes;
        for (int x = 0; x < rowBytes; x += 32) {
            ivec pixels;
            __builtin_memcpy(&pixels, p + x, 32);
            pixels = (pixels & 0xFF000000FF000000ull) | colour;
            __builtin_memcpy(p + x, &pixels, 32);
        }
    }
}

// ---- A chain of line segments ---------------------------------------------------------------
//
// A sample's 2x2 block stays in the lanes, as doubles, from one sample to the next: a sample's
// truncation is a rounding toward zero in its lane, the value the byte would hold. A step of the
// samples moves the block by at most one pixel each way (a segment's steps are at most one
// pixel, and consecutive segments share an end point): the pixels it keeps change lanes, the
// pixels it gains come from the frame, and the block it leaves is written back first. Only the
// block is ever newer than the frame, so the frame holds every gained pixel as it is; and
// reading only those, never what was just written back, keeps the frame out of the wait from
// one sample to the next.


// A block's pixels, lanes upper left, upper right, lower left, lower right.
struct block {
    vec blue, green, red;
    words fourth;  // each pixel's fourth byte, in place
};

[[gnu::always_inline]] inline block fromPixels(words pixels) {
    auto channel = [&](int shift) { return L::toDoubles((pixels >> shift) & 0xFF); };
    return {channel(0), channel(8), channel(16), pixels & 0xFF000000u};
}

[[gnu::always_inline]] inline block loadBlock(const std::uint8_t* p) {
    words pixels = {word(p), word(p + 4), word(p + rowBytes), word(p + rowBytes + 4)};
    return fromPixels(pixels);
}

[[gnu::always_inline]] inline void storeBlock(std::uint8_t* p, const block& b) {
    words pixels = L::truncatedWords(b.blue) | L::truncatedWords(b.green) << 8 | L::truncatedWords(b.red) << 16 |
                   b.fourth;
    __builtin_memcpy(p, &pixels, 8);
    __builtin_memcpy(p + rowBytes, reinterpret_cast<const std::uint8_t*>(&pixels) + 8, 8);
}

// A move of the block by (dx, dy), each in -1..1, at index (dx + 1) * 3 + dy + 1: where each new
// lane finds its pixel among the old lanes (also as 32-bit halves of the doubles), and which new
// lanes keep one.
struct move {
    std::int32_t from[4];
    std::int32_t dwordsFrom[8];
    std::uint64_t kept[4];       // all ones where the lane keeps a pixel
    std::uint32_t fourthKept[4];
    std::uintptr_t gainMask[4];  // all ones where the lane gains a pixel
};
constexpr struct moves {
    move of[9];
    constexpr moves() : of{} {
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++) {
                move& m = of[(dx + 1) * 3 + dy + 1];
                for (int lane = 0; lane < 4; lane++) {
                    int c = lane % 2 + dx, r = lane / 2 + dy;
                    bool kept = c >= 0 && c <= 1 && r >= 0 && r <= 1;
                    int old = kept ? c + 2 * r : 0;
                    m.from[lane] = old;
                    m.dwordsFrom[2 * lane] = 2 * old;
                    m.dwordsFrom[2 * lane + 1] = 2 * old + 1;
                    m.kept[lane] = kept ? ~std::uint64_t{0} : 0;
                    m.fourthKept[lane] = kept ? ~std::uint32_t{0} : 0;
                    m.gainMask[lane] = kept ? 0 : ~std::uintptr_t{0};
                }
            }
    }
} moves;

const std::uint8_t none[4] = {};  // read in place of a kept lane's pixel

void strokeChain(const strokes::chain& c) {
    block b{};
    int bx = 0, by = 0;
    bool held = false;  // whether b holds the pixels at (bx, by), newer than the frame's
    auto letGo = [&] {
        if (held) storeBlock(c.bytes + (by * width + bx) * 4, b);
        held = false;
    };
    for (int k = 0; k < c.count; k++) {
        const strokes::step& s = c.steps[k];
        if (s.n <= 0) {
            letGo();
            strokes::plainSegment(c.bytes, s);
            continue;
        }
        const vec blue = L::all(s.blue), green = L::all(s.green), red = L::all(s.red);
        const double weight = s.weight;
        double x = s.x0, y = s.y0;
        for (int i = 0; i <= s.n; i++) {
            if (x >= 0 && x < width - 1 && y >= 0 && y < height - 1) {
                int ix = int(x), iy = int(y);
                double fx = x - ix, fy = y - iy;
                double a = weight * (1 - fx), bw = weight * fx, gy = 1 - fy;
                // The weights in the plain form's order: upper left, upper right, lower left, lower right.
                const vec across = {a, bw, a, bw}, down = {gy, gy, fy, fy};
                const vec w = across * down;
                std::uint8_t* p = c.bytes + (iy * width + ix) * 4;
                int dx = ix - bx, dy = iy - by;
                if (!held || dx < -1 || dx > 1 || dy < -1 || dy > 1) {
                    letGo();
                    b = loadBlock(p);
                } else if (dx != 0 || dy != 0) {
                    storeBlock(c.bytes + (by * width + bx) * 4, b);
                    const move& m = moves.of[(dx + 1) * 3 + dy + 1];
                    // A kept lane reads `none`, never the block just written back; chosen without a branch.
                    auto gained = [&](int lane, int offset) {
                        std::uintptr_t at = std::uintptr_t(none), away = std::uintptr_t(p + offset) - at;
                        return word(reinterpret_cast<const std::uint8_t*>(at + (away & m.gainMask[lane])));
                    };
                    words pixels = {gained(0, 0), gained(1, 4), gained(2, rowBytes), gained(3, rowBytes + 4)};
                    block in = fromPixels(pixels);
                    ivec kept;
                    __builtin_memcpy(&kept, m.kept, sizeof kept);
                    auto moved = [&](vec now, vec v) { return L::select(kept, L::permuted(v, m.from, m.dwordsFrom), now); };
                    b.blue = moved(in.blue, b.blue);
                    b.green = moved(in.green, b.green);
                    b.red = moved(in.red, b.red);
                    words fourthKept;
                    __builtin_memcpy(&fourthKept, m.fourthKept, sizeof fourthKept);
                    b.fourth = L::select(fourthKept, L::permuted(b.fourth, m.from), in.fourth);
                }
                bx = ix;
                by = iy;
                held = true;
                auto blended = [&](vec value, vec old) { return L::towardZero((value - old) * w + old); };
                b.blue = blended(blue, b.blue);
                b.green = blended(green, b.green);
                b.red = blended(red, b.red);
            } else if (x >= -1 && x < width && y >= -1 && y < height) {
                letGo();
                strokes::edgeSample(c.bytes, s, x, y);
            }  // else all four pixels are off the frame
            x = x + s.sx;
            y = y + s.sy;
        }
    }
    letGo();
}

// The level file puts these in its table.
constexpr levels::forms vectorForms{ridgePoints, ridgeRows, gradientFill, strokeChain};

}  // namespace
}  // namespace piece
