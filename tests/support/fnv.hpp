// fnv — FNV-1a, the one digest of the tests: a change of any byte changes it, and it is cheap
// enough to run over every frame and the whole soundtrack. Its figures are pinned in the tests, so
// the constants and the order of the steps here are fixed for good.
#pragma once

#include <cstdint>
#include <span>

namespace fnv1a {

inline constexpr std::uint64_t start = 14695981039346656037ull;  // the offset basis
inline constexpr std::uint64_t prime = 1099511628211ull;

// h with one more unit folded in: a byte in FNV-1a proper; the frame digest folds whole words.
constexpr std::uint64_t fold(std::uint64_t h, std::uint64_t unit) { return (h ^ unit) * prime; }

// FNV-1a over bytes, continuing from h.
constexpr std::uint64_t ofBytes(std::span<const std::uint8_t> bytes, std::uint64_t h = start) {
    for (std::uint8_t b : bytes) h = fold(h, b);
    return h;
}

// FNV-1a over a 64-bit value's bytes, lowest first (its little-endian bytes), continuing from h.
constexpr std::uint64_t ofLittleEndian(std::uint64_t value, std::uint64_t h = start) {
    for (int i = 0; i < 8; i++) h = fold(h, value >> (8 * i) & 0xff);
    return h;
}

}  // namespace fnv1a
