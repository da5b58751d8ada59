#include "reuse.hpp"

#include "bus.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace piece::synth {

namespace {

// A waveform's values held over blocks first to last, `offset` doubles into place `where`.
enum place { image, arena };
struct run {
    std::size_t waveform, first, last, offset, length;
    place where = image;
};

// Two notes of one waveform, the later taking its values from the earlier one after `wait` frames.
struct link {
    std::size_t from, to;
    long long wait;
};

std::size_t blockOf(long long frame) { return std::size_t(frame) / delay; }

// Doubles of the image (`imageBytes` of samples) still free while block `last` is added: the bus
// has written the blocks before it, and the room kept for this one.
std::size_t roomInImage(std::size_t imageBytes, std::size_t last) {
    const std::size_t written = (last + 1) * delay * 4;
    return imageBytes > written ? (imageBytes - written) / sizeof(double) : 0;
}

// Places r at the lowest offset where it fits beside the runs held at the same time, in the
// image if it can, else in the arena.
bool fit(run& r, const std::vector<run>& others, std::size_t imageBytes, std::size_t arenaLimit) {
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
        const std::size_t room = where == image ? roomInImage(imageBytes, r.last) : arenaLimit / sizeof(double);
        if (r.offset + r.length <= room) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<std::uint8_t[]> planReuse(std::vector<note>& notes, std::span<std::uint8_t> samples,
                                          std::size_t arenaLimit) {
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

    std::vector<run> runs;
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
        if (!fit(joined, others, samples.size(), arenaLimit)) continue;
        others.push_back(joined);
        runs = std::move(others);
        reads[l.to] = lends[l.from] = true;
    }

    std::size_t used = 0;
    for (const run& r : runs)
        if (r.where == arena) used = std::max(used, r.offset + r.length);
    std::unique_ptr<std::uint8_t[]> own(new std::uint8_t[used * sizeof(double)]);
    std::uint8_t* const end = samples.data() + samples.size();  // image runs lie below it
    for (std::size_t j = 0; j < notes.size(); ++j) {
        if (!reads[j] && !lends[j]) continue;
        const std::size_t block = blockOf(notes[j].s0 + notes[j].begin);
        for (const run& r : runs)
            if (r.waveform == waveform[j] && r.first <= block && block <= r.last)
                notes[j].kept = r.where == arena ? &own[r.offset * sizeof(double)]
                                                 : end - (r.offset + r.length) * sizeof(double);
        notes[j].computes = !reads[j];
    }
    return own;
}

}  // namespace piece::synth
