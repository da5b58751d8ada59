// The renderer's vector forms, written once for every level over lanes.hpp: a ridge's rows and
// points (ridge.hpp) and the sea's gradient (gradient.hpp). Four doubles a vector at every level,
// four columns of a ridge in its lanes: the compiler splits them where the registers are 128 bits.
// Each lane forms every value with the plain form's operations in the plain form's order
// (scene.cpp's rowAt(), point() and paint()). Included by scene_128.cpp and scene_256.cpp;
// nothing here may be inline code shared with other files. The level file sets
// `hardwareConversions` (lanes.hpp).
#include "gradient.hpp"
#include "lanes.hpp"
#include "ridge.hpp"
#include "scene_levels.hpp"

#include <cstdint>

namespace piece {
namespace {

using L = lanes<32, hardwareConversions>;
using vec = L::f64;    // four doubles
using ivec = L::u64;   // four 64-bit integers
using words = L::u32;  // four 32-bit integers: pixels

constexpr int rowBytes = 960 * 4, height = 540;
constexpr double lastTop = 539;  // a point's upper pixel row must stay below this for both to be inside

vec and_(vec v, ivec mask) { return L::fromBits(L::bitsOf(v) & mask); }

std::uint32_t word(const std::uint8_t* p) {
    std::uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return w;
}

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
            for (int c = k; c < k + 4; c++) r.plain(r.ridge, c);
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
        std::uint8_t* p[4];
        for (int c = 0; c < 4; c++) p[c] = r.bytes + int(whole[c]) * rowBytes + (k + c) * 4;
        auto gather = [&](int offset) {
            words pixels;
            for (int c = 0; c < 4; c++) pixels[c] = word(p[c] + offset);
            return pixels;
        };
        auto scatter = [&](int offset, words pixels) {
            for (int c = 0; c < 4; c++) {
                std::uint32_t w = pixels[c];
                __builtin_memcpy(p[c] + offset, &w, 4);
            }
        };
        words top = gather(0), bottom = gather(rowBytes);
        scatter(0, blendFour(top, blue, green, red, upper));
        scatter(rowBytes, blendFour(bottom, blue, green, red, lower));
    }
    for (; k <= hi; k++) r.plain(r.ridge, k);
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

// The level file puts these in its table.
struct {
    ridges::pointsFn points;
    ridges::rowsFn rows;
    gradient::fillFn fill;
} constexpr vectorForms{ridgePoints, ridgeRows, gradientFill};

}  // namespace
}  // namespace piece
