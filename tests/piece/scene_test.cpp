/*
 * Checks the renderer's drawing primitives, its layers and its complete frames by drawing into
 * zeroed buffers and comparing bytes. The small tests fix envelopes, rounding, clipping and
 * blending with values worked out by hand; the middle ones compare a layer with simpler calls or
 * with the scalar form; the last ones hash complete frames against stored digests. A wrong pixel
 * in a digest test is therefore best traced back through the small tests. The tests share no
 * buffer: a case draws into its own frame, or reuses one where draw() is expected to replace what
 * was there.
 */
#include "scene.hpp"

#include "frame_digest.hpp"
#include "sanitized.hpp"
#include "simd.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace piece;

namespace {

// White on a zeroed frame makes a blue byte the truncated share of 255, so expected values can be
// read as weights: 0.5 gives 127, 0.25 gives 63, 0.75 gives 191.
constexpr colour white{255, 255, 255};
constexpr int W = screen::width, H = screen::height;

using pixelValues = std::map<std::pair<int, int>, int>;  // (x, y) -> blue byte

// A zeroed picture together with the screen that draws into it. buf must stay declared before s,
// because members are initialised in declaration order and s takes its pointer from buf. Replacing
// or resizing buf would leave s with the old pointer.
struct frame {
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(screen::size);
    screen s{buf.data()};

    // Four bytes a pixel, row after row, with no bounds check: (959, 539) gives (539 * 960 + 959)
    // * 4 = 2073596, the last valid offset.
    std::uint8_t* at(int x, int y) { return &buf[(std::size_t(y) * W + x) * 4]; }
    bool allZero() const {
        for (std::uint8_t b : buf)
            if (b != 0) return false;
        return true;
    }
    // Every pixel that is no longer all zero, with its blue byte.
    pixelValues touched() {
        pixelValues out;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                std::uint8_t* p = at(x, y);
                // The fourth byte counts too, so a stray write there shows up. A pixel with a blue
                // byte of 0 but another byte set is recorded as 0, while one drawn in pure black
                // on a zeroed frame is not recorded.
                if (p[0] | p[1] | p[2] | p[3]) out[{x, y}] = p[0];
            }
        return out;
    }
};

// Inclusive edges. The defaults are inverted, so the first pixel sets all four sides through min
// and max, and an untouched box{} equals another box{}, which is how the tests say "no
// difference".
struct box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool operator==(const box&) const = default;
};

// The smallest box around the pixels where two frames differ.
box difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    box out;
    for (std::size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) {
            // i counts bytes: i / 4 is the pixel, its remainder by W the column and its quotient
            // the row. Byte 3844 is pixel 961, hence (1, 1). b must be at least as long as a,
            // since only a's size bounds the loop.
            int x = int(i / 4 % W), y = int(i / 4 / W);
            out = {std::min(out.left, x), std::min(out.top, y), std::max(out.right, x), std::max(out.bottom, y)};
        }
    return out;
}

// The vector levels this build and processor run, scalar first; and those above scalar.
std::vector<simd::level> allLevels() {
    std::vector<simd::level> out;
    // The order matters: vectorLevels() removes the first entry and takes it to be scalar.
    for (simd::level l : {simd::level::scalar, simd::level::w128, simd::level::w256})
        if (simd::available(l)) out.push_back(l);
    return out;
}
std::vector<simd::level> vectorLevels() {
    std::vector<simd::level> out = allLevels();
    // Needs scalar to be available, as erasing from an empty list is undefined. Where no vector
    // level runs, the result is empty and a loop over it checks nothing.
    out.erase(out.begin());
    return out;
}

// The layers draw() always calls, without bells, captions or fade.
void base(frame& f, double t) {
    // The sea has to come first, because its gradient overwrites the colour bytes and would wipe
    // out the other two layers.
    f.s.sea(t);
    f.s.terrain(t);
    f.s.pulse(t);
}

