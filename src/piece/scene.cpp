#include "scene.hpp"

#include "maths.hpp"
#include "gradient.hpp"
#include "ridge.hpp"
#include "scene_levels.hpp"
#include "simd.hpp"
#include "stroke.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

namespace piece {

namespace {

constexpr double pi = 3.141592653589793;
constexpr int outside = INT_MIN;  // an index outside every frame

constexpr int rowBytes = screen::width * 4;

// The sea and the fade move whole pixels as 32-bit words, blue in the low byte.
static_assert(std::endian::native == std::endian::little);

// Truncation toward zero that stays defined for any double: values that are
// no int (NaN, infinities, huge) become `outside`, which dot() skips.
inline int whole(double v) { return v > -2147483647.0 && v < 2147483647.0 ? int(v) : outside; }

// floor() and ceil() for values already known to fit an int: the same
// doubles as the library's, without a call per sample.
inline int floorInt(double v) {
    int i = int(v);
    return i - int(double(i) > v);
}
inline int ceilInt(double v) {
    int i = int(v);
    return i + int(double(i) < v);
}

// True when blending toward c with weights from 0 up to `weight` keeps every
// value between the old byte and the colour, so within 0-255. Every layer's
// calls are; the check is made once per call, not per byte.
inline bool tame(const colour& c, double weight) {
    return weight > 0 && weight <= 1 && c.red >= 0 && c.red <= 255 && c.green >= 0 && c.green <= 255 &&
           c.blue >= 0 && c.blue <= 255;
}

// Byte values as doubles: a load where a conversion would cost more.
constexpr struct byteValues {
    double of[256];
    constexpr byteValues() : of{} {
        for (int b = 0; b < 256; b++) of[b] = b;
    }
} asDouble;

// Blends one byte: truncation, then the low 8 bits. Untamed calls (weights
// above 1, colours outside 0-255 or NaN) are clamped to +-1e18 first, NaN to
// -1e18, whose low 8 bits are 0, so the conversion stays defined.
template <bool tamed>
inline void blendByte(std::uint8_t& b, double c, double weight) {
    double old = asDouble.of[b];
    double v = (c - old) * weight + old;
    if constexpr (!tamed) {
        v = v > -1e18 ? v : -1e18;
        v = v < 1e18 ? v : 1e18;
    }
    b = std::uint8_t(std::int64_t(v));
}

// dot() without the bounds test, for callers that know the pixel is inside.
template <bool tamed>
inline void paint(std::uint8_t* p, const colour& c, double weight) {
    if (!(weight > 0)) return;
    blendByte<tamed>(p[0], c.blue, weight);
    blendByte<tamed>(p[1], c.green, weight);
    blendByte<tamed>(p[2], c.red, weight);
}

// Two pixels blended toward one colour, tamed calls only: paint() for each,
// without its test of the weight: a weight of 0 needs no skipping here,
// (c - old) * 0 + old being old.
inline void paintPair(std::uint8_t* p, std::uint8_t* q, const colour& c, double wp, double wq) {
    blendByte<true>(p[0], c.blue, wp);
    blendByte<true>(p[1], c.green, wp);
    blendByte<true>(p[2], c.red, wp);
    blendByte<true>(q[0], c.blue, wq);
    blendByte<true>(q[1], c.green, wq);
    blendByte<true>(q[2], c.red, wq);
}

double fifth(double s) { return s * s * s * s * s; }

}  // namespace

const levels::forms* levels::active() {
    switch (simd::current()) {
    case simd::level::w256:
        if constexpr (TUSCABI_SCENE_HAS_256) return &w256;
        break;
    case simd::level::w128:
        if constexpr (TUSCABI_SCENE_HAS_128) return &w128;
        break;
    case simd::level::scalar: break;
    }
    return nullptr;
}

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

colour colourOf(const strokes::step& st) { return {st.red, st.green, st.blue}; }

// The segment from (x0, y0) to (x1, y1) as a step of a chain (stroke.hpp).
// Field by field in place: a whole record built aside and copied in would be
// read back in wider pieces than it was written, which stalls.
// `counted`: whether the chain goes to a fast form, which reads the steps' counts.
void setStep(strokes::step& st, double x0, double y0, double x1, double y1, const colour& c, double weight,
             bool counted) {
    st.x0 = x0;
    st.y0 = y0;
    st.x1 = x1;
    st.y1 = y1;
    st.blue = c.blue;
    st.green = c.green;
    st.red = c.red;
    st.weight = weight;
    st.n = 0;
    if (!counted) return;  // the plain form draws from the ends alone
    double dx = std::fabs(x0 - x1), dy = std::fabs(y0 - y1);
    if (dx <= 2147483646.0 && dy <= 2147483646.0 && tame(c, weight)) {
        st.n = ceilInt(dx > dy ? dx : dy);
        if (st.n > 0) {
            st.sx = (x1 - x0) / st.n;
            st.sy = (y1 - y0) / st.n;
        }
    }
}

// The segments of a chain, each as line() draws it, one after another: by the level's fast form (its
// steps set counted), or plainly where `fast` is null.
void drawChain(screen& s, const strokes::step* steps, int count, const levels::forms* fast) {
    if (fast) {
        auto edge = [](const strokes::chain& c, const strokes::step& st, double x, double y) {
            edgeSample(*static_cast<screen*>(c.owner), x, y, colourOf(st), st.weight);
        };
        auto plain = [](const strokes::chain& c, const strokes::step& st) {
            anyLine(*static_cast<screen*>(c.owner), st.x0, st.y0, st.x1, st.y1, colourOf(st), st.weight);
        };
        fast->chain({s.bytes, steps, count, edge, plain, &s});
        return;
    }
    for (int k = 0; k < count; k++)
        anyLine(s, steps[k].x0, steps[k].y0, steps[k].x1, steps[k].y1, colourOf(steps[k]), steps[k].weight);
}

}  // namespace

