// Times of the synthesizer, against the plain one where it says so. Run on one core, e.g.
//   taskset -c 5 build/bench/bench/score_bench
#include "reference.hpp"
#include "score.hpp"
#include "score/reuse.hpp"
#include "score/soundtrack.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

using namespace piece;

// Heap bytes held now and at most since the last reset, counted by every new and delete of the
// process (the vectors of the synthesizer among them).
namespace {
std::size_t heldBytes = 0, peakBytes = 0;
void release(void* p) {
    if (p) heldBytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heldBytes += malloc_usable_size(p);
    peakBytes = std::max(peakBytes, heldBytes);
    return p;
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

double millisecondsOf(auto&& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// soundtrack() and the plain synthesizer in turn, each at its best run. Counters: both times in
// milliseconds, how many times faster soundtrack() is, and the most heap it holds at once, in MB
// (the image it returns included).
void soundtrackAgainstPlain(benchmark::State& state) {
    double best = 1e9, plain = 1e9, peak = 0;
    for (auto _ : state) {
        std::size_t before = heldBytes;
        peakBytes = heldBytes;
        best = std::min(best, millisecondsOf([] { benchmark::DoNotOptimize(soundtrack()); }));
        peak = double(peakBytes - before) / 1e6;
        plain = std::min(plain, millisecondsOf([] { benchmark::DoNotOptimize(reference::soundtrack()); }));
    }
    state.counters["ms"] = best;
    state.counters["plain_ms"] = plain;
    state.counters["times_faster"] = plain / best;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(soundtrackAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counter: pages first touched a call (minor page faults), what a fresh process pays for besides
// the arithmetic. The C library may hand large blocks back between calls, so a warm call can pay
// them again.
void wholePiece(benchmark::State& state) {
    const long before = minorFaults();
    for (auto _ : state) benchmark::DoNotOptimize(soundtrack());
    state.counters["faults"] = benchmark::Counter(double(minorFaults() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(wholePiece)->Unit(benchmark::kMillisecond);

// What the reuse planner brings: soundtrack() without it (-1), with the image's free part alone (0),
// and with an arena of 3, 6 (soundtrack()'s) and 12 MB.
void reuse(benchmark::State& state) {
    std::optional<std::size_t> arena;
    if (state.range(0) >= 0) arena = std::size_t(state.range(0)) * 1'000'000;
    for (auto _ : state) benchmark::DoNotOptimize(synth::soundtrackWith(arena));
}
BENCHMARK(reuse)->ArgName("arena_MB")->Arg(-1)->Arg(0)->Arg(3)->Arg(int(synth::arenaBytes / 1'000'000))->Arg(12)
    ->Unit(benchmark::kMillisecond);

// One note of each kind at the length the score gives it.
void oneNote(benchmark::State& state) {
    const int kind = int(state.range(0));
    const double duration[] = {1.6, 1.9, 3.5, 0.48};
    std::vector<double> mix(mixLength);
    for (auto _ : state) {
        addVoice(mix, 10, duration[kind], 220, 0.1, 0.3, kind);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int(duration[kind] * rate));  // frames
}
BENCHMARK(oneNote)->ArgName("kind")->DenseRange(pluck, kick)->Unit(benchmark::kMicrosecond);

void play329(benchmark::State& state) {
    std::vector<double> mix(mixLength);
    for (auto _ : state) {
        play([&](double start, double duration, double frequency, double gain, double pan, int kind) {
            addVoice(mix, start, duration, frequency, gain, pan, kind);
        });
        benchmark::ClobberMemory();
    }
}
BENCHMARK(play329)->Unit(benchmark::kMillisecond);

void bus(benchmark::State& state) {
    std::vector<double> mix(mixLength, 0.1);
    for (auto _ : state) benchmark::DoNotOptimize(master(mix));
}
BENCHMARK(bus)->Unit(benchmark::kMillisecond);

}  // namespace
