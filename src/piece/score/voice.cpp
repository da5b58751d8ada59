#include "voice.hpp"

#include "maths.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace piece {
namespace synth {

namespace {

// 0, 1, 2, ... as doubles: i0 + k formed by an exact addition rather than a conversion per frame,
// which x86-64 has no vector instruction for before AVX-512.
struct counting {
    double at[stretch];
    constexpr counting() : at() {
        for (long long k = 0; k < stretch; ++k) at[k] = double(k);
    }
};
constexpr counting steps;

// The values of frames i0 to i1 (at most a stretch) of note n, before gain
// and pan, into v.
void valuesOf(const note& n, long long i0, long long i1, double* v, scratch& s) {
    const std::size_t m = std::size_t(i1 - i0);
    const shape& f = *n.form;
    double *t = s.t, *u = s.u;
    double *p1 = s.partials, *p2 = p1 + m, *p3 = p2 + m;
    timesFrom(i0, {t, m});
    for (std::size_t k = 0; k < m; ++k) u[k] = n.w * t[k];
    const double* e = f.first.data() + i0;
    switch (n.kind) {
    case pluck: {
        const double *e2 = f.second.data() + i0, *e3 = f.third.data() + i0;
        for (std::size_t k = 0; k < m; ++k) {
            p1[k] = u[k];
            p2[k] = 2.01 * u[k];
            p3[k] = 4.09 * u[k];
        }
        maths::sin({p1, 3 * m}, {p1, 3 * m});
        for (std::size_t k = 0; k < m; ++k) {
            const double a = std::min(1.0, t[k] / 0.013);
            v[k] = a * ((p1[k] * e[k] + (0.43 * p2[k]) * e2[k]) + (0.17 * p3[k]) * e3[k]);
        }
        break;
    }
    case bass:
        for (std::size_t k = 0; k < m; ++k) {
            p1[k] = u[k];
            p2[k] = 2 * u[k];
        }
        maths::sin({p1, 2 * m}, {p1, 2 * m});
        for (std::size_t k = 0; k < m; ++k) v[k] = e[k] * (p1[k] + 0.22 * p2[k]);
        break;
    case pad:
        for (std::size_t k = 0; k < m; ++k) {
            p1[k] = u[k];
            p2[k] = 1.003 * u[k];
            p3[k] = 3 * u[k];
        }
        maths::sin({p1, 3 * m}, {p1, 3 * m});
        for (std::size_t k = 0; k < m; ++k) v[k] = ((0.64 * p1[k] + 0.24 * p2[k]) + 0.1 * p3[k]) * e[k];
        break;
    case kick:
        std::copy(e, e + m, v);
        break;
    }
}

}  // namespace

// Every i is an integer far below 2^53, so double(i0) + k is exactly double(i0 + k).
void timesFrom(long long i0, std::span<double> t) {
    const double first = double(i0);
    for (std::size_t k0 = 0; k0 < t.size(); k0 += stretch) {
        const std::size_t m = std::min(t.size() - k0, std::size_t(stretch));
        const double from = first + double(k0);
        for (std::size_t k = 0; k < m; ++k) t[k0 + k] = (from + steps.at[k]) / rate;
    }
}

// A stretch at a time, so that no array of the shape's whole length is held beside it.
shape::shape(int kind, double duration, long long frames, scratch& s)
    : kind(kind), duration(duration), first(std::size_t(frames)) {
    const std::size_t n = first.size();
    if (kind == pluck) {
        second.resize(n);
        third.resize(n);
    }
    for (std::size_t k0 = 0; k0 < n; k0 += stretch) {
        const std::size_t m = std::min(n - k0, std::size_t(stretch));
        const double* t = s.t;
        timesFrom(std::int64_t(k0), {s.t, m});
        const std::span<double> a{first.data() + k0, m};
        switch (kind) {
        case pluck: {
            const std::span<double> b{second.data() + k0, m}, c{third.data() + k0, m};
            for (std::size_t i = 0; i < m; ++i) {
                a[i] = -2.6 * t[i];
                b[i] = -5.1 * t[i];
                c[i] = -8 * t[i];
            }
            maths::exp(a, a);
            maths::exp(b, b);
            maths::exp(c, c);
            break;
        }
        case bass:
            for (std::size_t i = 0; i < m; ++i) a[i] = -0.65 * t[i];
            maths::exp(a, a);
            for (std::size_t i = 0; i < m; ++i)
                a[i] = (std::min(1.0, t[i] / 0.06) * std::min(1.0, (duration - t[i]) / 0.17)) * a[i];
            break;
        case pad:
            for (std::size_t i = 0; i < m; ++i) a[i] = (t[i] * pi) / duration;
            maths::sin(a, a);
            maths::pow(a, 1.2, a);
            break;
        case kick: {
            const std::span<double> sweep{s.u, m};
            for (std::size_t i = 0; i < m; ++i) {
                a[i] = -12 * t[i];
                sweep[i] = -32 * t[i];
            }
            maths::exp(a, a);
            maths::exp(sweep, sweep);
            for (std::size_t i = 0; i < m; ++i) sweep[i] = (1.6 * (1 - sweep[i]) + 48 * t[i]) * twoPi;
            maths::sin(sweep, sweep);
            for (std::size_t i = 0; i < m; ++i) a[i] = (std::min(1.0, t[i] / 0.004) * a[i]) * sweep[i];
            break;
        }
        }
    }
}

note place(std::size_t size, double start, double duration, double frequency, double gain, double pan, int kind) {
    const auto frames = static_cast<long long>(size / 2);
    const double first = start * rate;
    // Bounds on the doubles themselves keep the integer conversions in range.
    if (kind < pluck || kind > kick || !(duration > 0) || !(first < double(frames)) || !(first > -0x1p53))
        return {};
    note n;
    n.s0 = static_cast<long long>(first);
    const long long room = frames - n.s0;
    const double length = duration * rate;
    n.end = length < double(room) ? static_cast<long long>(length) : room;
    n.begin = std::min(n.s0 < 0 ? -n.s0 : 0, n.end);
    n.left = std::sqrt((1 - pan) * 0.5) * gain;
    n.right = std::sqrt((1 + pan) * 0.5) * gain;
    n.kind = kind;
    n.w = twoPi * frequency;
    return n;
}

// Kept values go in and out by memcpy: they lie in byte storage (the image's, or the arena's), and
// a note that takes them adds them from there, with no copy between.
void addPart(const note& n, long long from, long long to, double* frames, scratch& s) {
    const long long i0 = std::max(n.begin, from - n.s0), i1 = std::min(n.end, to - n.s0);
    const double left = n.left, right = n.right;  // locals: a store into `frames` cannot change them
    for (long long i = i0; i < i1; i += stretch) {
        const std::size_t m = std::size_t(std::min(i + stretch, i1) - i);
        std::uint8_t* kept = n.kept ? n.kept + std::size_t(i) * sizeof(double) : nullptr;
        if (n.computes) {
            valuesOf(n, i, i + (long long)m, s.v, s);
            if (kept) std::memcpy(kept, s.v, m * sizeof(double));
        }
        const auto* values = n.computes ? reinterpret_cast<const std::uint8_t*>(s.v) : kept;
        double* at = frames + 2 * (n.s0 + i - from);
        for (std::size_t k = 0; k < m; ++k) {
            double v;
            std::memcpy(&v, values + k * sizeof(double), sizeof v);
            at[2 * k] += v * left;
            at[2 * k + 1] += v * right;
        }
    }
}

}  // namespace synth

void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind) {
    using namespace synth;
    note n = place(buffer.size(), start, duration, frequency, gain, pan, kind);
    if (n.begin >= n.end) return;
    const auto s = std::make_unique<scratch>();
    const shape form(kind, duration, n.end, *s);
    n.form = &form;
    addPart(n, n.s0 + n.begin, n.s0 + n.end, &buffer[2 * std::size_t(n.s0 + n.begin)], *s);
}

double hz(int note) { return 440 * maths::exp2(double(note - 69) / 12); }

}  // namespace piece
