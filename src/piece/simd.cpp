// The level in use, and what this build has: TUSCABI_SIMD_BUILT, the widest level's bits,
// comes from cmake/simd.cmake; the processor's answer from the platform's simd_cpu_*.cpp.
#include "simd.hpp"

#include <atomic>
#include <cstdlib>

namespace simd {

level processorWidest();  // simd_cpu_*.cpp

namespace {

constexpr int built = TUSCABI_SIMD_BUILT;

constexpr int unset = -1;

// Asked the first time any vector form runs. Not a function's static: its guard would bring
// the C++ runtime's exception handling into the exe. Two threads asking at once get the same
// answer.
std::atomic<int> answer{unset};
level fromProcessor() {
    int a = answer.load(std::memory_order_relaxed);
    if (a == unset) {
        a = int(processorWidest());
        answer.store(a, std::memory_order_relaxed);
    }
    return level(a);
}
// The level in use; unset until the first question.
std::atomic<int> inUse{unset};

}  // namespace

level widest() {
    int bits = int(fromProcessor());
    return level(bits < built ? bits : built);
}

bool available(level l) { return int(l) <= int(widest()); }

level current() {
    int o = inUse.load(std::memory_order_relaxed);
    if (o != unset) return level(o);
    // The first call settles it on widest(), until a scopedLevel changes it.
    level w = widest();
    inUse.compare_exchange_strong(o, int(w), std::memory_order_relaxed);
    return w;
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
    inUse.store(int(l), std::memory_order_relaxed);
}

scopedLevel::~scopedLevel() { inUse.store(int(before), std::memory_order_relaxed); }

}  // namespace simd