// The third argument of ease is a duration, not an end time: ease(13.5, 5, 17) is halfway, since
// (13.5 - 5) / 17 = 0.5. The quarter point fixes the curve as 3u² - 2u³: 0.1875 - 0.03125 =
// 0.15625, where a straight ramp would give 0.25.
TEST(envelopes, values) {
    struct {
        const char* what;
        double got, want;
    } cases[] = {
        {"clip(-0.5)", clip(-0.5), 0},
        {"clip(0.3)", clip(0.3), 0.3},
        {"clip(7)", clip(7), 1},
        {"ease at 0", ease(0, 5, 17), 0},
        {"ease at start", ease(5, 5, 17), 0},
        {"ease at middle", ease(13.5, 5, 17), 0.5},
        {"ease at end", ease(22, 5, 17), 1},
        {"ease after end", ease(500, 5, 17), 1},
        {"ease at a quarter", ease(5 + 17 / 4.0, 5, 17), 0.15625},
        {"mix unclamped", mix(10, 20, 1.5), 25},
        {"blend red", blend(teal, coral, 0.5).red, 197.5},
        {"blend green", blend(teal, coral, 0.5).green, 180},
        {"blend blue", blend(teal, coral, 0.5).blue, 147},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;
}

TEST(remainderTowardZero, bitForBitTheLibrarysFmod) {
    const double inf = INFINITY, tiny = 4.9e-324, smallest = 2.2250738585072014e-308;
    struct {
        const char* what;
        double x, y;
    } cases[] = {
        {"a mote's speed", 0.371 * 147, 1},
        {"a mote's column", 197.64 * 5 + 1.8 * 0.5, 960},
        {"a mote's row", (71.37 * 147 + 540) - 1.35 * (1.1 * 71.9), 540},
        {"a ring's phase", 0.25 * 3 + 71.9 / 4.8, 1},
        {"x below y", 0.25, 1},
        {"x equal to y", 960, 960},
        {"x a multiple of y", 2880, 960},
        {"negative x keeps its sign", -7.5, 2},
        {"negative y", 7.5, -2},
        {"-0", -0.0, 3},
        {"huge ratio", 1e300, 3},
        {"subnormal x", 3 * tiny, 2 * tiny},
        {"subnormal result", smallest * 1.5, smallest},
        {"endless y", 5, inf},
        {"y 0", 5, 0},
        {"endless x", inf, 3},
        {"NaN y", 5, NAN},
    };
    // Any NaN is as good as another; every other result the same bits.
    auto same = [](double x, double y) {
        const double got = remainderTowardZero(x, y), want = std::fmod(x, y);
        // Comparing bits tells -0 from 0, which == would not. NaN is handled first because its
        // bits may differ between two correct results.
        return std::isnan(want) ? std::isnan(got) : std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
    };
    for (const auto& c : cases) EXPECT_TRUE(same(c.x, c.y)) << c.what;
    // A spread of magnitudes and signs, from subnormal to huge.
    std::uint64_t state = 42;
    // Unsigned arithmetic wraps, so the fixed seed gives the same sequence on each run and a
    // failure can be repeated.
    auto next = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    // The shift leaves 52 random bits, a full fraction, so the factor lies in [1, 2) before ldexp
    // scales it.
    auto scaled = [&](int exponent) { return std::ldexp(1 + double(next() >> 12) / 0x1p52, exponent); };
    for (int k = 0; k < 50'000; k++) {
        // Exponents run from -1074 to 1023, the whole range of a double. y's exponent is up to 199
        // lower, which gives quotients far beyond 64 bits; near the bottom y can underflow to 0,
        // where both functions must give NaN.
        int ex = int(next() % 2098) - 1074;
        double x = scaled(ex) * (k % 2 ? 1 : -1);
        double y = scaled(ex - int(next() % 200)) * (k % 3 ? 1 : -1);
        ASSERT_TRUE(same(x, y)) << x << " " << y;
    }
}

// The new byte is old + (target - old) * weight, cut to an integer and then to 8 bits: 200 + (86 -
// 200) * 0.3 = 165.8 gives 165, and 200 * 1.5 = 300 gives 44. Rounding or saturating instead would
// change these results.
TEST(dot, blendsTruncatesAndKeepsTheLowByte) {
    struct {
        int old;
        double target, weight;
        int want;
    } cases[] = {
        {10, 244, 0.5, 127},  // 127 exactly
        {10, 141, 0.11, 24},  // 24.41
        {200, 86, 0.3, 165},  // 165.8
        {77, 208, 1, 208},
        {0, 1000, 1, 1000 % 256},  // beyond a byte: the low 8 bits
        {0, 200, 1.5, 300 % 256},
        {10, NAN, 1, 0},
    };
    for (auto& c : cases) {
        frame f;
        f.at(3, 4)[0] = std::uint8_t(c.old);
        // A colour lists red first, but a pixel stores blue first, so the third value ends up in
        // byte 0.
        f.s.dot(3, 4, {0, 0, c.target}, c.weight);
        EXPECT_EQ(f.at(3, 4)[0], c.want) << c.old << " toward " << c.target << " by " << c.weight;
    }
}

TEST(dot, writesBlueGreenRedAndLeavesTheFourthByte) {
    frame f;
    f.at(3, 4)[3] = 77;
    f.s.dot(3, 4, teal, 1);
    EXPECT_EQ(f.at(3, 4)[0], 208);
    EXPECT_EQ(f.at(3, 4)[1], 221);
    EXPECT_EQ(f.at(3, 4)[2], 141);
    EXPECT_EQ(f.at(3, 4)[3], 77);

    frame g;
    g.s.dot(959, 539, white, 1);
    // The last pixel of the buffer: an offset one pixel too far would write past the end. The
    // fourth byte stays 0 even for white.
    EXPECT_EQ((std::vector<int>{g.buf[2073596], g.buf[2073597], g.buf[2073598], g.buf[2073599]}),
              (std::vector<int>{255, 255, 255, 0}));
}

// The NaN weight needs care in the guard: NaN compares false with everything, so a test of the
// form weight <= 0 would let it through.
TEST(dot, skipsPixelsOffTheFrameAndEmptyWeights) {
    struct {
        int x, y;
        double weight;
    } cases[] = {
        {960, 0, 1}, {-1, 5, 1}, {0, 540, 1}, {3, -1, 1}, {INT_MIN, INT_MAX, 1},
        {5, 5, 0},   {5, 5, -0.3}, {5, 5, NAN},
    };
    for (auto& c : cases) {
        frame f;
        f.s.dot(c.x, c.y, white, c.weight);
        EXPECT_TRUE(f.allZero()) << c.x << "," << c.y << " weight " << c.weight;
    }
}

// A line of length L takes ceil(L) + 1 evenly spaced samples, each shared among the four nearest
// pixels and blended in turn. In "bilinear shares" the samples are (2.5, 7.25) and (3.5, 7.25).
// Pixel (3, 7) gets 0.5 * 0.75 = 0.375 from both: 95.6 is cut to 95, then 95 + 160 * 0.375 = 155.
// A zero-length line is different: one dot at the truncated position with the full weight.
TEST(line, samplesAndShares) {
    struct {
        const char* what;
        double x0, y0, x1, y1, weight;
        pixelValues want;  // every other pixel stays untouched
    } cases[] = {
        {"zero length", 12.7, 30.2, 12.7, 30.2, 0.5, {{{12, 30}, 127}}},
        {"zero length truncates", -0.5, 4, -0.5, 4, 1, {{{0, 4}, 255}}},
        {"whole pixels", 10, 20, 13, 20, 1, {{{10, 20}, 255}, {{11, 20}, 255}, {{12, 20}, 255}, {{13, 20}, 255}}},
        {"bilinear shares",
         2.5,
         7.25,
         3.5,
         7.25,
         1,
         {{{2, 7}, 95}, {{2, 8}, 31}, {{3, 7}, 155}, {{3, 8}, 59}, {{4, 7}, 95}, {{4, 8}, 31}}},
        {"3.01 long takes five samples",
         10,
         20,
         13.01,
         20,
         1,
         {{{10, 20}, 255}, {{11, 20}, 222}, {{12, 20}, 222}, {{13, 20}, 253}, {{14, 20}, 2}}},
        {"left edge", -0.25, 3, -0.25, 4, 1, {{{0, 3}, 191}, {{0, 4}, 191}}},
        {"right edge", 959.5, 10, 959.5, 11, 1, {{{959, 10}, 127}, {{959, 11}, 127}}},
        {"NaN end", NAN, 3, 10, 3, 1, {}},
        {"endless", 0, 3, 1e300, 3, 1, {}},
        {"far off the frame", -1e9, -1e9, -1e9 + 2, -1e9, 1, {}},
    };
    for (auto& c : cases) {
        frame f;
        f.s.line(c.x0, c.y0, c.x1, c.y1, white, c.weight);
        EXPECT_EQ(f.touched(), c.want) << c.what;
    }
}

// Both ends lie far outside, so rejecting a line by its ends alone would lose it. With one sample
// exactly on each column, no weight is shared with a neighbour and the row is 255 throughout.
TEST(line, crossesTheWholeFrame) {
    frame f;
    f.s.line(-1e6, 5, 1e6, 5, white, 1);  // samples one pixel apart, on whole columns
    pixelValues want;
    for (int x = 0; x < W; x++) want[{x, 5}] = 255;
    EXPECT_EQ(f.touched(), want);
}

// A glyph is five rows of three cells, top row first, with 1 for a filled cell. An empty result
// means no glyph. S and Q test the two outcomes of a shared slot: the search must go on to find S,
// and must not return A's cells for Q.
TEST(glyphs, lookups) {
    struct {
        std::int32_t code;
        std::string_view want;
    } cases[] = {
        {'T', "111/010/010/010/010"}, {'Y', "101/101/010/010/010"}, {'C', "111/100/100/100/111"},
        {'S', "111/100/111/001/111"},  // shares C's first slot
        {'Q', ""},                     // shares A's first slot
        {'a', ""}, {' ', ""}, {'0', ""}, {0, ""}, {-1, ""}, {0xFFFD, ""}, {0x10FFFF, ""},
    };
    for (auto& c : cases) EXPECT_EQ(glyphs[c.code], c.want) << c.code;
}

// Where the last "I" of a caption starts, relative to the caption's left column.
int lastGlyph(std::string_view text, int scale) {
    frame f;
    f.s.caption(text, 10, 10, scale, white, 1);
    // Stays -1 if nothing is drawn in row 10, the caption's top row.
    int right = -1;
    for (auto& [xy, value] : f.touched())
        if (xy.second == 10) right = std::max(right, xy.first);
    // An I's top row is 3 * scale wide, so this goes from its right edge back to its left one. For
    // "II" at scale 2 the rightmost column is 25, and 25 - 5 - 10 = 10.
    return right - (3 * scale - 1) - 10;
}

TEST(caption, advancesOneGlyphPerCharacter) {
    struct {
        const char* what;
        std::string_view text;
        int scale, want;
    } cases[] = {
        {"neighbours", "II", 2, 10},
        {"space", "I I", 2, 20},
        {"no glyph", "Ia9I", 1, 15},
        {"two bytes", "I\xC3\xA9I", 1, 10},
        {"three bytes", "I\xE2\x82\xACI", 1, 10},
        {"four bytes", "I\xF0\x9F\x90\x9FI", 1, 10},
        {"lone continuation", "I\x80I", 1, 10},
        {"cut short", "I\xE2\x82I", 1, 15},
        {"overlong", "I\xC0\xAFI", 1, 15},
        {"surrogate", "I\xED\xA0\x80I", 1, 20},
        {"beyond U+10FFFF", "I\xF4\x90\x80\x80I", 1, 25},
    };
    for (auto& c : cases) EXPECT_EQ(lastGlyph(c.text, c.scale), c.want) << c.what;
}

// The extreme positions and the scale of INT_MAX would overflow int if cell edges were computed in
// it, and signed overflow is undefined.
TEST(caption, drawsNothing) {
    struct {
        const char* what;
        std::string_view text;
        int x, y, scale;
        double weight;
    } cases[] = {
        {"empty", "", 10, 10, 5, 1},
        {"no glyphs", "abc 123", 10, 10, 5, 1},
        {"scale 0", "TUSCABI", 10, 10, 0, 1},
        {"negative scale", "TUSCABI", 10, 10, -3, 1},
        {"weight 0", "TUSCABI", 10, 10, 5, 0},
        {"negative weight", "TUSCABI", 10, 10, 5, -1},
        {"far right and down", "TTTT", INT_MAX - 5, INT_MAX - 5, INT_MAX, 1},
        {"far left", "TTTT", INT_MIN, 10, 5, 1},
    };
    for (auto& c : cases) {
        frame f;
        f.s.caption(c.text, c.x, c.y, c.scale, white, c.weight);
        EXPECT_TRUE(f.allZero()) << c.what;
    }
}

// The boxes follow from five cells a character and three cells a glyph: the seventh glyph at scale
// 5 starts at 66 + 6 * 25 = 216 and ends at 216 + 15 - 1 = 230. The scale of 1 << 20 also requires
// cells to be clipped before their pixels are visited.
TEST(caption, coversItsCellsOnce) {
    struct {
        std::string_view text;
        int x, y, scale;
        box want;
    } cases[] = {
        {"TUSCABI", 66, 66, 5, {66, 66, 230, 90}},
        {"YUTOSHA", 67, 105, 2, {67, 105, 132, 114}},
        {"TUSCABI", 940, 530, 5, {940, 530, 954, 539}},  // cut at the edges
        {"T", 0, 0, 1 << 20, {0, 0, 959, 539}},          // one cell fills the frame
    };
    for (auto& c : cases) {
        frame f;
        auto blank = f.buf;
        f.s.caption(c.text, c.x, c.y, c.scale, white, 0.5);
        EXPECT_EQ(difference(blank, f.buf), c.want) << c.text;
        // Half weight makes a second blend visible: one gives 127, two would give 127 + 128 * 0.5
        // = 191. This catches cells that overlap at their borders.
        for (auto& [xy, value] : f.touched()) ASSERT_EQ(value, 127) << c.text << " blended twice";
    }
}

TEST(sea, gradientRowsOverwriteAllButTheFourthByte) {
    struct {
        double t;
        int row, blue, green, red;
    } cases[] = {
        {0, 0, 34, 28, 7},   {0, 539, 23, 18, 10}, {70, 0, 34, 28, 7},   {30, 0, 33, 25, 5},
        {30, 1, 32, 24, 5},  {30, 539, 22, 15, 8}, {13.5, 0, 33, 26, 6},
    };
    for (auto& c : cases) {
        frame f;
        // A non-zero fill shows both halves of the rule: colour bytes must lose the 0x5A whatever
        // was there, and the fourth byte must keep it.
        std::fill(f.buf.begin(), f.buf.end(), 0x5A);
        f.s.sea(c.t);
        int plain = 0;
        for (int x = 0; x < W; x++) {
            std::uint8_t* p = f.at(x, c.row);
            plain += p[0] == c.blue && p[1] == c.green && p[2] == c.red;
            ASSERT_EQ(p[3], 0x5A);
        }
        EXPECT_GE(plain, W - 10) << "t " << c.t << " row " << c.row;  // all but a few motes
    }
}

// The exact values agree with a blend from the gradient's (34, 28, 7) in blue, green, red order
// toward teal: for blue, 34 + (208 - 34) * 0.19 = 67.06, cut to 67.
TEST(sea, motes) {
    struct {
        double t;
        int x, y, blue, green, red;  // -1: only differs from the gradient
    } cases[] = {
        {0, 0, 0, 67, 64, 32},   // mote 0, weight 0.19
        {0, 0, 1, 52, 48, 21},   // its second pixel, weight 0.11
        {0, 199, 71, -1, -1, -1},
        {0, 26, 356, -1, -1, -1},  // mote 5 wrapped
        {30, 6, 533, -1, -1, -1},  // mote 0 risen and wrapped
    };
    for (auto& c : cases) {
        frame f;
        f.s.sea(c.t);
        std::uint8_t* p = f.at(c.x, c.y);
        if (c.blue >= 0) {
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{c.blue, c.green, c.red}))
                << c.x << "," << c.y;
        } else {
            // The gradient is the same along a row, so a pixel three columns to the right serves
            // as the background. A new case needs c.x + 3 inside the frame and clear of other
            // motes.
            std::uint8_t* beside = f.at(c.x + 3, c.y);
            EXPECT_NE((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{beside[0], beside[1], beside[2]}))
                << c.x << "," << c.y;
        }
    }
}

