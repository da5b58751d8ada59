#include "score.hpp"

#include "scene.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// Each instrument is an envelope, which depends only on the time t inside the
// note and the note's length, and a wave of the phase u shaped by it.
struct pluckEnvelope {
    double attack, decay1, decay2, decay3;  // one decay a partial
};

pluckEnvelope pluckAt(double t, double) {
    return {std::min(1.0, t / 0.013), std::exp(-2.6 * t), std::exp(-5.1 * t), std::exp(-8 * t)};
}
double pluckWave(double u, const pluckEnvelope& e) {
    return e.attack * ((std::sin(u) * e.decay1 + (0.43 * std::sin(2.01 * u)) * e.decay2) +
                       (0.17 * std::sin(4.09 * u)) * e.decay3);
}

double bassAt(double t, double duration) {
    return (std::min(1.0, t / 0.06) * std::min(1.0, (duration - t) / 0.17)) * std::exp(-0.65 * t);
}
double bassWave(double u, double e) { return e * (std::sin(u) + 0.22 * std::sin(2 * u)); }

double padAt(double t, double duration) { return std::pow(std::sin((t * pi) / duration), 1.2); }
double padWave(double u, double e) {
    return ((0.64 * std::sin(u) + 0.24 * std::sin(1.003 * u)) + 0.1 * std::sin(3 * u)) * e;
}

// The kick's pitch sweep ignores the note's frequency, so its envelope is the whole sound.
double kickAt(double t, double) {
    return (std::min(1.0, t / 0.004) * std::exp(-12 * t)) *
           std::sin((1.6 * (1 - std::exp(-32 * t)) + 48 * t) * twoPi);
}
double kickWave(double, double e) { return e; }

// Where a note lands: frames s0 + i for i in [begin, end) of the buffer.
struct placement {
    long long s0 = 0, begin = 0, end = 0;
    double left = 0, right = 0, w = 0;
};

placement place(std::size_t size, double start, double duration, double frequency, double gain, double pan) {
    const auto frames = static_cast<long long>(size / 2);
    const double first = start * rate;
    // Bounds on the doubles themselves keep the integer conversions in range.
    if (!(duration > 0) || !(first < double(frames)) || !(first > -0x1p53)) return {};
    placement p;
    p.s0 = static_cast<long long>(first);
    const long long room = frames - p.s0;
    const double length = duration * rate;
    p.end = length < double(room) ? static_cast<long long>(length) : room;
    p.begin = std::min(p.s0 < 0 ? -p.s0 : 0, p.end);
    p.left = std::sqrt((1 - pan) * 0.5) * gain;
    p.right = std::sqrt((1 + pan) * 0.5) * gain;
    p.w = twoPi * frequency;
    return p;
}

// envelope(i, t) gives the envelope at frame i of the note, t = i / rate.
template <class Envelope, class Wave>
void render(std::span<double> buffer, const placement& p, Envelope envelope, Wave wave) {
    for (long long i = p.begin; i < p.end; ++i) {
        const double t = double(i) / rate;
        const double v = wave(p.w * t, envelope(i, t));
        double* frame = &buffer[2 * std::size_t(p.s0 + i)];
        frame[0] += v * p.left;
        frame[1] += v * p.right;
    }
}

template <class At, class Wave>
void renderComputed(std::span<double> buffer, const placement& p, double duration, At at, Wave wave) {
    render(buffer, p, [&](long long, double t) { return at(t, duration); }, wave);
}

// The score's notes come in a handful of lengths, and an envelope depends only
// on the time inside the note and its length: each one is computed once per
// kind and length, then read back by every note that shares it.
template <class E>
struct tables {
    std::vector<std::pair<double, std::vector<E>>> byLength;

