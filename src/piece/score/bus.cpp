#include "bus.hpp"

#include "maths.hpp"
#include "score.hpp"

#include <algorithm>

namespace piece {
namespace synth {

namespace {

// Samples worked on at once: the arrays of one chunk stay in the first-level caches.
constexpr std::size_t chunk = 2 * 1024;

// round(y), halves away from zero, as a 16-bit sample; |y| <= 30000 always,
// and anything else (a NaN from the mix) is silence. Exact: y - trunc(y) is.
std::int16_t sampleOf(double y) {
    const double inRange = y >= -30000 && y <= 30000 ? y : 0;  // a select, not a branch: the loop vectorises
    int r = int(inRange);
    const double rest = inRange - r;
    r += int(rest >= 0.5) - int(rest <= -0.5);
    return std::int16_t(r);
}

}  // namespace

void masterBlock(std::span<double> block, const double* earlier, std::size_t first, std::uint8_t* samples) {
    if (earlier)
        for (std::size_t k = 0; k < block.size(); k += 2) {
            block[k] = 0.24 * earlier[k + 1] + block[k];
            block[k + 1] = 0.24 * earlier[k] + block[k + 1];
        }
    double saturated[chunk], gains[chunk / 2];
    for (std::size_t k0 = 0; k0 < block.size(); k0 += chunk) {
        const std::size_t m = std::min(block.size() - k0, chunk);
        for (std::size_t k = 0; k < m; ++k) saturated[k] = block[k0 + k] * 1.9;
        maths::tanh({saturated, m}, {saturated, m});
        for (std::size_t f = 0; f < m / 2; ++f) {
            const double t = double(first + k0 / 2 + f) / rate;
            // From 1 s to 68.3 s both eases are clipped to their ends and the window is exactly 1.
            gains[f] = t >= 1 && t <= 68.3 ? 1.0 : fadeWindow(t, 0, 1, 68.3, 72 - 68.3);
        }
        std::int32_t values[chunk];
        for (std::size_t f = 0; f < m / 2; ++f) {
            values[2 * f] = sampleOf(30000 * (saturated[2 * f] * gains[f]));
            values[2 * f + 1] = sampleOf(30000 * (saturated[2 * f + 1] * gains[f]));
        }
        std::uint8_t* at = samples + 2 * k0;
        for (std::size_t k = 0; k < m; ++k) {
            at[2 * k] = std::uint8_t(values[k]);
            at[2 * k + 1] = std::uint8_t(values[k] >> 8);
        }
    }
}

}  // namespace synth

std::vector<std::uint8_t> master(std::span<double> mix) {
    using synth::delay;
    const std::size_t frames = mix.size() / 2;
    std::vector<std::uint8_t> image = wavImage(frames);
    for (std::size_t first = 0; first < frames; first += delay) {
        const std::size_t count = std::min(delay, frames - first);
        synth::masterBlock(mix.subspan(2 * first, 2 * count), first >= delay ? &mix[2 * (first - delay)] : nullptr,
                           first, &image[wavHeaderSize + 4 * first]);
    }
    return image;
}

}  // namespace piece
