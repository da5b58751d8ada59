#include "score.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace piece {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// Frames worked on at once: the arrays of one stretch stay in the first-level caches.
constexpr long long stretch = 1024;
// The echo's delay, 0.45 s. The bus works in blocks of this many frames, so
// every echo a block takes comes from the block before it.
constexpr std::size_t delay = 10'800;

// 0, 1, 2, ... as doubles: i0 + k formed by an exact addition rather than a conversion per frame,
// which x86-64 has no vector instruction for before AVX-512.
struct counting {
    double at[stretch];
    constexpr counting() : at() {
        for (long long k = 0; k < stretch; ++k) at[k] = double(k);
    }
};
constexpr counting steps;

// t = i / 24000 for the frames i0, i0 + 1, ... of a note. Every i is an integer far below 2^53, so
// double(i0) + k is exactly double(i0 + k).
void timesFrom(long long i0, std::span<double> t) {
    const double first = double(i0);
    for (std::size_t k0 = 0; k0 < t.size(); k0 += stretch) {
        const std::size_t m = std::min(t.size() - k0, std::size_t(stretch));
        const double from = first + double(k0);
        for (std::size_t k = 0; k < m; ++k) t[k0 + k] = (from + steps.at[k]) / rate;
    }
}

// What every note of one kind and duration has in common, frame by frame:
//   pluck  the three decays exp(-2.6t), exp(-5.1t), exp(-8t)
//   bass   the envelope (min(1, t/0.06) * min(1, (duration - t)/0.17)) * exp(-0.65t)
//   pad    the envelope sin((t pi) / duration)^1.2
//   kick   the whole value, which no frequency changes
// so that the notes themselves only add their partials' sines.
struct shape {
    int kind;
    double duration;
    std::vector<double> first, second, third;  // the second and third: the pluck's decays only

    shape(int kind, double duration, long long frames)
        : kind(kind), duration(duration), first(std::size_t(frames)) {
        std::vector<double> t(first.size());
        timesFrom(0, t);
        const std::size_t n = t.size();
        switch (kind) {
        case pluck: {
            second.resize(n);
            third.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                first[i] = -2.6 * t[i];
                second[i] = -5.1 * t[i];
                third[i] = -8 * t[i];
            }
            maths::exp(first, first);
            maths::exp(second, second);
            maths::exp(third, third);
            break;
        }
        case bass: {
            for (std::size_t i = 0; i < n; ++i) first[i] = -0.65 * t[i];
            maths::exp(first, first);
            for (std::size_t i = 0; i < n; ++i)
                first[i] = (std::min(1.0, t[i] / 0.06) * std::min(1.0, (duration - t[i]) / 0.17)) * first[i];
            break;
        }
        case pad: {
            for (std::size_t i = 0; i < n; ++i) first[i] = (t[i] * pi) / duration;
            maths::sin(first, first);
            maths::pow(first, 1.2, first);
            break;
        }
        case kick: {
            std::vector<double> sweep(n);
            for (std::size_t i = 0; i < n; ++i) {
                first[i] = -12 * t[i];
                sweep[i] = -32 * t[i];
            }
            maths::exp(first, first);
            maths::exp(sweep, sweep);
            for (std::size_t i = 0; i < n; ++i) sweep[i] = (1.6 * (1 - sweep[i]) + 48 * t[i]) * twoPi;
            maths::sin(sweep, sweep);
            for (std::size_t i = 0; i < n; ++i) first[i] = (std::min(1.0, t[i] / 0.004) * first[i]) * sweep[i];
            break;
        }
        }
    }
};

// One note: where it lands, frames s0 + i of the buffer for i in [begin, end),
// and how it sounds.
struct note {
    long long s0 = 0, begin = 0, end = 0;
    double left = 0, right = 0;
    int kind = -1;
    double w = 0;  // the angular rate, 2 pi times the frequency
    const shape* form = nullptr;
    // The note's values kept for later notes of the same waveform, or taken
    // from an earlier one: null when neither.
    double* kept = nullptr;
    bool computes = true;  // false: its values are in `kept` already
};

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

// The arrays of one stretch.
struct scratch {
    double t[stretch], u[stretch], partials[3 * stretch], v[stretch];  // v: values not kept
};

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

