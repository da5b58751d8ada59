// Layer 3, the pulse: four coral rings growing from a wandering centre, and a
// sand cross on it.
#include "maths.hpp"
#include "raster.hpp"

namespace piece {

using namespace raster;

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
        drawChain(bytes, ring, 144, fast);
    }
    int px = whole(cx), py = whole(cy);
    if (px == outside || py == outside) return;
    for (int k = -2; k <= 2; k++) {
        dot(px + k, py, sand, v);
        dot(px, py + k, sand, v);
    }
}

}  // namespace piece