// Rows grow downward, so a smaller value is higher up. A column is drawn if its row is at most
// 0.75 below horizon, and its weight is split between two rows: 100.75 gives row 100 a quarter
// (63) and row 101 three quarters (191). Only a row above the stored one changes working. In the
// extrapolated case the slope is 20 rows a column, so column 0 lies at 10 + 0.75 * 20 = 25.
TEST(segment, hiddenTestAndWorkingCopy) {
    struct {
        const char* what;
        double horizon, xa, ya, xb, yb;
        pixelValues want;
        std::map<int, double> working;  // the columns whose entry changes
    } cases[] = {
        {"0.75 below is drawn", 100, 5, 100.75, 5.5, 100.75, {{{5, 100}, 63}, {{5, 101}, 191}}, {}},
        {"further below is hidden", 100, 5, 100.76, 5.5, 100.76, {}, {}},
        {"above lowers the copy", 100, 5, 99.5, 5.5, 99.5, {{{5, 99}, 127}, {{5, 100}, 127}}, {{5, 99.5}}},
        {"whole row, one pixel", 541, 2.5, 50, 4, 50, {{{3, 50}, 255}, {{4, 50}, 255}}, {{3, 50}, {4, 50}}},
        {"bottom row", 541, 7, 539.4, 7.5, 539.4, {{{7, 539}, 153}}, {{7, 539.4}}},
        {"end before column 0", 541, -0.75, 10, -0.25, 20, {{{0, 25}, 255}}, {{0, 25}}},  // extrapolated
        {"inside one column", 541, 5.2, 10, 5.8, 10, {}, {}},
        {"right of the frame", 541, 959.5, 10, 1e12, 10, {}, {}},
    };
    for (auto& c : cases) {
        frame f;
        // Hiding is tested against horizon while new heights go to working, so both start out
        // equal and any change in working comes from this call.
        std::vector<double> horizon(W, c.horizon), working(horizon);
        f.s.segment(horizon.data(), working.data(), c.xa, c.ya, c.xb, c.yb, white, 1);
        EXPECT_EQ(f.touched(), c.want) << c.what;
        std::vector<double> want(horizon);
        for (auto& [k, row] : c.working) want[k] = row;
        // Compares the full width, so a write to a column not listed in the case fails as well.
        EXPECT_EQ(working, want) << c.what;
    }
}