// Adds the frames of note n that fall in [from, to) of the buffer; `frames`
// is the buffer's frame `from`. Values kept from an earlier note are taken as
// they are; computed ones are kept when the note has somewhere to keep them.
void addPart(const note& n, long long from, long long to, double* frames, scratch& s) {
    const long long i0 = std::max(n.begin, from - n.s0), i1 = std::min(n.end, to - n.s0);
    for (long long i = i0; i < i1; i += stretch) {
        const long long end = std::min(i + stretch, i1);
        double* v = n.kept ? n.kept + i : s.v;
        if (n.computes) valuesOf(n, i, end, v, s);
        double* at = frames + 2 * (n.s0 + i - from);
        const double left = n.left, right = n.right;  // locals: a store into `at` cannot change them
        for (long long k = 0; k < end - i; ++k) {
            at[2 * k] += v[k] * left;
            at[2 * k + 1] += v[k] * right;
        }
    }
}

// The score repeats itself, so most notes' values (before gain and pan) were
// heard before: a waveform is a kind, duration and frequency. Keeping a
// waveform's values for a later note costs its length in doubles for as long
// as they are kept, so only so much is kept at once. Each note may take its
// values from the note of its waveform before it; those links are chosen
// shortest wait first, while what is kept fits: a waveform is held from the
// first block of a run of links to the last, at a place that no waveform held
// at the same time shares. There are two places to hold values, both touched
// once: the part of the WAV image that the bus has not reached yet (free, as
// its pages must be touched anyway: from its end backwards, as far as the
// last block that the run is held for leaves), and an arena of `keptBytes`.
// Every page first touched costs a page fault, about 10 us under Wine.
struct reuse {
    static constexpr std::size_t keptBytes = 6'000'000;

    // A waveform's values held over blocks first to last, at `offset` in place `where`.
    enum place { image, arena };
    struct run {
        std::size_t waveform, first, last, offset, length;
        place where = image;
    };
    std::vector<run> runs;
    std::unique_ptr<double[]> own;  // the arena, left unzeroed: every value is written before it is read
    double* tail;                   // the image's last whole double; runs in it lie below offset 0
    std::size_t tailRoom;           // doubles from the first sample to `tail`

    reuse(std::vector<note>& notes, std::vector<std::uint8_t>& wav) {
        // The image's storage holds doubles until the bus writes its samples over them.
        const auto end = reinterpret_cast<std::uintptr_t>(wav.data() + wav.size()) / alignof(double) * alignof(double);
        tailRoom = (end - reinterpret_cast<std::uintptr_t>(wav.data() + wavHeaderSize)) / sizeof(double);
        tail = ::new (reinterpret_cast<void*>(end - tailRoom * sizeof(double))) double[tailRoom] + tailRoom;

        auto blockOf = [](long long frame) { return std::size_t(frame) / delay; };
        // Each note's waveform (kicks have none: the shape is their value).
        std::vector<std::size_t> waveform(notes.size()), length;
        std::vector<const note*> first;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            const note& n = notes[j];
            if (n.kind == kick) continue;
            auto same = [&](const note* f) { return f->form == n.form && f->w == n.w; };
            waveform[j] = std::size_t(std::find_if(first.begin(), first.end(), same) - first.begin());
            if (waveform[j] == first.size()) {
                first.push_back(&n);
                length.push_back(0);
            }
            length[waveform[j]] = std::max(length[waveform[j]], std::size_t(n.end));
        }

        struct link {
            std::size_t from, to;
            long long wait;
        };
        std::vector<link> links;
        std::vector<std::size_t> last(first.size(), SIZE_MAX);
        for (std::size_t j = 0; j < notes.size(); ++j) {
            if (notes[j].kind == kick) continue;
            std::size_t& before = last[waveform[j]];
            const note &a = notes[before == SIZE_MAX ? j : before], &b = notes[j];
            // The earlier note must have made every value the later one reads, by the time it reads it.
            if (before != SIZE_MAX && b.s0 >= a.s0 && b.begin >= a.begin && b.end <= a.end)
                links.push_back({before, j, b.s0 - a.s0});
            before = j;
        }
        // Shortest wait first, ties in the score's order.
        std::sort(links.begin(), links.end(), [](const link& x, const link& y) {
            return x.wait != y.wait ? x.wait < y.wait : x.from < y.from;
        });

