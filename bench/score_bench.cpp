#include "score.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace piece;

namespace {

void wholePiece(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(soundtrack());
}
BENCHMARK(wholePiece)->Unit(benchmark::kMillisecond);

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
