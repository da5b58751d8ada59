// The level in use, and what this build has: TUSCABI_SIMD_HAS_128 and _256, from
// cmake/simd.cmake; the processor's answer from the platform's simd_cpu_*.cpp.
#include "simd.hpp"

#include <atomic>
#include <cstdlib>

namespace simd {

level processorWidest();  // simd_cpu_*.cpp

namespace {

constexpr bool built(level l) {
    return l == level::scalar || (l == level::w128 && TUSCABI_SIMD_HAS_128) || (l == level::w256 && TUSCABI_SIMD_HAS_256);
}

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

bool available(level l) { return built(l) && int(l) <= int(fromProcessor()); }

level widest() {
    if (available(level::w256)) return level::w256;
    if (available(level::w128)) return level::w128;
    return level::scalar;
}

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
