// Frame times of the renderer. Run on one core, e.g.
//   taskset -c 3 build/bench/bench/scene_bench --benchmark_repetitions=5
#include "reference.hpp"
#include "scene.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace piece;

namespace {

constexpr int frames = 2160;  // 72 s at 30 frames a second

// One frame at t = k/30 s; the arguments are the heaviest moments: the title
// with the pulse (3-9 s), the bells over a high terrain, and the fade at the end.
void drawFrame(benchmark::State& state) {
    std::vector<std::uint8_t> buf(screen::size);
    screen s{buf.data()};
    double t = double(state.range(0)) / 30;
    for (auto _ : state) {
        s.draw(t);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("t=" + std::to_string(t));
}
BENCHMARK(drawFrame)->Arg(150)->Arg(240)->Arg(900)->Arg(1350)->Arg(1670)->Arg(2115)->Arg(2130)
    ->Unit(benchmark::kMicrosecond);

// The whole piece, every frame once per iteration. Counters, in milliseconds:
// the median and the worst frame, each frame taken at its fastest run (the
// slower runs measure other work on the core), the mean, and the slowest
// single measurement; worst_t is the time of the worst frame.
void drawTimeline(benchmark::State& state) {
    std::vector<std::uint8_t> buf(screen::size);
    screen s{buf.data()};
    std::vector<double> best(frames, 1e9);
    double slowest = 0;
    for (auto _ : state) {
        for (int k = 0; k < frames; k++) {
            auto start = std::chrono::steady_clock::now();
            s.draw(k / 30.0);
            benchmark::ClobberMemory();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            best[k] = std::min(best[k], ms);
            slowest = std::max(slowest, ms);
        }
    }
    std::vector<double> sorted = best;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double ms : best) sum += ms;
    auto heaviest = std::max_element(best.begin(), best.end());
    state.counters["median_ms"] = sorted[frames / 2];
    state.counters["worst_ms"] = *heaviest;
    state.counters["worst_t"] = double(heaviest - best.begin()) / 30;
    state.counters["mean_ms"] = sum / frames;
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(drawTimeline)->Unit(benchmark::kMillisecond)->Iterations(5);

// Where a frame's time goes: the sea, the terrain and the pulse of every frame timed alone, each
// frame's at its fastest run, and what draw() takes beyond them (the bells, the captions and the
// fade). Counters: each part's mean over the timeline in ms.
void timelineByLayer(benchmark::State& state) {
    std::vector<std::uint8_t> buf(screen::size);
    screen s{buf.data()};
    constexpr int parts = 4;
    std::vector<double> best[parts];
    for (auto& b : best) b.assign(frames, 1e9);
    auto time = [](auto&& run) {
        auto start = std::chrono::steady_clock::now();
        run();
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> whole(frames, 1e9);
    for (auto _ : state) {
        for (int k = 0; k < frames; k++) {
            double t = k / 30.0;
            best[0][k] = std::min(best[0][k], time([&] { s.sea(t); }));
            best[1][k] = std::min(best[1][k], time([&] { s.terrain(t); }));
            best[2][k] = std::min(best[2][k], time([&] { s.pulse(t); }));
            whole[k] = std::min(whole[k], time([&] { s.draw(t); }));
        }
    }
    for (int k = 0; k < frames; k++) best[3][k] = whole[k] - best[0][k] - best[1][k] - best[2][k];
    const char* names[parts] = {"sea_ms", "terrain_ms", "pulse_ms", "rest_ms"};
    for (int p = 0; p < parts; p++) {
        double sum = 0;
        for (double ms : best[p]) sum += ms;
        state.counters[names[p]] = sum / frames;
    }
}
BENCHMARK(timelineByLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every frame of the piece drawn by draw() and by the plain renderer, each renderer playing the whole
// timeline into its own buffer in turn, as a player would; each frame's time is its best over the
// iterations. Counters: how many times faster draw() is on its worst frame (the lowest ratio) and the
// t of that frame, the ratio 1 % of the frames fall below, how many frames are under 4x, the median
// ratio, and both renderers' median and worst frame in ms.
void timelineAgainstPlain(benchmark::State& state) {
    std::vector<std::uint8_t> buf(screen::size), plainBuf(screen::size);
    screen s{buf.data()};
    std::vector<double> best(frames, 1e9), plain(frames, 1e9);
    auto time = [](auto&& run) {
        auto start = std::chrono::steady_clock::now();
        run();
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        for (int k = 0; k < frames; k++) best[k] = std::min(best[k], time([&] { s.draw(k / 30.0); }));
        for (int k = 0; k < frames; k++)
            plain[k] = std::min(plain[k], time([&] { reference::draw(plainBuf.data(), k / 30.0); }));
    }
    std::vector<double> ratio(frames);
    for (int k = 0; k < frames; k++) ratio[k] = plain[k] / best[k];
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + frames / 2, v.end());
        return v[frames / 2];
    };
    auto lowest = std::min_element(ratio.begin(), ratio.end());
    auto slowest = std::max_element(best.begin(), best.end());
    state.counters["worst_ratio"] = *lowest;
    state.counters["worst_ratio_t"] = double(lowest - ratio.begin()) / 30;
    state.counters["median_ratio"] = median(ratio);
    std::vector<double> sortedRatio = ratio;
    std::sort(sortedRatio.begin(), sortedRatio.end());
    state.counters["p1_ratio"] = sortedRatio[frames / 100];  // 1 % of the frames are slower than this
    state.counters["frames_under_4x"] = double(std::lower_bound(sortedRatio.begin(), sortedRatio.end(), 4.0) - sortedRatio.begin());
    state.counters["median_ms"] = median(best);
    state.counters["worst_ms"] = *slowest;
    state.counters["worst_t"] = double(slowest - best.begin()) / 30;
    state.counters["plain_median_ms"] = median(plain);
    state.counters["plain_worst_ms"] = *std::max_element(plain.begin(), plain.end());
}
BENCHMARK(timelineAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