// The pulse has two windows with a gap between. The pair 1.29 and 1.3 holds its first appearance
// to a hundredth of a second; the other edges are only bracketed, between 31 and 32 and between 53
// and 54.
TEST(pulse, visibility) {
    struct {
        double t;
        bool draws;
    } cases[] = {
        {0, false}, {1.29, false}, {1.3, true}, {12, true},   {31, true},
        {32, false}, {40, false},  {53, false}, {54, true},   {70, true},
    };
    for (auto& c : cases) {
        frame f;
        f.s.pulse(c.t);
        EXPECT_EQ(!f.allZero(), c.draws) << c.t;
    }
}

// The centre is truncated to (579, 139), and the arms reach two pixels each way. At full weight
// the blend leaves nothing of the background, so the bytes are sand's own, blue first.
TEST(pulse, crossIsSandAtFullVisibility) {
    frame f;
    f.s.pulse(12);  // centre near (579.65, 139.72)
    for (int k = -2; k <= 2; k++)
        for (auto [x, y] : {std::pair{579 + k, 139}, std::pair{579, 139 + k}})
            EXPECT_EQ((std::vector<int>{f.at(x, y)[0], f.at(x, y)[1], f.at(x, y)[2]}),
                      (std::vector<int>{190, 229, 244}))
                << x << "," << y;
}

