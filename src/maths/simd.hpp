// simd — which vector code runs, chosen in one place for the maths and the renderer alike.
//
// Levels are named by their vectors' width: the plain forms (scalar), 128 bits (SSE2 on x86-64,
// NEON on 64-bit ARM, SIMD128 in WebAssembly) and 256 bits (AVX2 on x86-64). Each vector kernel
// is written once (lanes.hpp) and built for every level this build has (cmake/simd.cmake, whose
// TUSCABI_SIMD_LEVELS may leave some out). Every level gives the same bits; only the
// speed differs. The processor is asked once, in the platform's simd_cpu_*.cpp.
//
// Threads: the level in use is one shared setting, read by every vector form.
#pragma once

namespace simd {

enum class level { scalar = 0, w128 = 128, w256 = 256 };

// The widest level this build has and this processor runs.
level widest();
// Whether this build has the level's forms and this processor runs them.
bool available(level l);
// The level the vector forms use: widest() unless a scopedLevel says otherwise.
level current();
const char* name(level l);  // "scalar", "128" or "256"

// For tests and benchmarks: `l` in use while this lives (it must be available()), then the
// level before. Every thread sees it.
class scopedLevel {
public:
    explicit scopedLevel(level l);
    ~scopedLevel();
    scopedLevel(const scopedLevel&) = delete;
    scopedLevel& operator=(const scopedLevel&) = delete;

private:
    level before;
};

}  // namespace simd