    // The envelope of a note of this length, at least for frames [0, frames).
    template <class At>
    const std::vector<E>& get(double duration, long long frames, At at) {
        auto found = std::find_if(byLength.begin(), byLength.end(), [&](auto& e) { return e.first == duration; });
        if (found == byLength.end()) found = byLength.insert(byLength.end(), {duration, {}});
        std::vector<E>& table = found->second;
        if (table.size() < std::size_t(frames)) table.reserve(std::size_t(frames));
        for (std::size_t i = table.size(); i < std::size_t(frames); ++i) table.push_back(at(double(i) / rate, duration));
        return table;
    }
};

struct shared {
    tables<pluckEnvelope> plucks;
    tables<double> basses, pads, kicks;

    template <class E, class At, class Wave>
    static void render(std::span<double> buffer, const placement& p, double duration, tables<E>& cache, At at,
                       Wave wave) {
        if (p.begin >= p.end) return;
        const std::vector<E>& table = cache.get(duration, p.end, at);
        ::render(buffer, p, [&](long long i, double) { return table[std::size_t(i)]; }, wave);
    }

    // The same samples as addVoice.
    void add(std::span<double> buffer, double start, double duration, double frequency, double gain, double pan,
             int kind) {
        const placement p = place(buffer.size(), start, duration, frequency, gain, pan);
        switch (kind) {
        case pluck: return render(buffer, p, duration, plucks, pluckAt, pluckWave);
        case bass: return render(buffer, p, duration, basses, bassAt, bassWave);
        case pad: return render(buffer, p, duration, pads, padAt, padWave);
        case kick: return render(buffer, p, duration, kicks, kickAt, kickWave);
        }
    }
};

void put16(std::vector<std::uint8_t>& image, std::size_t at, unsigned v) {
    image[at] = std::uint8_t(v);
    image[at + 1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    put16(image, at, v & 0xffff);
    put16(image, at + 2, v >> 16);
}

void putText(std::vector<std::uint8_t>& image, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + std::ptrdiff_t(at));
}

}  // namespace

void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind) {
    const placement p = place(buffer.size(), start, duration, frequency, gain, pan);
    switch (kind) {
    case pluck: return renderComputed(buffer, p, duration, pluckAt, pluckWave);
    case bass: return renderComputed(buffer, p, duration, bassAt, bassWave);
    case pad: return renderComputed(buffer, p, duration, padAt, padWave);
    case kick: return renderComputed(buffer, p, duration, kickAt, kickWave);
    }
}

double hz(int note) { return 440 * std::pow(2.0, double(note - 69) / 12); }

std::vector<std::uint8_t> master(std::span<double> mix) {
    const std::size_t frames = mix.size() / 2;
    const std::size_t data = frames * 4;
    std::vector<std::uint8_t> image(44 + data);

    putText(image, 0, "RIFF");
    put32(image, 4, std::uint32_t(image.size() - 8));
    putText(image, 8, "WAVEfmt ");
    put32(image, 16, 16);
    put16(image, 20, 1);  // integer PCM
    put16(image, 22, 2);
    put32(image, 24, rate);
    put32(image, 28, rate * 4);
    put16(image, 32, 4);
    put16(image, 34, 16);
    putText(image, 36, "data");
    put32(image, 40, std::uint32_t(data));

    const std::size_t delay = 10'800;  // 0.45 s
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double g = ease(t, 0, 1) * (1 - ease(t, 68.3, 72 - 68.3));
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t k = 2 * i + c;
            if (i >= delay) mix[k] = 0.24 * mix[2 * (i - delay) + 1 - c] + mix[k];
            const double y = 30000 * (std::tanh(mix[k] * 1.9) * g);
            // |y| <= 30000 fits 16 bits; a NaN in the mix becomes silence rather than an
            // out-of-range conversion.
            const double r = std::isnan(y) ? 0 : std::round(y);
            put16(image, 44 + 2 * k, std::uint16_t(static_cast<std::int16_t>(r)));
        }
    }
    return image;
}

std::vector<std::uint8_t> soundtrack() {
    std::vector<double> mix(mixLength);
    {
        // Gone before the image exists, so the peak stays the mix and the image.
        shared envelopes;
        play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
            envelopes.add(mix, start, duration, frequency, gain, pan, kind);
        });
    }
    return master(mix);
}