// The NaN place must be rejected before it becomes a pixel index, since converting NaN to an
// integer is undefined.
TEST(bell, weightAndPlacement) {
    struct {
        const char* what;
        double x, y, weight;
        bool draws;
    } cases[] = {
        {"weight 0", 500, 200, 0, false},
        {"negative weight", 500, 200, -1, false},
        {"far off the frame", -5000, 200, 1, false},
        {"NaN place", NAN, 200, 1, false},
        {"in the frame", 500, 200, 1, true},
    };
    for (auto& c : cases) {
        frame f;
        f.s.bell(0, 0, 1, c.x, c.y, c.weight);
        EXPECT_EQ(!f.allZero(), c.draws) << c.what;
    }
}

TEST(bell, reachesApexRimAndTendrilTip) {
    frame f;
    f.s.bell(0, 0, 1, 500, 200, 1);
    auto drawn = f.touched();
    // apex (500, 168.5), rib 0's rim about (554.725, 207.834), its tendril tip about (502.164, 264.834)
    for (auto xy : {std::pair{500, 168}, std::pair{554, 207}, std::pair{502, 264}})
        EXPECT_TRUE(drawn.count(xy)) << xy.first << "," << xy.second;
    // Against a blank buffer the difference is the bell's own extent, which catches stray pixels
    // that the three points above would miss.
    box b = difference(std::vector<std::uint8_t>(screen::size), f.buf);
    EXPECT_GE(b.left, 400);  // radius, lean, sway and bend stay within 100 columns
    EXPECT_LE(b.right, 600);
    EXPECT_GE(b.top, 160);
    EXPECT_LE(b.bottom, 300);
}

