#include "piece.hpp"

#include <cstring>
#include <limits>

namespace piece {

double clip(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

double ease(double x, double a, double b) {
    double c = clip((x - a) / b);
    return (3 - (c + c)) * (c * c);
}

double mix(double a, double b, double u) { return a + (b - a) * u; }

double fadeWindow(double t, double a, double b, double c, double d) { return ease(t, a, b) * (1 - ease(t, c, d)); }

namespace {
// A double's bits and back, through memcpy: emscripten's libc++ may lack std::bit_cast.
std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
double fromBits(std::uint64_t u) {
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
}  // namespace

double remainderTowardZero(double x, double y) {
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63, hidden = std::uint64_t{1} << 52,
                            fraction = hidden - 1, endless = std::uint64_t{0x7ff} << 52;
    std::uint64_t ux = bitsOf(x), uy = bitsOf(y);
    std::uint64_t sign = ux & signBit;
    ux &= ~signBit;  // |x| and |y| from here on
    uy &= ~signBit;
    int ex = int(ux >> 52), ey = int(uy >> 52);
    if (uy == 0 || ux >= endless || uy > endless) return std::numeric_limits<double>::quiet_NaN();
    if (ux < uy) return x;  // |x| < |y|, y possibly endless
    if (ux == uy) return fromBits(sign);

    // Both as integers times a power of two, the integer's leading bit at 52.
    auto normalise = [](std::uint64_t u, int& e) {
        if (e == 0) {  // subnormal: shift up to the hidden bit's place
            e = 1;
            while (!(u & hidden)) u <<= 1, e--;
            return u;
        }
        return (u & fraction) | hidden;
    };
    std::uint64_t mx = normalise(ux, ex), my = normalise(uy, ey);

    // Long division, one bit a step; every remainder stays below 2 * my.
    for (; ex > ey; ex--) {
        if (mx >= my) mx -= my;
        mx <<= 1;
    }
    if (mx >= my) mx -= my;
    if (mx == 0) return fromBits(sign);
    while (!(mx & hidden)) mx <<= 1, ex--;

    // Back to a double: normal, or subnormal when the exponent fell below 1.
    std::uint64_t bits = ex > 0 ? (mx & fraction) | std::uint64_t(ex) << 52 : mx >> (1 - ex);
    return fromBits(bits | sign);
}

std::int32_t decode(std::string_view text, std::size_t& at) {
    auto byte = [&](std::size_t k) { return at + k < text.size() ? std::uint8_t(text[at + k]) : 0; };
    std::uint8_t b0 = byte(0);
    if (b0 < 0x80) {
        at += 1;
        return b0;
    }
    // Length and the allowed range of the second byte, which excludes
    // overlong forms, surrogates and code points past U+10FFFF.
    int n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 == 0xE0) n = 3, lo = 0xA0;
    else if (b0 == 0xED) n = 3, hi = 0x9F;
    else if (b0 >= 0xE1 && b0 <= 0xEF) n = 3;
    else if (b0 == 0xF0) n = 4, lo = 0x90;
    else if (b0 == 0xF4) n = 4, hi = 0x8F;
    else if (b0 >= 0xF1 && b0 <= 0xF3) n = 4;
    bool ok = n > 0 && byte(1) >= lo && byte(1) <= hi;
    for (int k = 2; ok && k < n; k++) ok = byte(k) >= 0x80 && byte(k) <= 0xBF;
    if (!ok) {
        at += 1;
        return 0xFFFD;
    }
    std::int32_t code = b0 & (0x7F >> n);
    for (int k = 1; k < n; k++) code = code << 6 | (byte(k) & 0x3F);
    at += n;
    return code;
}

}  // namespace piece
