// The renderer as first written: every formula evaluated where it stands, in
// the order written, with the piece's own sines, cosines and exponentials.
// Slow and plain on purpose: the referee for the optimised renderer, pixel for
// pixel, and the baseline of its benchmarks.
#include "reference.hpp"

#include "maths.hpp"
#include "scene.hpp"

#include <climits>
#include <cmath>

namespace reference {

using namespace piece;

namespace {

constexpr double pi = 3.141592653589793;
constexpr int outside = INT_MIN;  // an index outside every frame

// Truncation toward zero that stays defined for any double: values that are
// no int (NaN, infinities, huge) become `outside`, which dot() skips.
int whole(double v) { return v > -2147483647.0 && v < 2147483647.0 ? int(v) : outside; }

// Blends one byte: truncation, then the low 8 bits. A value too large to
// truncate (only from weights or colours no layer passes) leaves the byte.
void blendByte(std::uint8_t& b, double c, double weight) {
    // For example old = 100, c = 200 and weight = 0.25 give 125.
    double old = b;
    double v = (c - old) * weight + old;
    // The bounds keep the conversion to 64 bits defined, and a NaN fails them and leaves the byte.
    // Results outside 0 to 255 wrap, so -1 is stored as 255.
    if (v > -9.2e18 && v < 9.2e18) b = std::uint8_t(std::int64_t(v));
}

double fifth(double s) { return s * s * s * s * s; }

// The frame buffer as the renderer first knew it.
struct canvas {
    static constexpr int width = piece::width, height = piece::height;
    static constexpr std::size_t size = screen::size;
    // Borrowed from the caller: four bytes a pixel in the order blue, green, red and one spare,
    // which dot() and sea() leave untouched.
    std::uint8_t* bytes;