// The bells' and rings' chains of segments at every vector level against the plain forms, over
// bytes of every value, fourth bytes included: across the frame's edges, with weights above 1 (segments
// that are no tamed stroke, amid tamed ones), at tiny sizes (segments inside one pixel) and sizes large
// enough to take long steps.
TEST(bell, everyLevelDrawsThePlainFormsBytes) {
    struct {
        const char* what;
        double t, off, size, x, y, weight;
    } cases[] = {
        {"whole", 30, 0, 1.45, 480, 200, 1},
        {"left edge", 21.3, 1.7, 0.7, 20, 150, 0.8},
        {"right edge", 44.9, 4.2, 1.45, 940, 300, 0.62},
        {"top edge", 17, 0, 1.2, 500, 20, 0.5},
        {"bottom edge", 51, 1.7, 1.45, 300, 510, 1},
        {"corner", 33, 4.2, 1, 955, 535, 0.9},
        {"untamed weights", 27, 0, 1.45, 480, 200, 1.5},
        {"tiny", 40, 0, 0.02, 300.3, 300.7, 1},
        {"huge", 40, 0, 12, 480, -200, 1},
    };
    auto noise = [](frame& f) {
        // The seed restarts on each call, so fast and plain begin with identical bytes and any
        // later difference comes from the drawing.
        std::uint32_t state = 7;
        for (auto& b : f.buf) b = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    };
    for (simd::level l : vectorLevels()) {
        for (auto& c : cases) {
            frame fast, plain;
            noise(fast);
            noise(plain);
            {
                // The level has to be set before the bell is drawn, and the braces end this object
                // before the scalar one is made; otherwise the two settings would overlap.
                simd::scopedLevel at(l);
                fast.s.bell(c.t, c.off, c.size, c.x, c.y, c.weight);
                // The pulse is not drawn between its windows, so a case with a time from 32 on
                // uses 60 instead, where it would otherwise compare nothing.
                fast.s.pulse(c.t < 32 ? c.t : 60);
            }
            simd::scopedLevel scalar(simd::level::scalar);
            plain.s.bell(c.t, c.off, c.size, c.x, c.y, c.weight);
            plain.s.pulse(c.t < 32 ? c.t : 60);
            EXPECT_EQ(difference(fast.buf, plain.buf), box{}) << c.what << " at " << simd::name(l);
        }
    }
}

