// The level in use, and what this build has: TUSCABI_SIMD_BUILT, the widest level's bits,
// comes from cmake/simd.cmake; the processor's answer from the platform's simd_cpu_*.cpp.
#include "simd.hpp"

#include <atomic>
#include <cstdlib>

namespace simd {

level processorWidest();  // simd_cpu_*.cpp

namespace {

constexpr int built = TUSCABI_SIMD_BUILT;

// Asked once, the first time any vector form runs.
level fromProcessor() {
    static const level answer = processorWidest();
    return answer;
}

constexpr int unset = -1;
std::atomic<int> overridden{unset};

}  // namespace

level widest() {
    int bits = int(fromProcessor());
    return level(bits < built ? bits : built);
}

bool available(level l) { return int(l) <= int(widest()); }

level current() {
    int o = overridden.load(std::memory_order_relaxed);
    return o == unset ? widest() : level(o);
}

const char* name(level l) {
    switch (l) {
    case level::scalar: return "scalar";
    case level::w128: return "128";
    case level::w256: return "256";
    }
    return "?";
}

scopedLevel::scopedLevel(level l) : before(current()) {
    if (!available(l)) std::abort();  // a test asked for what it had not checked
    overridden.store(int(l), std::memory_order_relaxed);
}

scopedLevel::~scopedLevel() { overridden.store(int(before), std::memory_order_relaxed); }

}  // namespace simd