    void dot(int x, int y, colour c, double weight);
    void line(double x0, double y0, double x1, double y1, colour c, double weight);
    void caption(std::string_view text, int x, int y, int scale, colour c, double weight);
    void sea(double t);
    void terrain(double t);
    void pulse(double t);
    void bell(double t, double off, double size, double x, double y, double weight);
    void draw(double t);
};

}  // namespace

// Drops pixels off the frame, so the other layers can pass positions unclipped. The negated test
// on weight turns away NaN as well as zero and negative weights.
void canvas::dot(int x, int y, colour c, double weight) {
    if (x < 0 || y < 0 || x >= width || y >= height || !(weight > 0)) return;
    std::uint8_t* p = bytes + (std::size_t(y) * width + std::size_t(x)) * 4;
    blendByte(p[0], c.blue, weight);
    blendByte(p[1], c.green, weight);
    blendByte(p[2], c.red, weight);
}

// Walks the line in n equal steps of at most one pixel along the longer axis, both ends included.
// From (0, 0) to (3, 1.5), n is 3 and the steps are 1 and 0.5, which gives four points.
void canvas::line(double x0, double y0, double x1, double y1, colour c, double weight) {
    double longer = std::fmax(std::fabs(x0 - x1), std::fabs(y0 - y1));
    // NaN ends or a length beyond int draw nothing.
    if (!(longer < 2147483647.0)) return;
    int n = int(std::ceil(longer));
    if (n <= 0) {
        dot(whole(x0), whole(y0), c, weight);
        return;
    }
    double sx = (x1 - x0) / n, sy = (y1 - y0) / n;
    double x = x0, y = y0;
    for (int i = 0; i <= n; i++) {
        double fx0 = std::floor(x), fy0 = std::floor(y);
        int ix = whole(fx0), iy = whole(fy0);
        double fx = x - fx0, fy = y - fy0;
        // Each point is shared among the four pixels around it, and the shares add up to weight.
        // With fx = 0.25, fy = 0.5 and weight 1 they are 0.375 and 0.125 on each of the two rows.
        double a = weight * (1 - fx), b = weight * fx;
        if (ix != outside && iy != outside) {
            dot(ix, iy, c, a * (1 - fy));
            dot(ix + 1, iy, c, b * (1 - fy));
            dot(ix, iy + 1, c, a * fy);
            dot(ix + 1, iy + 1, c, b * fy);
        }
        // The position accumulates by addition. Computing x0 + i * sx instead would round
        // differently and could change bytes that the other renderer has to match.
        x = x + sx;
        y = y + sy;
    }
}

void canvas::caption(std::string_view text, int x, int y, int scale, colour c, double weight) {
    // 64 bits wide, so that a large position or scale cannot overflow before the test against the
    // frame.
    long long pen = x;
    std::size_t at = 0;
    while (at < text.size()) {
        // decode() has to move at past the character, since nothing else in the loop advances it.
        std::int32_t code = decode(text, at);
        std::string_view pattern = glyphs[code];
        int r = 0, col = 0;
        for (char cell : pattern) {
            if (cell == '/') {
                r++;
                col = 0;
                continue;
            }
            // A '1' cell becomes a square of scale by scale pixels; any other cell only moves the
            // column on.
            if (cell == '1') {
                for (long long dy = 0; dy < scale; dy++) {
                    for (long long dx = 0; dx < scale; dx++) {
                        long long px = pen + col * (long long)scale + dx;
                        long long py = y + r * (long long)scale + dy;
                        if (px >= 0 && px < width && py >= 0 && py < height) dot(int(px), int(py), c, weight);
                    }
                }
            }
            col++;
        }
        // The advance is five cells whatever the glyph's width: at scale 5 it is 25 pixels, so a
        // caption at x = 66 has its second glyph at 91.
        pen += 5LL * scale;
    }
}

// Sets the three colour bytes of every pixel, so it must run before the layers that blend over it.
// At k = 0 the top row is red 7, green 28, blue 34; at k = 1 it is 5, 25, 33.
void canvas::sea(double t) {
    double k = ease(t, 5, 17) * (1 - ease(t, 57, 12));
    for (int y = 0; y < height; y++) {
        double v = y / 540.0;
        int red = whole((4 * v + 5) + 2 * (1 - k));
        int green = whole((10 * (1 - v) + 15) + 3 * (1 - k));
        int blue = whole((11 * (1 - v) + 22) + (1 - k));
        for (int x = 0; x < width; x++) {
            std::uint8_t* p = bytes + (std::size_t(y) * width + std::size_t(x)) * 4;
            p[0] = std::uint8_t(blue);
            p[1] = std::uint8_t(green);
            p[2] = std::uint8_t(red);
        }
    }
    for (int i = 0; i < 148; i++) {
        // One number from 0.15 to below 1.15 sets both the speed and the brightness of a speck, so
        // faster ones look brighter. For i = 3 it is 0.263.
        double s = 0.15 + std::fmod(0.371 * i, 1);
        int x = whole(std::fmod((197.64 * i + 1.8 * maths::sin(0.18 * t + i)) + 1.8 * (s * t), 960));
        // fmod keeps the sign of its dividend. The added 540 keeps that positive for the whole
        // piece, as the rise in 72 s stays below 1.35 * 1.15 * 72, about 112 pixels.
        int y = whole(std::fmod((71.37 * i + 540) - 1.35 * (s * t), 540));
        dot(x, y, teal, 0.16 + 0.2 * s);
        if (i % 11 == 0 && y != outside) dot(x, y + 1, teal, 0.11);
    }
}

// Draws 86 curves from the nearest to the farthest, each hidden where it falls below the ones
// already drawn. Horizon holds the highest row reached so far in each column, which is the
// smallest number since rows count downward. Changing the order of the curves would break the
// hiding.
void canvas::terrain(double t) {
    double A = ease(t, 4, 20) * (1 - ease(t, 52, 17));
    double B = ease(t, 12, 20) * (1 - ease(t, 45, 19));
    double horizon[width], working[width];
    // Below the last row, 539, so the first curve is not hidden anywhere in the frame.
    for (double& h : horizon) h = 541;
    for (int i = 0; i < 86; i++) {
        double d = i / 85.0;
        double p = 1 / (2.8 * d + 1);
        // With A = 0 the base row goes from 477 at i = 0, where p is 1, to about 206 at i = 85,
        // where p is 1 / 3.8.
        double base = 30 * A + (477 - 368 * (1 - p));
        double m = 1 - 0.36 * d;
        // The curve is tested against horizon but recorded in working, so its own earlier segments
        // cannot hide its later ones.
        for (int k = 0; k < width; k++) working[k] = horizon[k];

        double centre = 0.5 + 0.43 * maths::sin(0.15 * t);
        double band = clip(1 - 9 * std::fabs(d - centre));
        colour c = blend(teal, coral, (0.82 * A + 0.18) * band);
        double weight = (1 - d) * 0.54 + 0.21;
        if (i % 8 == 0) {
            c = blend(c, sand, 0.23);
            weight = weight + 0.13;
        }

        double xa = 0, ya = 0;
        for (int j = 0; j <= 220; j++) {
            double u = (j - 110) / 110.0;
            double x = (557 * u * m + 480) + 31 * maths::sin(0.045 * t + 2.7 * d) * d;
            double v = 0.68 * maths::sin(0.1 * t + 8 * d) + 4.8 * u;
            double w = 0.092 * t + 6.7 * d;
            double q = 0.8 * (v - 0.68 * maths::sin(w));
            // Largest, 1, where v equals 0.68 * sin(w), and fading quickly to both sides, which
            // confines the hump to a ridge that wanders with depth and time.
            double bump = maths::exp(-(q * q));
            double hump = (92 * B + 28) * (maths::sin(0.65 * v + 1.23 * w) * bump);
            double ripple = (32 * A + 17) * (0.4 * maths::sin(2.4 * w + 2.8 * v) + maths::sin(1.43 * v - 1.17 * w));
            double y = (base - (hump + ripple) * p) + maths::sin(0.055 * t) * (12 * u);
            if (j > 0) {
                // Columns from ceil(xa) to xb truncated, limited to the frame.
                double first = std::ceil(xa), last = std::trunc(x);
                // Clamped while still doubles, so the conversions to int below stay in range. A
                // segment from 10.2 to 10.8 crosses no whole column: first is 11, last is 10, and
                // nothing is drawn.
                if (first < 0) first = 0;
                if (last > width - 1) last = width - 1;
                if (first <= last) {
                    for (int k = int(first); k <= int(last); k++) {
                        double f = (k - xa) / (x - xa);
                        double row = ya + (y - ya) * f;
                        // A tolerance of three quarters of a row: over a horizon of 300, row 300.5
                        // is still drawn and 301 is hidden.
                        if (row > horizon[k] + 0.75) continue;
                        if (row < working[k]) working[k] = row;
                        double r = std::floor(row);
                        // The weight is split between two rows: 200.25 puts 0.75 of it on row 200
                        // and 0.25 on row 201.
                        double phi = row - r;
                        int r0 = whole(r);
                        if (r0 == outside) continue;
                        dot(k, r0, c, (1 - phi) * weight);
                        dot(k, r0 + 1, c, phi * weight);
                    }
                }
            }
            xa = x;
            ya = y;
        }
        for (int k = 0; k < width; k++) horizon[k] = working[k];
    }
}

void canvas::pulse(double t) {
    double v = ease(t, 1, 5) * (1 - ease(t, 23, 9)) + ease(t, 53, 9) * (1 - ease(t, 67, 5));
    if (!(v >= 0.01)) return;
    double cx = 548 + 48 * maths::sin(0.06 * t);
    double cy = 127 + 14 * maths::sin(0.095 * t);
    for (int i = 0; i < 4; i++) {
        // The four rings are a quarter of a cycle apart. Each grows from radius 2 towards 55 in
        // 4.8 s while its weight falls to zero; at t = 1.2 ring 0 has ph = 0.25 and r = 15.25.
        double ph = std::fmod(0.25 * i + t / 4.8, 1);
        double r = 2 + 53 * ph;
        double w = (1 - ph) * (0.65 * v);
        for (int j = 0; j < 144; j++) {
            double alpha = (6.283185307179586 * j) / 144;
            double beta = (6.283185307179586 * (j + 1)) / 144;
            line(cx + r * maths::cos(alpha), cy + r * maths::sin(alpha), cx + r * maths::cos(beta),
                 cy + r * maths::sin(beta), coral, w);
        }
    }
    int px = whole(cx), py = whole(cy);
    if (px == outside || py == outside) return;
    for (int k = -2; k <= 2; k++) {
        dot(px + k, py, sand, v);
        dot(px, py + k, sand, v);
    }
}

void canvas::bell(double t, double off, double size, double x, double y, double weight) {
    // This is 0.58 pi, the theta of the last rib point, so the threads hang from the rim.
    constexpr double rho = 1.8221237390820801;
    double p = 0.5 + 0.5 * maths::sin(1.31 * t + off);
    double R = (45 + 9 * p) * size;
    double H = (34 - 5 * p) * size;
    for (int i = 0; i < 19; i++) {
        double a = 2 * i * pi / 19 + 0.1 * t;
        // Ranges from 0.24 to 0.75 of weight as sin(a) goes from -1 to 1, which dims one side of
        // the bell.
        double wr = (0.24 + (1 + maths::sin(a)) * 0.51 * 0.5) * weight;
        colour outline = blend(teal, sand, 0.31 + 0.3 * p);
        double px = 0, py = 0;
        for (int j = 0; j <= 59; j++) {
            double theta = j * pi * 0.58 / 59;
            // The fifth power holds the ripple near the rim: where sin(theta) is 0.5 the factor is
            // only 0.03.
            double rip = maths::sin(7 * a + t) * fifth(maths::sin(theta)) * 3 * size;
            double X = x + R * maths::cos(a) * maths::sin(theta) + 7 * maths::sin(theta) * size;
            double Y = y - H * maths::cos(theta) + 0.23 * R * maths::sin(a) * maths::sin(theta) + rip;
            if (j >= 1) line(px, py, X, Y, outline, wr);
            px = X;
            py = Y;
        }
        // px and py still hold the rib's last point, so the first thread segment starts there.
        for (int k = 1; k <= 42; k++) {
            double u = k / 42.0;
            double psi = 6 * u - 1.4 * t + off + 0.2 * a;
            double TX = x + R * maths::cos(a) * maths::sin(rho) * (1 - 0.55 * u) + 7 * maths::sin(rho) * size +
                        size * u * (15 * maths::sin(psi) - 22 * u);
            double TY = y - H * maths::cos(rho) + 0.23 * R * maths::sin(a) * maths::sin(rho) +
                        maths::sin(7 * a + t) * fifth(maths::sin(rho)) * 3 * size + size * u * (19 * maths::sin(3 * a) + 57);
            line(px, py, TX, TY, blend(teal, coral, 0.86 * u), (1 - 0.83 * u) * wr);
            px = TX;
            py = TY;
        }
    }
}

// The order matters, because each layer blends over the bytes left by the one before and the final
// fade scales them all.
void canvas::draw(double t) {
    sea(t);
    terrain(t);
    pulse(t);
    double e = ease(t, 16, 11) * (1 - ease(t, 49, 11));
    if (e > 0.001) {
        // The bells drift 3.9 pixels a second and are at their nominal places at t = 35; at t = 45
        // they are 39 pixels further right.
        double d = 3.9 * (t - 35);
        bell(t, 1.7, 0.46, 345 + d, 132 + 9 * maths::sin(2 + 0.5 * t), 0.62 * e);
        bell(t, 4.2, 0.7, 665 + d, 140 + 11 * maths::sin(1 + 0.45 * t), 0.8 * e);
        bell(t, 0, 1.45, 511 + d, 163 + 15 * maths::sin(0.49 * t), e);
    }
    e = ease(t, 0.7, 2.3) * (1 - ease(t, 7, 3));
    if (e > 0) caption("TUSCABI", 66, 66, 5, sand, e);
    e = ease(t, 62, 4) * (1 - ease(t, 69, 3));
    if (e > 0) {
        caption("TUSCABI", 66, 65, 5, sand, e);
        caption("YUTOSHA", 67, 105, 2, teal, e);
    }
    double f = ease(t, 0, 1.6) * (1 - ease(t, 69.5, 2.5));
    if (f < 1) {
        for (std::size_t i = 0; i < size; i++) bytes[i] = std::uint8_t(whole(bytes[i] * f));
    }
}

void draw(std::uint8_t* frame, double t) { canvas{frame}.draw(t); }

}  // namespace reference
