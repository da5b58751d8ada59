// The picture: the layers of scene.hpp in their order, each coming and going
// through its fade window, then the captions and the global fade.
#include "maths.hpp"
#include "raster.hpp"

namespace piece {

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
    if (f < 1) raster::fade(bytes, f);
}

}  // namespace piece
