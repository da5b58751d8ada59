// Layer 2, the terrain: how the landscape's ridges (landscape.hpp) are
// scheduled and drawn. Nearest ridge first; a floating horizon, one row per
// column, hides whatever a nearer ridge already covers. Each ridge: its
// samples' columns, the rows of only the samples that show (their sines and
// exponentials in batches), then its points along the columns in one run.
#include "landscape.hpp"
#include "levels.hpp"
#include "pixel.hpp"
#include "ridge.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace piece {

using namespace raster;
using landscape::sampleCount;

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

// Where one ridge's samples fall across the frame.
struct ridgeColumns {
    double xs[sampleCount];
    bool shows[sampleCount + 1] = {};
    int from[sampleCount], to[sampleCount];
    int first, last;      // the segments that show, by their last sample
    int needed[2];        // the run of samples that need a row: a shown segment's end
};

// The products of u of every sample, a table each: the loops over a ridge's samples read them in runs.
struct sampleTable {
    double across[sampleCount], warp[sampleCount], tilt[sampleCount];
};

void columnsOf(const landscape::ridgeShape& shape, const sampleTable& at, ridgeColumns& cols) {
    for (int j = 0; j < sampleCount; j++) cols.xs[j] = landscape::columnAt(shape, at.across[j]);
    segmentColumns<sampleCount>(cols.xs, shape.sway > -1e6 && shape.sway < 1e6, cols.shows, cols.from, cols.to,
                            cols.first, cols.last);
    // A sample whose two segments both miss the frame needs no row; those that
    // do are a run, xs increasing.
    int needed[2] = {sampleCount, -1};
    for (int j = cols.first - 1; j <= cols.last; j++) {
        if (!cols.shows[j] && !cols.shows[j + 1]) continue;
        needed[0] = std::min(needed[0], j);
        needed[1] = j;
    }
    cols.needed[0] = needed[0];
    cols.needed[1] = needed[1];
}

// The rows of the needed samples into ys: their exponentials and their three sines each in one batch.
void rowsOf(const landscape::frameShape& frame, const landscape::ridgeShape& shape,
            const sampleTable& at, const ridgeColumns& cols, double* ys) {
    int n = cols.needed[1] - cols.needed[0] + 1;
    if (n <= 0) return;
    double bumps[sampleCount], waves[3 * sampleCount];
    double *hump = waves, *ripple = waves + n, *swell = waves + 2 * n;
    for (int k = 0; k < n; k++) {
        landscape::rowAngles a = landscape::rowAnglesAt(shape, at.warp[cols.needed[0] + k]);
        bumps[k] = a.bump;
        hump[k] = a.hump;
        ripple[k] = a.ripple;
        swell[k] = a.swell;
    }
    maths::exp({bumps, std::size_t(n)}, {bumps, std::size_t(n)});
    maths::sin({waves, 3 * std::size_t(n)}, {waves, 3 * std::size_t(n)});
    for (int k = 0; k < n; k++) {
        int j = cols.needed[0] + k;
        ys[j] = landscape::rowAt(frame, shape, bumps[k], hump[k], ripple[k], swell[k], at.tilt[j]);
    }
}

// What segment() does for each shown one, in two passes: the rows of every
// column first, then the points in one run along the columns, which spares a
// short loop per segment and its mispredicted exits. A point touches only its
// own column, so the order across columns is free. xs increases, so only a
// segment's first column can be its predecessor's last (an integer x); such a
// column keeps its two points in segment order, the second one drawn after the
// run, with what it read of the horizon the first time kept aside. Every
// column from lo to hi gets its row: the shown segments follow one another
// without a gap, xs increasing (at most a shared column).
void pointsOf(std::uint8_t* bytes, double* horizon, const ridgeColumns& cols, const double* ys, colour c,
              double weight) {
    constexpr int width = screen::width;
    double rows[width + 3];  // three spare: the fast rows may run past a span's last column
    ridges::span spans[sampleCount];
    int lo = width, hi = -1, shared[sampleCount], twice = 0, count = 0;
    double sharedRow[sampleCount], sharedBefore[sampleCount];
    const double* xs = cols.xs;
    for (int j = cols.first; j <= cols.last; j++) {
        if (!cols.shows[j]) continue;
        int k = cols.from[j];
        if (k <= hi) {
            shared[twice] = k;
            sharedBefore[twice] = horizon[k];
            sharedRow[twice++] = rowAt(k, xs[j - 1], ys[j - 1], xs[j], ys[j]);
            k++;
        }
        if (k <= cols.to[j]) spans[count++] = {k, cols.to[j], xs[j - 1], ys[j - 1], xs[j], ys[j]};
        lo = std::min(lo, cols.from[j]);
        hi = std::max(hi, cols.to[j]);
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
            fast->points({bytes, horizon, rows, c.blue, c.green, c.red, weight}, lo, hi);
        } else {
            for (int k = lo; k <= hi; k++) r.point<true>(k, rows[k], horizon[k]);
        }
        for (int n = 0; n < twice; n++) r.point<true>(shared[n], sharedRow[n], sharedBefore[n]);
    } else {
        for (int k = lo; k <= hi; k++) r.point<false>(k, rows[k], horizon[k]);
        for (int n = 0; n < twice; n++) r.point<false>(shared[n], sharedRow[n], sharedBefore[n]);
    }
}

}  // namespace

void ridges::plainPoint(const run& r, int k) {
    ridge plain{r.bytes, r.horizon, {r.red, r.green, r.blue}, r.weight};
    plain.point<true>(k, r.rows[k], r.horizon[k]);
}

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
    using namespace landscape;
    const frameShape frame = frameAt(t);
    sampleTable at;
    for (int j = 0; j < sampleCount; j++) {
        sampleShape u = sampleAt(j);
        at.across[j] = u.across;
        at.warp[j] = u.warp;
        at.tilt[j] = u.tilt;
    }

    // One horizon, lowered in place: a ridge's points each read their
    // column's entry before lowering it.
    double horizon[width];
    for (int k = 0; k < width; k++) horizon[k] = 541;

    // The three sines of each ridge, all 86 at once.
    double depths[ridgeCount], sines[3 * ridgeCount];
    double *swaySin = sines, *warpSin = sines + ridgeCount, *crestSin = sines + 2 * ridgeCount;
    for (int i = 0; i < ridgeCount; i++) {
        double d = depth(i);
        depths[i] = d;
        swaySin[i] = swayAngle(frame, d);
        warpSin[i] = warpAngle(frame, d);
        crestSin[i] = crestAngle(frame, d);
    }
    maths::sin(sines, sines);

    for (int i = 0; i < ridgeCount; i++) {
        const ridgeShape shape = ridgeAt(frame, i, depths[i], swaySin[i], warpSin[i], crestSin[i]);
        ridgeColumns cols;
        columnsOf(shape, at, cols);
        double ys[sampleCount];
        rowsOf(frame, shape, at, cols, ys);
        pointsOf(bytes, horizon, cols, ys, shape.c, shape.weight);
    }
}

}  // namespace piece
