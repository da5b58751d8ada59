// Layer 4, the bells: creatures of ribs, each rib an outline and a tendril
// drawn as one chain of segments.
#include "maths.hpp"
#include "raster.hpp"

namespace piece {

using namespace raster;

namespace {

constexpr double pi = 3.141592653589793;

// The fifth power keeps the ripple near the rim: a sine of 0.5 gives only 0.03, while 1 gives 1.
double fifth(double s) { return s * s * s * s * s; }

}  // namespace

void screen::bell(double t, double off, double size, double x, double y, double weight) {
    // The rim's angle, 0.58 * pi, where theta[59] also ends; change both together, or the tendrils
    // no longer start where the outlines stop.
    constexpr double rho = 1.8221237390820801;
    // The pulse p runs 0 to 1 and trades height for width: at size 1, R goes from 45 to 54 while H
    // goes from 34 to 29.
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
    // Indexed by k from 1 to 42, so element 0 is neither set nor read.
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
        // The ribs stand 1/19 of a turn apart and revolve together at 0.1 radian a second.
        double a = 2 * i * pi / 19 + 0.1 * t;
        angle[i] = a;
        // The first 19 entries ripple the outlines, the next 19 set the tendrils' lengths; both
        // are angles until the batch sine below overwrites them in place.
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
        // From 0.24 of the weight at sinA = -1 to 0.75 at sinA = 1, where `tip` also puts the rim
        // lowest, so the near side looks brighter.
        double wr = (0.24 + (1 + sinA) * 0.51 * 0.5) * weight;
        double reach = R * cosA, tip = 0.23 * R * sinA;
        // The rib's outline and its tendril: one chain of 59 + 42 segments.
        strokes::step rib[59 + 42];
        double px = 0, py = 0;
        // At j = 0 the sine is 0, so all ribs meet at the apex (x, y - H).
        for (int j = 0; j < 60; j++) {
            double rip = wave * rippleT[j] * 3 * size;
            double X = x + reach * sinT[j] + leanT[j];
            double Y = y - H * cosT[j] + tip * sinT[j] + rip;
            if (j >= 1) setStep(rib[j - 1], px, py, X, Y, outline, wr, counted);
            px = X;
            py = Y;
        }
        double rimReach = reach * sinR, rimY = rimDrop + tip * sinR + wave * rimRipple * 3 * size;
        // Between 38 and 76 rows, before the size factor.
        double drop = 19 * waves[ribs + i] + 57;
        for (int k = 1; k <= 42; k++) {
            double u = k / 42.0;
            double TX = x + rimReach * narrow[k] + rimLean + hang[k] * (15 * swing[i * 42 + k - 1] - 22 * u);
            double TY = rimY + hang[k] * drop;
            // The outline filled rib[0] to rib[58], so k = 1 lands on rib[59]; px, py still hold
            // the outline's last point, which joins the two.
            setStep(rib[58 + k], px, py, TX, TY, tint[k], fadeW[k] * wr, counted);
            px = TX;
            py = TY;
        }
        drawChain(bytes, rib, 59 + 42, fast);
    }
}

}  // namespace piece
