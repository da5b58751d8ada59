// The synthesizer as first written: each note's samples evaluated where they
// stand, with the piece's own sines, exponentials, power and tanh, into one
// 72 s mix. The referee for the optimised synthesizer and the baseline of its
// benchmarks.
#include "reference.hpp"

#include "maths.hpp"
#include "score.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace reference {

using namespace piece;

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// One sample of a note before gain and pan: t is seconds since its start and u the phase in
// radians. An unlisted kind gives 0, though addVoice() turns those away first.
double value(int kind, double t, double u, double duration) {
    switch (kind) {
    case pluck: {
        // A linear attack over 13 ms, so the note does not start with a click: t = 0.0065 gives
        // 0.5.
        double a = std::min(1.0, t / 0.013);
        return a * ((maths::sin(u) * maths::exp(-2.6 * t) + (0.43 * maths::sin(2.01 * u)) * maths::exp(-5.1 * t)) +
                    (0.17 * maths::sin(4.09 * u)) * maths::exp(-8 * t));
    }
    case bass: {
        // The second ramp brings the note to zero over its last 0.17 s; for a duration of 1.9 it
        // starts at 1.73.
        double envelope =
            (std::min(1.0, t / 0.06) * std::min(1.0, (duration - t) / 0.17)) * maths::exp(-0.65 * t);
        return envelope * (maths::sin(u) + 0.22 * maths::sin(2 * u));
    }
    case pad: {
        // Half a sine over the whole note. As t stays within the duration, the base of the power
        // is not negative.
        double envelope = maths::pow(maths::sin((t * pi) / duration), 1.2);
        return ((0.64 * maths::sin(u) + 0.24 * maths::sin(1.003 * u)) + 0.1 * maths::sin(3 * u)) * envelope;
    }
    case kick: {
        double envelope = std::min(1.0, t / 0.004) * maths::exp(-12 * t);
        // The frequency is the slope of the bracket, 51.2 * exp(-32t) + 48, so the pitch drops
        // from 99.2 Hz towards 48. The phase passed in u is not used.
        return envelope * maths::sin((1.6 * (1 - maths::exp(-32 * t)) + 48 * t) * twoPi);
    }
    }
    return 0;
}

}  // namespace

void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind) {
    const auto frames = static_cast<long long>(buffer.size() / 2);
    const double first = start * rate;
    // Bounds on the doubles themselves keep the integer conversions in range.
    if (kind < pluck || kind > kick || !(duration > 0) || !(first < double(frames)) || !(first > -0x1p53))
        return;
    const auto s0 = static_cast<long long>(first);
    const long long room = frames - s0;
    const double length = duration * rate;
    // Compared as doubles first, so a huge duration is cut to the room left instead of being
    // converted.
    const long long n = length < double(room) ? static_cast<long long>(length) : room;

    // Constant power panning: the squares add up to gain squared. Pan 0.6 gives 0.447 and 0.894 of
    // gain; pan must lie in -1 to 1 for both roots to be real.
    const double left = std::sqrt((1 - pan) * 0.5) * gain;
    const double right = std::sqrt((1 + pan) * 0.5) * gain;
    const double w = twoPi * frequency;
    // A note starting before the mix skips its early samples but keeps its own time: s0 = -100
    // begins at i = 100, in frame 0.
    for (long long i = s0 < 0 ? -s0 : 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double v = value(kind, t, w * t, duration);
        double* frame = &buffer[2 * std::size_t(s0 + i)];
        frame[0] += v * left;
        frame[1] += v * right;
    }
}

std::vector<std::uint8_t> master(std::span<double> mix) {
    const std::size_t frames = mix.size() / 2;
    std::vector<std::uint8_t> image = wavImage(frames);

    const std::size_t delay = 10'800;  // 0.45 s
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double g = ease(t, 0, 1) * (1 - ease(t, 68.3, 72 - 68.3));
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t k = 2 * i + c;
            // The echo crosses channels and reads samples that already carry echoes, so i must
            // ascend. A left impulse returns on the right at 0.24, then on the left at 0.0576.
            if (i >= delay) mix[k] = 0.24 * mix[2 * (i - delay) + 1 - c] + mix[k];
            const double y = 30000 * (maths::tanh(mix[k] * 1.9) * g);
            // |y| <= 30000 fits 16 bits; a NaN in the mix becomes silence rather than an
            // out-of-range conversion.
            const double r = std::isnan(y) ? 0 : std::round(y);
            // Going through 16 unsigned bits makes the shift well defined for negatives. The low
            // byte goes first: -2 is stored as FE FF.
            const auto sample = std::uint16_t(static_cast<std::int16_t>(r));
            image[44 + 2 * k] = std::uint8_t(sample);
            image[44 + 2 * k + 1] = std::uint8_t(sample >> 8);
        }
    }
    return image;
}

std::vector<std::uint8_t> soundtrack() {
    std::vector<double> mix(mixLength);
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        addVoice(mix, start, duration, frequency, gain, pan, kind);
    });
    return master(mix);
}

}  // namespace reference
