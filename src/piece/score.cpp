#include "score.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace piece {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// The instruments: a note's value at time t inside it, phase u = w * t.
double pluckValue(double t, double u, double) {
    const double a = std::min(1.0, t / 0.013);
    return a * ((maths::sin(u) * maths::exp(-2.6 * t) + (0.43 * maths::sin(2.01 * u)) * maths::exp(-5.1 * t)) +
                (0.17 * maths::sin(4.09 * u)) * maths::exp(-8 * t));
}

double bassValue(double t, double u, double duration) {
    const double envelope =
        (std::min(1.0, t / 0.06) * std::min(1.0, (duration - t) / 0.17)) * maths::exp(-0.65 * t);
    return envelope * (maths::sin(u) + 0.22 * maths::sin(2 * u));
}

double padValue(double t, double u, double duration) {
    const double envelope = maths::pow(maths::sin((t * pi) / duration), 1.2);
    return ((0.64 * maths::sin(u) + 0.24 * maths::sin(1.003 * u)) + 0.1 * maths::sin(3 * u)) * envelope;
}

// The pitch sweep ignores the note's frequency.
double kickValue(double t, double, double) {
    const double envelope = std::min(1.0, t / 0.004) * maths::exp(-12 * t);
    return envelope * maths::sin((1.6 * (1 - maths::exp(-32 * t)) + 48 * t) * twoPi);
}

// A note's value at its frame i, before gain and pan.
template <double (*instrument)(double, double, double)>
auto valueOf(double frequency, double duration) {
    const double w = twoPi * frequency;
    return [=](long long i) {
        const double t = double(i) / rate;
        return instrument(t, w * t, duration);
    };
}

// Calls f with the note's value(i); an unknown kind never calls f.
template <class F>
void withValue(int kind, double frequency, double duration, F f) {
    switch (kind) {
    case pluck: return f(valueOf<pluckValue>(frequency, duration));
    case bass: return f(valueOf<bassValue>(frequency, duration));
    case pad: return f(valueOf<padValue>(frequency, duration));
    case kick: return f(valueOf<kickValue>(frequency, duration));
    }
}

// Where a note lands: frames s0 + i of the buffer for i in [begin, end).
struct placement {
    long long s0 = 0, begin = 0, end = 0;
    double left = 0, right = 0;
};

placement place(std::size_t size, double start, double duration, double gain, double pan) {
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
    return p;
}

template <class Value>
void render(std::span<double> buffer, const placement& p, Value value) {
    for (long long i = p.begin; i < p.end; ++i) {
        const double v = value(i);
        double* frame = &buffer[2 * std::size_t(p.s0 + i)];
        frame[0] += v * p.left;
        frame[1] += v * p.right;
    }
}

struct note {
    double start, duration, frequency, gain, pan;
    int kind;
};

// The score repeats itself every eight bars, so its 329 notes are only 46
// waveforms: kind, length and frequency fix a note's values before gain and
// pan. A waveform heard again is kept for its next use while the waveforms
// kept fit in the size of the image that the bus allocates afterwards, so the
// peak memory stays the mix and the image; when they do not, the one needed
// last makes way.
struct waveforms {
    static constexpr std::size_t never = SIZE_MAX;

    struct waveform {
        int kind;
        double duration, frequency;
        std::vector<double> values;   // empty while not kept
        std::size_t nextUse = never;  // the next note that sounds it
    };

    const std::vector<note>& notes;
    std::vector<waveform> all;
    std::vector<std::size_t> which, next;  // for each note: its waveform, the next note with it
    std::size_t room = imageSize / sizeof(double);  // values that may still be kept

    explicit waveforms(const std::vector<note>& score) : notes(score), which(score.size()), next(score.size()) {
        for (std::size_t j = 0; j < notes.size(); ++j) {
            const note& n = notes[j];
            auto same = [&](const waveform& f) {
                return f.kind == n.kind && f.duration == n.duration && f.frequency == n.frequency;
            };
            const auto found = std::find_if(all.begin(), all.end(), same);
            which[j] = std::size_t(found - all.begin());
            if (found == all.end()) all.push_back({n.kind, n.duration, n.frequency, {}});
        }
        for (std::size_t j = notes.size(); j-- > 0;) {
            next[j] = all[which[j]].nextUse;
            all[which[j]].nextUse = j;
        }
    }

    void release(waveform& f) {
        room += f.values.size();
        f.values = std::vector<double>();
    }

    // Frees room for more values, giving up kept waveforms needed after `until`.
    bool makeRoom(std::size_t more, std::size_t until) {
        while (more > room) {
            waveform* last = nullptr;
            for (waveform& f : all)
                if (!f.values.empty() && (!last || f.nextUse > last->nextUse)) last = &f;
            if (!last || last->nextUse <= until) return false;
            release(*last);
        }
        room -= more;
        return true;
    }

    // Adds note j with the same samples as addVoice.
    void add(std::span<double> buffer, std::size_t j) {
        const note& n = notes[j];
        waveform& f = all[which[j]];
        f.nextUse = next[j];
        const placement p = place(buffer.size(), n.start, n.duration, n.gain, n.pan);
        const auto needed = std::size_t(p.end);
        if (f.values.size() < needed) {
            release(f);
            if (f.nextUse != never && makeRoom(needed, f.nextUse)) {
                f.values.reserve(needed);
                withValue(n.kind, n.frequency, n.duration, [&](auto value) {
                    for (std::size_t i = 0; i < needed; ++i) f.values.push_back(value((long long)i));
                });
            }
        }
        if (f.values.size() >= needed)
            render(buffer, p, [&](long long i) { return f.values[std::size_t(i)]; });
        else
            withValue(n.kind, n.frequency, n.duration, [&](auto value) { render(buffer, p, value); });
        if (f.nextUse == never) release(f);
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
    const placement p = place(buffer.size(), start, duration, gain, pan);
    withValue(kind, frequency, duration, [&](auto value) { render(buffer, p, value); });
}

double hz(int note) { return 440 * maths::exp2(double(note - 69) / 12); }

std::vector<std::uint8_t> wavImage(std::size_t frames) {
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
    return image;
}

std::vector<std::uint8_t> master(std::span<double> mix) {
    const std::size_t frames = mix.size() / 2;
    std::vector<std::uint8_t> image = wavImage(frames);
    const std::size_t delay = 10'800;  // 0.45 s
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double g = fadeWindow(t, 0, 1, 68.3, 72 - 68.3);
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t k = 2 * i + c;
            if (i >= delay) mix[k] = 0.24 * mix[2 * (i - delay) + 1 - c] + mix[k];
            const double y = 30000 * (maths::tanh(mix[k] * 1.9) * g);
            // |y| <= 30000 fits 16 bits; a NaN in the mix becomes silence rather than an
            // out-of-range conversion.
            const double r = std::isnan(y) ? 0 : std::round(y);
            put16(image, 44 + 2 * k, std::uint16_t(static_cast<std::int16_t>(r)));
        }
    }
    return image;
}

std::vector<std::uint8_t> soundtrack() {
    std::vector<note> notes;
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        notes.push_back({start, duration, frequency, gain, pan, kind});
    });
    std::vector<double> mix(mixLength);
    {
        waveforms kept(notes);  // gone before the image exists
        for (std::size_t j = 0; j < notes.size(); ++j) kept.add(mix, j);
    }
    return master(mix);
}

}  // namespace piece