void screen::line(double x0, double y0, double x1, double y1, colour c, double weight) {
    strokes::step st;
    const levels::forms* fast = levels::active();
    setStep(st, x0, y0, x1, y1, c, weight, fast != nullptr);
    drawChain(*this, &st, 1, fast);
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

void screen::sea(double t) {
    double k = fadeWindow(t, 5, 17, 57, 12);
    std::uint32_t rowColours[height];
    for (int y = 0; y < height; y++) {
        double v = y / 540.0;
        std::uint32_t red = std::uint8_t(whole((4 * v + 5) + 2 * (1 - k)));
        std::uint32_t green = std::uint8_t(whole((10 * (1 - v) + 15) + 3 * (1 - k)));
        std::uint32_t blue = std::uint8_t(whole((11 * (1 - v) + 22) + (1 - k)));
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
        double s = 0.15 + remainderTowardZero(0.371 * i, 1);
        int x = whole(remainderTowardZero((197.64 * i + 1.8 * sway[i]) + 1.8 * (s * t), 960));
        int y = whole(remainderTowardZero((71.37 * i + 540) - 1.35 * (s * t), 540));
        dot(x, y, teal, 0.16 + 0.2 * s);
        if (i % 11 == 0 && y != outside) dot(x, y + 1, teal, 0.11);
    }
}

namespace {

// The columns a ridge segment from xa to xb draws, ceil(xa) to xb truncated,
// cut to the frame; false when none is left.
inline bool columns(double xa, double xb, int& first, int& last) {
    if (xa > -1e9 && xa < 1e9 && xb > -1e9 && xb < 1e9) {
        first = std::max(ceilInt(xa), 0);
        last = std::min(int(xb), screen::width - 1);
        return first <= last;
    }
    double f = std::ceil(xa), l = std::trunc(xb);
    if (!(f <= l && l >= 0 && f <= screen::width - 1)) return false;
    first = f < 0 ? 0 : int(f);
    last = l > screen::width - 1 ? screen::width - 1 : int(l);
    return true;
}

}  // namespace

namespace {

// What every point of one ridge shares.
struct ridge {
    std::uint8_t* bytes;
    double* working;  // the horizon this ridge leaves, lowered by its visible points
    colour c;         // a copy no pixel store can alias: its channels stay in registers
    double weight;

    // The point of column k at `row`, with `before` the horizon there before
    // the ridge: hidden, or lowering working and drawn.
    template <bool tamed>
    void point(int k, double row, double before) {
        constexpr int width = screen::width, height = screen::height;
        if (row > before + 0.75) return;
        working[k] = row < working[k] ? row : working[k];  // a min, no branch to mispredict
        if (tamed && row >= 0 && row < height - 1) {
            // Both pixels inside, and floor(row) is truncation.
            int r0 = int(row);
            double phi = row - r0;
            std::uint8_t* p = bytes + r0 * rowBytes + k * 4;
            paintPair(p, p + rowBytes, c, (1 - phi) * weight, phi * weight);
            return;
        }
        if (!(row >= -1 && row < height)) return;  // both pixels off the frame
        int r0 = row < 0 ? -1 : int(row);         // floor(row)
        double phi = row - r0;
        if (r0 >= 0) paint<tamed>(bytes + (std::size_t(r0) * width + k) * 4, c, (1 - phi) * weight);
        if (r0 + 1 < height) paint<tamed>(bytes + (std::size_t(r0 + 1) * width + k) * 4, c, phi * weight);
    }
};

// A ridge's tamed point of column k at its row, for the fast forms of ridge.hpp:
// the horizon is lowered in place, so working[k] is still the horizon before
// the ridge when a column's only point in the run comes to it.
struct ridgeRun {
    ridge* r;
    const double* rows;
    static void point(void* run, int k) {
        auto* self = static_cast<ridgeRun*>(run);
        self->r->point<true>(k, self->rows[k], self->r->working[k]);
    }
};

// The row of a segment from (xa, ya) to (xb, yb) at column k.
inline double rowAt(int k, double xa, double ya, double xb, double yb) {
    double f = (k - xa) / (xb - xa);
    return ya + (yb - ya) * f;
}

// The columns of the segments between n samples at xs (columns()): for the
// segment ending at sample j, shows[j], from[j] and to[j], each j from first
// to last; no other segment shows. A ridge's x are ordinary numbers that grow
// by more than one column a sample when its sway is a number, and then a
// segment shows exactly when it ends right of column -1 and starts left of
// the frame's right edge: a run, found from both ends.
template <int n>
void segmentColumns(const double* xs, bool ordinary, bool* shows, int* from, int* to, int& first, int& last) {
    first = 1;
    last = n - 1;
    if (!ordinary) {
        for (int j = 1; j < n; j++) shows[j] = columns(xs[j - 1], xs[j], from[j], to[j]);
        return;
    }
    while (first < n && !(xs[first] > -1)) first++;
    while (last >= first && !(xs[last - 1] <= screen::width - 1)) last--;
    for (int j = first; j <= last; j++) {
        from[j] = std::max(ceilInt(xs[j - 1]), 0);
        to[j] = std::min(int(xs[j]), screen::width - 1);
        shows[j] = true;
    }
}

}  // namespace

void screen::segment(const double* horizon, double* working, double xa, double ya, double xb, double yb, colour c,
                     double weight) {
    int first, last;
    if (!columns(xa, xb, first, last)) return;
    ridge r{bytes, working, c, weight};
    bool tamed = tame(c, weight);
    for (int k = first; k <= last; k++) {
        if (tamed) r.point<true>(k, rowAt(k, xa, ya, xb, yb), horizon[k]);
        else r.point<false>(k, rowAt(k, xa, ya, xb, yb), horizon[k]);
    }
}

void screen::terrain(double t) {
    constexpr int samples = 221;
    double A = fadeWindow(t, 4, 20, 52, 17);
    double B = fadeWindow(t, 12, 20, 45, 19);
    double shift = 30 * A, humpSize = 92 * B + 28, rippleSize = 32 * A + 17, glow = 0.82 * A + 0.18;
    double tilt = maths::sin(0.055 * t);
    double centre = 0.5 + 0.43 * maths::sin(0.15 * t);
    double swayT = 0.045 * t, warpT = 0.1 * t, phaseT = 0.092 * t;

    // The products of u that every ridge shares.
    double across[samples], warpU[samples], tiltU[samples];
    for (int j = 0; j < samples; j++) {
        double u = (j - 110) / 110.0;
        across[j] = 557 * u;
        warpU[j] = 4.8 * u;
        tiltU[j] = 12 * u;
    }

    // One horizon, lowered in place: a ridge's points each read their
    // column's entry before lowering it, and a column a ridge visits twice
    // (its first segment's first column, when a sample's x is whole) keeps
    // what it read the first time aside.
    double horizon[width];
    for (int k = 0; k < width; k++) horizon[k] = 541;

    // The three sines of each ridge, all 86 at once: its sway, its warp and its crest.
    constexpr int ridges = 86;
    double depth[ridges], sines[3 * ridges];
    double *swaySin = sines, *warpSin = sines + ridges, *crestSin = sines + 2 * ridges;
    for (int i = 0; i < ridges; i++) {
        double d = i / 85.0;
        depth[i] = d;
        swaySin[i] = swayT + 2.7 * d;
        warpSin[i] = warpT + 8 * d;
        crestSin[i] = phaseT + 6.7 * d;
    }
    maths::sin(sines, sines);

    for (int i = 0; i < ridges; i++) {
        double d = depth[i];
        double p = 1 / (2.8 * d + 1);
        double base = shift + (477 - 368 * (1 - p));
        double m = 1 - 0.36 * d;

        double sway = 31 * swaySin[i] * d;
        double warp = 0.68 * warpSin[i];
        double w = phaseT + 6.7 * d;
        double crest = 0.68 * crestSin[i], humpW = 1.23 * w, rippleW = 2.4 * w, swellW = 1.17 * w;

        colour c = blend(teal, coral, glow * clip(1 - 9 * std::fabs(d - centre)));
        double weight = (1 - d) * 0.54 + 0.21;
        if (i % 8 == 0) {
            c = blend(c, sand, 0.23);
            weight = weight + 0.13;
        }

        // Columns first: a sample whose two segments both miss the frame
        // needs no row. The samples that do need one, needed[0] to needed[1],
        // are a run, xs increasing.
        double xs[samples], ys[samples];
        bool shows[samples + 1] = {};
        int from[samples], to[samples];
        for (int j = 0; j < samples; j++) xs[j] = (across[j] * m + 480) + sway;
        // |across * m| <= 557 and across grows by 557 / 110 a sample, m >= 0.64.
        int first, last;
        segmentColumns<samples>(xs, sway > -1e6 && sway < 1e6, shows, from, to, first, last);
        int needed[2] = {samples, -1};
        for (int j = first - 1; j <= last; j++) {
            if (!shows[j] && !shows[j + 1]) continue;
            needed[0] = std::min(needed[0], j);
            needed[1] = j;
        }
        // The rows of the run: its exponentials and its three sines each in one batch.
        int n = needed[1] - needed[0] + 1;
        if (n > 0) {
            double bumps[samples], waves[3 * samples];
            double *hump = waves, *ripple = waves + n, *swell = waves + 2 * n;
            for (int k = 0; k < n; k++) {
                double v = warp + warpU[needed[0] + k];
                double q = 0.8 * (v - crest);
                bumps[k] = -(q * q);
                hump[k] = 0.65 * v + humpW;
                ripple[k] = rippleW + 2.8 * v;
                swell[k] = 1.43 * v - swellW;
            }
            maths::exp({bumps, std::size_t(n)}, {bumps, std::size_t(n)});
            maths::sin({waves, 3 * std::size_t(n)}, {waves, 3 * std::size_t(n)});
            for (int k = 0; k < n; k++) {
                int j = needed[0] + k;
                double rise = humpSize * (hump[k] * bumps[k]);
                double swing = rippleSize * (0.4 * ripple[k] + swell[k]);
                ys[j] = (base - (rise + swing) * p) + tilt * tiltU[j];
            }
        }
        // What segment() does for each shown one, in two passes: the rows of
        // every column first, then the points in one run along the columns,
        // which spares a short loop per segment and its mispredicted exits.
        // A point touches only its own column, so the order across columns is
        // free. xs increases, so only a segment's first column can be its
        // predecessor's last (an integer x); such a column keeps its two points
        // in segment order, the second one drawn after the run.
        // Every column from lo to hi gets its row: the shown segments follow one
        // another without a gap, xs increasing (at most a shared column).
        double rows[width + 3];  // three spare: the fast rows may run past a span's last column
        ridges::span spans[samples];
        int lo = width, hi = -1, shared[samples], twice = 0, count = 0;
        double sharedRow[samples], sharedBefore[samples];
        for (int j = first; j <= last; j++) {
            if (!shows[j]) continue;
            int k = from[j];
            if (k <= hi) {
                shared[twice] = k;
                sharedBefore[twice] = horizon[k];
                sharedRow[twice++] = rowAt(k, xs[j - 1], ys[j - 1], xs[j], ys[j]);
                k++;
            }
            if (k <= to[j]) spans[count++] = {k, to[j], xs[j - 1], ys[j - 1], xs[j], ys[j]};
            lo = std::min(lo, from[j]);
            hi = std::max(hi, to[j]);
        }
        const levels::forms* fast = levels::active();
        if (fast) {
            fast->rows(spans, count, rows);
        } else {
            for (const ridges::span& sp : std::span(spans, count))
                for (int k = sp.first; k <= sp.last; k++) rows[k] = rowAt(k, sp.xa, sp.ya, sp.xb, sp.yb);
        }
        ridge r{bytes, horizon, c, weight};
        if (tame(c, weight)) {
            if (fast) {
                ridgeRun run{&r, rows};
                fast->points({bytes, horizon, rows, c.blue, c.green, c.red, weight, ridgeRun::point, &run}, lo, hi);
            } else {
                for (int k = lo; k <= hi; k++) r.point<true>(k, rows[k], horizon[k]);
            }
            for (int n = 0; n < twice; n++) r.point<true>(shared[n], sharedRow[n], sharedBefore[n]);
        } else {
            for (int k = lo; k <= hi; k++) r.point<false>(k, rows[k], horizon[k]);
            for (int n = 0; n < twice; n++) r.point<false>(shared[n], sharedRow[n], sharedBefore[n]);
        }
    }
}

void screen::pulse(double t) {
    double v = fadeWindow(t, 1, 5, 23, 9) + fadeWindow(t, 53, 9, 67, 5);
    if (!(v >= 0.01)) return;
    double cx = 548 + 48 * maths::sin(0.06 * t);
    double cy = 127 + 14 * maths::sin(0.095 * t);
    // Segment j runs from angle j to angle j + 1; every ring uses the same angles.
    double angles[145], cosA[145], sinA[145];
    for (int j = 0; j <= 144; j++) angles[j] = (6.283185307179586 * j) / 144;
    maths::sincos(angles, sinA, cosA);
    const levels::forms* fast = levels::active();
    const bool counted = fast != nullptr;
    for (int i = 0; i < 4; i++) {
        double ph = remainderTowardZero(0.25 * i + t / 4.8, 1);
        double r = 2 + 53 * ph;
        double w = (1 - ph) * (0.65 * v);
        strokes::step ring[144];
        double xa = cx + r * cosA[0], ya = cy + r * sinA[0];
        for (int j = 1; j <= 144; j++) {
            double xb = cx + r * cosA[j], yb = cy + r * sinA[j];
            setStep(ring[j - 1], xa, ya, xb, yb, coral, w, counted);
            xa = xb;
            ya = yb;
        }
        drawChain(*this, ring, 144, fast);
    }
    int px = whole(cx), py = whole(cy);
    if (px == outside || py == outside) return;
    for (int k = -2; k <= 2; k++) {
        dot(px + k, py, sand, v);
        dot(px, py + k, sand, v);
    }
}

void screen::bell(double t, double off, double size, double x, double y, double weight) {
    constexpr double rho = 1.8221237390820801;
    double p = 0.5 + 0.5 * maths::sin(1.31 * t + off);
    double R = (45 + 9 * p) * size;
    double H = (34 - 5 * p) * size;
    colour outline = blend(teal, sand, 0.31 + 0.3 * p);

    // What the outline's 60 angles and the rim give every rib alike.
    double theta[60], sinT[60], cosT[60], leanT[60], rippleT[60];
    for (int j = 0; j < 60; j++) theta[j] = j * pi * 0.58 / 59;
    maths::sincos(theta, sinT, cosT);
    for (int j = 0; j < 60; j++) {
        leanT[j] = 7 * sinT[j] * size;
        rippleT[j] = fifth(sinT[j]);
    }
    double sinR = maths::sin(rho), cosR = maths::cos(rho);
    double rimLean = 7 * sinR * size, rimDrop = y - H * cosR, rimRipple = fifth(sinR);
    double narrow[43], sway[43], hang[43], fadeW[43];
    colour tint[43];
    for (int k = 1; k <= 42; k++) {
        double u = k / 42.0;
        narrow[k] = 1 - 0.55 * u;
        sway[k] = 6 * u - 1.4 * t + off;
        hang[k] = size * u;
        fadeW[k] = 1 - 0.83 * u;
        tint[k] = blend(teal, coral, 0.86 * u);
    }

    // The sines and cosines of all 19 ribs and their tendrils, each kind in one batch.
    constexpr int ribs = 19;
    double angle[ribs], sinRib[ribs], cosRib[ribs], waves[2 * ribs], swing[ribs * 42];
    for (int i = 0; i < ribs; i++) {
        double a = 2 * i * pi / 19 + 0.1 * t;
        angle[i] = a;
        waves[i] = 7 * a + t;
        waves[ribs + i] = 3 * a;
        double turn = 0.2 * a;
        for (int k = 1; k <= 42; k++) swing[i * 42 + k - 1] = sway[k] + turn;
    }
    maths::sincos(angle, sinRib, cosRib);
    maths::sin(waves, waves);
    maths::sin(swing, swing);

    const levels::forms* fast = levels::active();
    const bool counted = fast != nullptr;
    for (int i = 0; i < ribs; i++) {
        double sinA = sinRib[i], cosA = cosRib[i], wave = waves[i];
        double wr = (0.24 + (1 + sinA) * 0.51 * 0.5) * weight;
        double reach = R * cosA, tip = 0.23 * R * sinA;
        // The rib's outline and its tendril: one chain of 59 + 42 segments.
        strokes::step rib[59 + 42];
        double px = 0, py = 0;
        for (int j = 0; j < 60; j++) {
            double rip = wave * rippleT[j] * 3 * size;
            double X = x + reach * sinT[j] + leanT[j];
            double Y = y - H * cosT[j] + tip * sinT[j] + rip;
            if (j >= 1) setStep(rib[j - 1], px, py, X, Y, outline, wr, counted);
            px = X;
            py = Y;
        }
        double rimReach = reach * sinR, rimY = rimDrop + tip * sinR + wave * rimRipple * 3 * size;
        double drop = 19 * waves[ribs + i] + 57;
        for (int k = 1; k <= 42; k++) {
            double u = k / 42.0;
            double TX = x + rimReach * narrow[k] + rimLean + hang[k] * (15 * swing[i * 42 + k - 1] - 22 * u);
            double TY = rimY + hang[k] * drop;
            setStep(rib[58 + k], px, py, TX, TY, tint[k], fadeW[k] * wr, counted);
            px = TX;
            py = TY;
        }
        drawChain(*this, rib, 59 + 42, fast);
    }
}

namespace {

// Every byte b becomes b*factor >> 16. Out of line on purpose: with the
// factor a 16-bit parameter the loop becomes a vector high-half multiply, and
// inlined into fadeBytes() it measured seven times slower.
[[gnu::noinline]] void scaleBytes(std::uint8_t* bytes, std::uint16_t factor) {
    for (std::size_t i = 0; i < screen::size; i++) bytes[i] = std::uint8_t(std::uint32_t(bytes[i]) * factor >> 16);
}

// Every byte times f, truncated. The 256 possible results come from the
// double products; when one 16-bit fixed-point factor reproduces all of them
// (almost always) the pass is a multiply per byte that vectorises, otherwise
// a table lookup per byte.
void fadeBytes(std::uint8_t* bytes, double f) {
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

}  // namespace

void screen::draw(double t) {
    sea(t);
    terrain(t);
    pulse(t);
    double e = fadeWindow(t, 16, 11, 49, 11);
    if (e > 0.001) {
        double d = 3.9 * (t - 35);
        bell(t, 1.7, 0.46, 345 + d, 132 + 9 * maths::sin(2 + 0.5 * t), 0.62 * e);
        bell(t, 4.2, 0.7, 665 + d, 140 + 11 * maths::sin(1 + 0.45 * t), 0.8 * e);
        bell(t, 0, 1.45, 511 + d, 163 + 15 * maths::sin(0.49 * t), e);
    }
    e = fadeWindow(t, 0.7, 2.3, 7, 3);
    if (e > 0) caption("TUSCABI", 66, 66, 5, sand, e);
    e = fadeWindow(t, 62, 4, 69, 3);
    if (e > 0) {
        caption("TUSCABI", 66, 65, 5, sand, e);
        caption("YUTOSHA", 67, 105, 2, teal, e);
    }
    double f = fadeWindow(t, 0, 1.6, 69.5, 2.5);
    if (f < 1) fadeBytes(bytes, f);
}

}  // namespace piece