TEST(draw, blackAtStartAndEnd) {
    for (double t : {0.0, 71.99}) {
        frame f;
        // Starting from 0xFF proves that draw() replaces old contents, the fourth byte included,
        // although the sea alone leaves that byte as it was.
        std::fill(f.buf.begin(), f.buf.end(), 0xFF);
        f.s.draw(t);
        EXPECT_TRUE(f.allZero()) << t;
    }
}

TEST(draw, fadeHalvesAt0_8) {
    frame f, want;
    f.s.draw(0.8);
    base(want, 0.8);
    want.s.caption("TUSCABI", 66, 66, 5, sand, ease(0.8, 0.7, 2.3));
    // The fade applies to finished bytes and truncates, so an odd 67 becomes 33. Halving the
    // colours before blending would round differently.
    for (std::uint8_t& b : want.buf) b = b / 2;
    EXPECT_EQ(f.buf, want.buf);
}

TEST(draw, timelineOverTheBaseLayers) {
    box none;
    struct {
        double t;
        box want;  // where draw(t) differs from sea, terrain and pulse alone
    } cases[] = {
        {10, none},  // title gone
        {62, none},  // closing captions not yet
        {16.2, none},  // bells below their threshold
        {5, {66, 66, 230, 90}},
        {67.5, {66, 65, 230, 114}},
    };
    for (auto& c : cases) {
        frame f, layers;
        f.s.draw(c.t);
        base(layers, c.t);
        // An empty box means equal bytes, so those cases also show that the fade changes nothing
        // at that time. At 5 the box is exactly that of "TUSCABI" at (66, 66), scale 5.
        EXPECT_EQ(difference(layers.buf, f.buf), c.want) << c.t;
    }
    frame f, layers;
    f.s.draw(16.25);
    base(layers, 16.25);
    EXPECT_NE(f.buf, layers.buf) << "bells at 16.25";
}