        std::vector<bool> reads(notes.size()), lends(notes.size());
        for (const link& l : links) {
            const std::size_t w = waveform[l.from];
            const note &a = notes[l.from], &b = notes[l.to];
            // The runs of w held while this link is become one run with it: the same values.
            run joined{w, blockOf(a.s0 + a.begin), blockOf(b.s0 + b.end - 1), 0, length[w]};
            std::vector<run> others;
            for (const run& r : runs) {
                if (r.waveform == w && r.first <= joined.last && r.last >= joined.first) {
                    joined.first = std::min(joined.first, r.first);
                    joined.last = std::max(joined.last, r.last);
                } else {
                    others.push_back(r);
                }
            }
            if (!fit(joined, others)) continue;
            others.push_back(joined);
            runs = std::move(others);
            reads[l.to] = lends[l.from] = true;
        }

        std::size_t used = 0;
        for (const run& r : runs)
            if (r.where == arena) used = std::max(used, r.offset + r.length);
        own.reset(new double[used]);
        for (std::size_t j = 0; j < notes.size(); ++j) {
            if (!reads[j] && !lends[j]) continue;
            const std::size_t block = blockOf(notes[j].s0 + notes[j].begin);
            for (const run& r : runs)
                if (r.waveform == waveform[j] && r.first <= block && block <= r.last)
                    notes[j].kept = r.where == arena ? &own[r.offset] : tail - r.offset - r.length;
            notes[j].computes = !reads[j];
        }
    }

    // Doubles of the image still free while block `last` is added: the bus has written the blocks
    // before it, and the room kept for this one.
    std::size_t roomInImage(std::size_t last) const {
        const std::size_t written = (last + 1) * delay * 4 / sizeof(double) + 1;
        return tailRoom > written ? tailRoom - written : 0;
    }

    // Places r at the lowest offset where it fits beside the runs held at the same time, in the
    // image if it can, else in the arena.
    bool fit(run& r, const std::vector<run>& others) const {
        for (place where : {image, arena}) {
            std::vector<std::pair<std::size_t, std::size_t>> taken;  // [offset, end) of each
            for (const run& o : others)
                if (o.where == where && o.first <= r.last && o.last >= r.first)
                    taken.push_back({o.offset, o.offset + o.length});
            std::sort(taken.begin(), taken.end());
            r.offset = 0;
            for (const auto& [begin, end] : taken) {
                if (r.offset + r.length <= begin) break;
                r.offset = std::max(r.offset, end);
            }
            r.where = where;
            if (r.offset + r.length <= (where == image ? roomInImage(r.last) : keptBytes / sizeof(double))) return true;
        }
        return false;
    }
};

void put16(std::uint8_t* at, unsigned v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    put16(&image[at], v & 0xffff);
    put16(&image[at + 2], v >> 16);
}

void putText(std::vector<std::uint8_t>& image, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + std::ptrdiff_t(at));
}

// round(y), halves away from zero, as a 16-bit sample; |y| <= 30000 always,
// and anything else (a NaN from the mix) is silence. Exact: y - trunc(y) is.
std::int16_t sampleOf(double y) {
    const double inRange = y >= -30000 && y <= 30000 ? y : 0;  // a select, not a branch: the loop vectorises
    int r = int(inRange);
    const double rest = inRange - r;
    r += int(rest >= 0.5) - int(rest <= -0.5);
    return std::int16_t(r);
}

