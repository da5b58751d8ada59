// recorded — what the hosts' tests with recorded fakes share: the calls a fake saw, one string each, cut
// and joined into the sequences a test expects, and the system's numbers written by the names the
// host's headers give them, so that a wrong flag or constant shows by name in a failing comparison.
//
//     constant(flags, {NAMED(SDL_WINDOW_BORDERLESS)})   // "SDL_WINDOW_BORDERLESS", or "20" if not
//     EXPECT_EQ(last(3, calls), cat({"PollEvent"}, cleanup));
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace recorded {

using strings = std::vector<std::string>;

inline strings cat(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline strings first(std::size_t n, const strings& s) { return {s.begin(), s.begin() + std::min(n, s.size())}; }
inline strings last(std::size_t n, const strings& s) { return {s.end() - std::min(n, s.size()), s.end()}; }
inline strings after(std::size_t n, const strings& s) { return {s.begin() + std::min(n, s.size()), s.end()}; }

inline std::string hex(std::uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    return b;
}

struct named {
    std::uint64_t value;
    const char* name;
};

// The name of v among those offered, or v in hexadecimal when it is none of them.
inline std::string constant(std::uint64_t v, std::initializer_list<named> names) {
    for (const named& n : names)
        if (n.value == v) return n.name;
    return hex(v);
}

}  // namespace recorded

#define NAMED(c) ::recorded::named{c, #c}