TEST(draw, dependsOnTimeAloneAndKeepsTheFourthByteZero) {
    for (double t : {0.5, 5.0, 30.0, 67.5, 70.75}) {
        frame fresh, reused;
        fresh.s.draw(t);
        // Leaves a mid-piece and a late frame behind first; anything draw() carried over from
        // them, in the buffer or in the screen, would show up in the next one.
        for (double before : {12.0, 71.0}) {
            reused.s.draw(before);
            reused.s.draw(t);
            EXPECT_EQ(fresh.buf, reused.buf) << t << " after " << before;
        }
        for (std::size_t i = 3; i < fresh.buf.size(); i += 4) ASSERT_EQ(fresh.buf[i], 0) << t;
    }
}

// The first and last digests are equal because both frames are all black. One digest serves all
// levels, so a vector path may not differ from scalar by even one byte. An intended change to the
// picture needs new digests here and in the timeline tests below.
TEST(draw, goldenFrames) {
    struct {
        double t;
        std::uint64_t digest;
    } cases[] = {
        {0, 0x0fef85e861d9fd25},     {0.8, 0xec900db8b91c6627},   {5, 0x1a557462f162efa3},
        {12, 0xe0ba844016eaf975},    {16.25, 0x958fb26dd3e5e6cf}, {30, 0xa1f614f3b96e0b25},
        {45, 0x2d219981ef3b3821},    {62, 0x1456bbb1999bae3b},    {67.5, 0xcfc283fe84af09ea},
        {70.75, 0x31b93b577e08ea08}, {71.99, 0x0fef85e861d9fd25},
    };
    // The terrain's rows and points, the lines' samples and the sea's gradient at every level this
    // build and processor have.
    for (simd::level l : allLevels()) {
        simd::scopedLevel at(l);
        frame f;
        for (auto& c : cases) {
            f.s.draw(c.t);
            EXPECT_EQ(fnv(f.buf), c.digest) << c.t << " at " << simd::name(l);
        }
    }
}

// All 2,160 frames at 30 a second, hashed one after another; under the
// sanitizers only every 12th, which is what they can afford.
TEST(draw, goldenTimeline) {
    // Every 12th frame makes 2160 / 12 = 180 frames, 0.4 seconds apart. The two builds hash
    // different sets of frames, hence the two digests.
    int stride = sanitized ? 12 : 1;
    std::uint64_t want = sanitized ? 0x3614032b1feb4e4c : 0xd623eb0ad44f27e4;
    frame f;
    std::uint64_t h = fnvStart;
    for (int k = 0; k < 2160; k += stride) {
        f.s.draw(k / 30.0);
        // Passing h on chains the frames, so their order counts too, and one wrong frame changes
        // the final value without telling which it was.
        h = fnv(f.buf, h);
    }
    EXPECT_EQ(h, want);
}

// The same 2,160 frames in nine parts of 240, each hashed from the start, so that they can run side
// by side: an emulated processor takes minutes over the whole timeline in one process. The
// sanitizers' builds leave them to the test above.
class timelinePart : public testing::TestWithParam<int> {};

TEST_P(timelinePart, golden) {
    if (sanitized) GTEST_SKIP() << "the whole timeline's test covers these frames";
    const std::uint64_t want[] = {0xe289327cebcb4b8d, 0x1050900fe097ba2a, 0x3b53d3c74bff316f,
                                  0x8c5b85d280ce53d9, 0xaebb5768f4780ed2, 0x18404b76bd6a23d0,
                                  0x83052d90d11a689a, 0x8e1d2482a6a40236, 0x1af380e3db44d55b};
    int part = GetParam();
    frame f;
    std::uint64_t h = fnvStart;
    // Part 3 draws frames 720 to 959, from 24 seconds to just under 32. Starting again from
    // fnvStart makes a part independent of the others, so its digest is no intermediate value of
    // the whole timeline's hash.
    for (int k = 240 * part; k < 240 * (part + 1); k++) {
        f.s.draw(k / 30.0);
        h = fnv(f.buf, h);
    }
    // The message prints the computed digest in hex, the form used in the table above.
    EXPECT_EQ(h, want[part]) << std::hex << "0x" << h;
}

// Range leaves out its end, giving parts 0 to 8. The count must match the entries of want, and 9 *
// 240 must stay 2160, or frames would be left out or want read past its end.
INSTANTIATE_TEST_SUITE_P(draw, timelinePart, testing::Range(0, 9));

}  // namespace