// The bus over one block of the mix, at most `delay` frames from frame
// `first`: the echo from `earlier` (the block a delay before, its own echo
// added; null before frame `delay`) added into the block, then each sample
// saturated, faded and stored at `samples`, the block's place in the image.
void masterBlock(std::span<double> block, const double* earlier, std::size_t first, std::uint8_t* samples) {
    if (earlier)
        for (std::size_t k = 0; k < block.size(); k += 2) {
            block[k] = 0.24 * earlier[k + 1] + block[k];
            block[k + 1] = 0.24 * earlier[k] + block[k + 1];
        }
    double saturated[2 * stretch], gains[stretch];
    for (std::size_t k0 = 0; k0 < block.size(); k0 += 2 * stretch) {
        const std::size_t m = std::min(block.size() - k0, std::size_t(2 * stretch));
        for (std::size_t k = 0; k < m; ++k) saturated[k] = block[k0 + k] * 1.9;
        maths::tanh({saturated, m}, {saturated, m});
        for (std::size_t f = 0; f < m / 2; ++f) {
            const double t = double(first + k0 / 2 + f) / rate;
            // From 1 s to 68.3 s both eases are clipped to their ends and the window is exactly 1.
            gains[f] = t >= 1 && t <= 68.3 ? 1.0 : fadeWindow(t, 0, 1, 68.3, 72 - 68.3);
        }
        std::int32_t values[2 * stretch];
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

}  // namespace

void addVoice(std::span<double> buffer, double start, double duration, double frequency,
              double gain, double pan, int kind) {
    note n = place(buffer.size(), start, duration, frequency, gain, pan, kind);
    if (n.begin >= n.end) return;
    const shape form(kind, duration, n.end);
    n.form = &form;
    const auto s = std::make_unique<scratch>();  // 48 KB: off the stack
    addPart(n, n.s0 + n.begin, n.s0 + n.end, &buffer[2 * std::size_t(n.s0 + n.begin)], *s);
}

double hz(int note) { return 440 * maths::exp2(double(note - 69) / 12); }

std::vector<std::uint8_t> wavImage(std::size_t frames) {
    const std::size_t data = frames * 4;
    std::vector<std::uint8_t> image(wavHeaderSize + data);
    putText(image, 0, "RIFF");
    put32(image, 4, std::uint32_t(image.size() - 8));
    putText(image, 8, "WAVEfmt ");
    put32(image, 16, 16);
    put16(&image[20], 1);  // integer PCM
    put16(&image[22], 2);
    put32(image, 24, rate);
    put32(image, 28, rate * 4);
    put16(&image[32], 4);
    put16(&image[34], 16);
    putText(image, 36, "data");
    put32(image, 40, std::uint32_t(data));
    return image;
}

std::vector<std::uint8_t> master(std::span<double> mix) {
    const std::size_t frames = mix.size() / 2;
    std::vector<std::uint8_t> image = wavImage(frames);
    for (std::size_t first = 0; first < frames; first += delay) {
        const std::size_t count = std::min(delay, frames - first);
        masterBlock(mix.subspan(2 * first, 2 * count), first >= delay ? &mix[2 * (first - delay)] : nullptr, first,
                    &image[wavHeaderSize + 4 * first]);
    }
    return image;
}

std::vector<std::uint8_t> soundtrack() {
    // The notes in the score's order, which is the order of every sample's sum,
    // and the six shapes they share.
    std::vector<note> notes;
    std::deque<shape> forms;  // a deque: no shape moves while notes point at it
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        note n = place(mixLength, start, duration, frequency, gain, pan, kind);
        if (n.begin >= n.end) return;
        auto same = [&](const shape& f) { return f.kind == kind && f.duration == duration; };
        auto form = std::find_if(forms.begin(), forms.end(), same);
        if (form == forms.end()) form = forms.emplace(forms.end(), kind, duration, std::int64_t(duration * rate));
        n.form = &*form;
        notes.push_back(n);
    });

    // The mix a block at a time, each block mastered as soon as every note has
    // been added into it: only this block and the one before it (its echo) are
    // held, not the 27.6 MB of the whole mix.
    const auto frames = static_cast<long long>(mixLength / 2);
    std::vector<std::uint8_t> image = wavImage(mixLength / 2);
    const reuse kept(notes, image);  // where the notes' kept values lie
    std::vector<double> two(4 * delay);
    double *block = two.data(), *before = block + 2 * delay;
    const auto s = std::make_unique<scratch>();  // 48 KB: off the stack
    for (long long first = 0; first < frames; first += delay) {
        const long long last = std::min(first + (long long)delay, frames);
        std::fill(block, block + 2 * delay, 0.0);
        for (const note& n : notes)
            if (n.s0 + n.begin < last && n.s0 + n.end > first) addPart(n, first, last, block, *s);
        masterBlock({block, std::size_t(2 * (last - first))}, first >= (long long)delay ? before : nullptr,
                    std::size_t(first), &image[wavHeaderSize + 4 * std::size_t(first)]);
        std::swap(block, before);
    }
    return image;
}

}  // namespace piece
