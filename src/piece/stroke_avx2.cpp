// The AVX2 form of a chain of line segments (stroke.hpp): a sample's 2x2 block
// in the four lanes of one vector, the same operations per lane as scene.cpp's
// stroke() and paintPair().
//
// The block stays in registers, as doubles, from one sample to the next: a
// sample's truncation is a rounding toward zero in its lane, the value the
// byte would hold. A step of the samples moves the block by at most one pixel
// each way (a segment's steps are at most one pixel, and consecutive segments
// share an end point): the pixels it keeps change lanes, the pixels it gains
// come from the frame, and the block it leaves is written back first. Only the
// block is ever newer than the frame, so the frame holds every gained pixel
// as it is; and reading only those, never what was just written back, keeps
// the frame out of the wait from one sample to the next.
#include "stroke.hpp"

#include <immintrin.h>

#include <cstdint>

namespace piece::strokes {

namespace {

constexpr int width = 960, height = 540, rowBytes = width * 4;

// A block's pixels, lanes upper left, upper right, lower left, lower right.
struct block {
    __m256d blue, green, red;
    __m128i fourth;  // each pixel's fourth byte, in place
};

int word(const std::uint8_t* p) {
    int w;
    __builtin_memcpy(&w, p, 4);
    return w;
}

block fromPixels(__m128i pixels) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) { return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(pixels, shift), byte)); };
    return {channel(0), channel(8), channel(16), _mm_and_si128(pixels, _mm_set1_epi32(int(0xFF000000u)))};
}

block load(const std::uint8_t* p) {
    return fromPixels(_mm_setr_epi32(word(p), word(p + 4), word(p + rowBytes), word(p + rowBytes + 4)));
}

void store(std::uint8_t* p, const block& b) {
    __m128i pixels = _mm_or_si128(_mm_or_si128(_mm256_cvttpd_epi32(b.blue), _mm_slli_epi32(_mm256_cvttpd_epi32(b.green), 8)),
                                  _mm_or_si128(_mm_slli_epi32(_mm256_cvttpd_epi32(b.red), 16), b.fourth));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pixels);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + rowBytes), _mm_unpackhi_epi64(pixels, pixels));
}

// A move of the block by (dx, dy), each in -1..1, at index (dx + 1) * 3 + dy + 1: where each new lane
// finds its pixel among the old lanes (as 32-bit halves for the doubles, whole for the fourth bytes), and
// which new lanes keep one.
struct move {
    alignas(32) int from[8];
    alignas(32) long long kept[4];
    alignas(16) int fourthFrom[4];
    alignas(16) int fourthKept[4];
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
                    m.from[2 * lane] = 2 * old;
                    m.from[2 * lane + 1] = 2 * old + 1;
                    m.kept[lane] = kept ? -1 : 0;
                    m.fourthFrom[lane] = old;
                    m.fourthKept[lane] = kept ? -1 : 0;
                    m.gainMask[lane] = kept ? 0 : ~std::uintptr_t{0};
                }
            }
    }
} moves;

const std::uint8_t none[4] = {};  // read in place of a kept lane's pixel

}  // namespace

void chainAvx2(const chain& c) {
    block b{};
    int bx = 0, by = 0;
    bool held = false;  // whether b holds the pixels at (bx, by), newer than the frame's
    auto letGo = [&] {
        if (held) store(c.bytes + (by * width + bx) * 4, b);
        held = false;
    };
    for (int k = 0; k < c.count; k++) {
        const step& s = c.steps[k];
        if (s.n <= 0) {
            letGo();
            c.plain(c, s);
            continue;
        }
        const __m256d blue = _mm256_set1_pd(s.blue), green = _mm256_set1_pd(s.green), red = _mm256_set1_pd(s.red);
        const double weight = s.weight;
        double x = s.x0, y = s.y0;
        for (int i = 0; i <= s.n; i++) {
            if (x >= 0 && x < width - 1 && y >= 0 && y < height - 1) {
                int ix = int(x), iy = int(y);
                double fx = x - ix, fy = y - iy;
                double a = weight * (1 - fx), bw = weight * fx, gy = 1 - fy;
                // The weights in the plain form's order: upper left, upper right, lower left, lower right.
                __m256d w = _mm256_mul_pd(_mm256_setr_pd(a, bw, a, bw), _mm256_setr_pd(gy, gy, fy, fy));
                std::uint8_t* p = c.bytes + (iy * width + ix) * 4;
                int dx = ix - bx, dy = iy - by;
                if (!held || dx < -1 || dx > 1 || dy < -1 || dy > 1) {
                    letGo();
                    b = load(p);
                } else if (dx != 0 || dy != 0) {
                    store(c.bytes + (by * width + bx) * 4, b);
                    const move& m = moves.of[(dx + 1) * 3 + dy + 1];
                    // A kept lane reads `none`, never the block just written back; chosen without a branch.
                    auto gained = [&](int lane, int offset) {
                        std::uintptr_t at = std::uintptr_t(none), away = std::uintptr_t(p + offset) - at;
                        return word(reinterpret_cast<const std::uint8_t*>(at + (away & m.gainMask[lane])));
                    };
                    block in = fromPixels(
                        _mm_setr_epi32(gained(0, 0), gained(1, 4), gained(2, rowBytes), gained(3, rowBytes + 4)));
                    __m256i from = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.from));
                    __m256d kept = _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(m.kept)));
                    auto moved = [&](__m256d now, __m256d v) {
                        __m256d shifted = _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(v), from));
                        return _mm256_blendv_pd(now, shifted, kept);
                    };
                    b.blue = moved(in.blue, b.blue);
                    b.green = moved(in.green, b.green);
                    b.red = moved(in.red, b.red);
                    __m128i fourth = _mm_castps_si128(_mm_permutevar_ps(
                        _mm_castsi128_ps(b.fourth), _mm_load_si128(reinterpret_cast<const __m128i*>(m.fourthFrom))));
                    b.fourth = _mm_blendv_epi8(in.fourth, fourth,
                                               _mm_load_si128(reinterpret_cast<const __m128i*>(m.fourthKept)));
                }
                bx = ix;
                by = iy;
                held = true;
                auto blended = [&](__m256d value, __m256d old) {
                    return _mm256_round_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(value, old), w), old),
                                           _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                };
                b.blue = blended(blue, b.blue);
                b.green = blended(green, b.green);
                b.red = blended(red, b.red);
            } else if (x >= -1 && x < width && y >= -1 && y < height) {
                letGo();
                c.edge(c, s, x, y);
            }  // else all four pixels are off the frame
            x = x + s.sx;
            y = y + s.sy;
        }
    }
    letGo();
}

}  // namespace piece::strokes
