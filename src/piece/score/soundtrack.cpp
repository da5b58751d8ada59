// The block mixing: the whole piece a block of the echo's delay at a time, each block mastered as
// soon as every note has been added into it.
#include "bus.hpp"
#include "reuse.hpp"
#include "score.hpp"
#include "soundtrack.hpp"
#include "voice.hpp"

#include <algorithm>
#include <deque>
#include <memory>

namespace piece {
namespace synth {

std::vector<std::uint8_t> soundtrackWith(std::optional<std::size_t> arenaLimit) {
    const auto s = std::make_unique<scratch>();
    // The notes in the score's order, which is the order of every sample's sum,
    // and the six shapes they share.
    std::vector<note> notes;
    std::deque<shape> forms;  // a deque: no shape moves while notes point at it
    play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
        note n = place(mixLength, start, duration, frequency, gain, pan, kind);
        if (n.begin >= n.end) return;
        auto same = [&](const shape& f) { return f.kind == kind && f.duration == duration; };
        auto form = std::find_if(forms.begin(), forms.end(), same);
        if (form == forms.end())
            form = forms.emplace(forms.end(), kind, duration, static_cast<long long>(duration * rate), *s);
        n.form = &*form;
        notes.push_back(n);
    });

    // Only this block and the one before it (its echo) are held, not the 27.6 MB of the whole mix.
    const auto frames = static_cast<long long>(mixLength / 2);
    std::vector<std::uint8_t> image = wavImage(mixLength / 2);
    std::unique_ptr<std::uint8_t[]> arena;
    if (arenaLimit) arena = planReuse(notes, std::span(image).subspan(wavHeaderSize), *arenaLimit);
    std::vector<double> two(4 * delay);
    double *block = two.data(), *before = block + 2 * delay;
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

}  // namespace synth

std::vector<std::uint8_t> soundtrack() { return synth::soundtrackWith(synth::arenaBytes); }

}  // namespace piece
