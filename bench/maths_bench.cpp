// The maths unit against the system's maths library (glibc here), per value, over the
// range the piece feeds each function: one value at a time, then the many-value forms
// at each vector level. The `time/value` column is the figure to compare.
#include "maths.hpp"
#include "simd.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using values = std::vector<double>;
using oneValue = double (*)(double);
using manyValues = void (*)(std::span<const double>, std::span<double>);

constexpr std::size_t count = 4096;  // in and out stay in the first two cache levels

// The seed is fixed, so benchmarks over the same range get the same 4096 arguments, and the
// system, one value and many rows of a function differ only in the code under test. Both callers
// fill the input before the timed loop, which keeps the generator out of the figures.
values arguments(double low, double high) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> pick(low, high);
    values v(count);
    for (double& x : v) x = pick(random);
    return v;
}

// The library multiplies count by the iterations, divides by the time taken and inverts the
// result, which leaves seconds per value: an iteration of 8.192 us over 4096 values shows as 2 ns.
// Both loops must therefore handle exactly count values an iteration.
void perValue(benchmark::State& state) {
    state.counters["time/value"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void oneAtATime(benchmark::State& state, oneValue f, double low, double high) {
    const values in = arguments(low, high);
    values out(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; i++) out[i] = f(in[i]);
        // These two calls make the compiler treat out as read and memory as changed after each
        // pass; without them it could drop stores that nothing reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perValue(state);
}

void manyAtOnce(benchmark::State& state, manyValues f, simd::level level, double low, double high) {
    // Has to come before the loop: after SkipWithError the function returns with no iteration run
    // and the level left unset.
    if (!simd::available(level)) {
        state.SkipWithError("this build or processor lacks the level");
        return;
    }
    simd::scopedLevel at(level);
    const values in = arguments(low, high);
    values out(count);
    for (auto _ : state) {
        f(in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perValue(state);
}

struct function {
    const char* name;
    double low, high;
    oneValue system, ours;
    manyValues many;  // none for exp2
};

const function functions[] = {
    {"sin, [-400, 400]", -400, 400, [](double x) { return std::sin(x); }, [](double x) { return maths::sin(x); },
     [](std::span<const double> in, std::span<double> out) { maths::sin(in, out); }},
    {"sin, [0, 4e4]", 0, 4e4, [](double x) { return std::sin(x); }, [](double x) { return maths::sin(x); },
     [](std::span<const double> in, std::span<double> out) { maths::sin(in, out); }},
    {"cos, [-400, 400]", -400, 400, [](double x) { return std::cos(x); }, [](double x) { return maths::cos(x); },
     [](std::span<const double> in, std::span<double> out) { maths::cos(in, out); }},
    // sincos: both per argument; the system's side calls sin and cos.
    {"sincos, [-400, 400]", -400, 400, [](double x) { return std::sin(x) + std::cos(x); },
     [](double x) { return maths::sin(x) + maths::cos(x); },
     [](std::span<const double> in, std::span<double> out) {
         // Allocated on the first call only, so later passes time no allocation. Its length
         // matches in and out, count values each.
         static values cosines(count);
         maths::sincos(in, out, cosines);
     }},
    {"exp, [-40, 0]", -40, 0, [](double x) { return std::exp(x); }, [](double x) { return maths::exp(x); },
     [](std::span<const double> in, std::span<double> out) { maths::exp(in, out); }},
    {"exp2, [-4, 2]", -4, 2, [](double x) { return std::exp2(x); }, [](double x) { return maths::exp2(x); }, nullptr},
    {"pow x^1.2, [0, 1]", 0, 1, [](double x) { return std::pow(x, 1.2); }, [](double x) { return maths::pow(x, 1.2); },
     [](std::span<const double> in, std::span<double> out) { maths::pow(in, 1.2, out); }},
    {"tanh, [-10, 10]", -10, 10, [](double x) { return std::tanh(x); }, [](double x) { return maths::tanh(x); },
     [](std::span<const double> in, std::span<double> out) { maths::tanh(in, out); }},
};

// Runs while the globals are initialised, before main, and after the table above it. A row with a
// many-value form yields five benchmarks, two single and three by level; exp2 yields two, so the
// eight rows make 37.
const int registered = [] {
    for (const function& f : functions) {
        std::string name = f.name;
        benchmark::RegisterBenchmark((name + "/system").c_str(), oneAtATime, f.system, f.low, f.high);
        benchmark::RegisterBenchmark((name + "/one value").c_str(), oneAtATime, f.ours, f.low, f.high);
        if (!f.many) continue;
        for (simd::level l : {simd::level::scalar, simd::level::w128, simd::level::w256})
            benchmark::RegisterBenchmark((name + "/many, " + simd::name(l)).c_str(), manyAtOnce, f.many, l, f.low, f.high);
    }
    return 0;
}();

}  // namespace
