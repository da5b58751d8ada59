// landscape — inside the renderer: the formulas of the terrain's ridges, apart
// from how terrain.cpp schedules them (which samples need a row, the sines in
// batches, the two passes over a ridge's columns).
//
// 86 ridges, depth d = i / 85 from the nearest (bottom) to the farthest, each
// a line through 221 samples at u = (j - 110) / 110. A ridge sits lower and
// wider the nearer it is, sways sideways, and its rows are a travelling hump
// (a sine under a gaussian) and two ripples, all along a warped u. Each value
// is formed in the order written here; the scheduler only passes the sines and
// exponentials in, computed in batches.
#pragma once

#include "maths.hpp"
#include "scene.hpp"

#include <cmath>

namespace piece::landscape {

constexpr int ridgeCount = 86;
constexpr int sampleCount = 221;

inline double depth(int ridge) { return ridge / 85.0; }

// What every ridge of the frame at t shares.
struct frameShape {
    double shift, humpSize, rippleSize, glow;
    double tilt, centre;               // the whole terrain's slant, and where its coral band is (0-1 of depth)
    double swayT, warpT, phaseT;       // the time parts of each ridge's three angles
};

inline frameShape frameAt(double t) {
    double A = fadeWindow(t, 4, 20, 52, 17);
    double B = fadeWindow(t, 12, 20, 45, 19);
    frameShape f;
    f.shift = 30 * A;
    f.humpSize = 92 * B + 28;
    f.rippleSize = 32 * A + 17;
    f.glow = 0.82 * A + 0.18;
    f.tilt = maths::sin(0.055 * t);
    f.centre = 0.5 + 0.43 * maths::sin(0.15 * t);
    f.swayT = 0.045 * t;
    f.warpT = 0.1 * t;
    f.phaseT = 0.092 * t;
    return f;
}

// The products of u that every ridge shares: its reach across, its warp and its tilt.
struct sampleShape {
    double across, warp, tilt;
};

inline sampleShape sampleAt(int j) {
    double u = (j - 110) / 110.0;
    return {557 * u, 4.8 * u, 12 * u};
}

// The three angles whose sines shape a ridge at depth d: its sway, its warp and its crest.
inline double swayAngle(const frameShape& f, double d) { return f.swayT + 2.7 * d; }
inline double warpAngle(const frameShape& f, double d) { return f.warpT + 8 * d; }
inline double crestAngle(const frameShape& f, double d) { return f.phaseT + 6.7 * d; }

// One ridge: where it sits, how it sways, its colour and weight.
struct ridgeShape {
    double p;      // the nearness factor, 1 at the front
    double base;   // the row of its rest line
    double m;      // its width, as a share of the nearest's
    double sway, warp, crest, humpW, rippleW, swellW;
    colour c;
    double weight;
};

// Ridge i at depth d, from the sines of its three angles.
inline ridgeShape ridgeAt(const frameShape& f, int i, double d, double swaySin, double warpSin, double crestSin) {
    ridgeShape r;
    r.p = 1 / (2.8 * d + 1);
    r.base = f.shift + (477 - 368 * (1 - r.p));
    r.m = 1 - 0.36 * d;
    r.sway = 31 * swaySin * d;
    r.warp = 0.68 * warpSin;
    double w = f.phaseT + 6.7 * d;
    r.crest = 0.68 * crestSin;
    r.humpW = 1.23 * w;
    r.rippleW = 2.4 * w;
    r.swellW = 1.17 * w;
    // Teal, turning coral in a band around `centre`; every 8th ridge brighter.
    r.c = blend(teal, coral, f.glow * clip(1 - 9 * std::fabs(d - f.centre)));
    r.weight = (1 - d) * 0.54 + 0.21;
    if (i % 8 == 0) {
        r.c = blend(r.c, sand, 0.23);
        r.weight = r.weight + 0.13;
    }
    return r;
}

// The column of a sample: across grows by 557 / 110 a sample, m >= 0.64.
inline double columnAt(const ridgeShape& r, double across) { return (across * r.m + 480) + r.sway; }

// What a sample's row needs from the maths: the exponent of its hump's gaussian
// and the angles of the hump and the two ripples.
struct rowAngles {
    double bump, hump, ripple, swell;
};

inline rowAngles rowAnglesAt(const ridgeShape& r, double warpU) {
    double v = r.warp + warpU;
    double q = 0.8 * (v - r.crest);
    return {-(q * q), 0.65 * v + r.humpW, r.rippleW + 2.8 * v, 1.43 * v - r.swellW};
}

// A sample's row from exp(bump) and the sines of the three angles.
inline double rowAt(const frameShape& f, const ridgeShape& r, double gaussian, double hump, double ripple,
                    double swell, double tiltU) {
    double rise = f.humpSize * (hump * gaussian);
    double swing = f.rippleSize * (0.4 * ripple + swell);
    return (r.base - (rise + swing) * r.p) + f.tilt * tiltU;
}

}  // namespace piece::landscape
