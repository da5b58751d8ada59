// frame_digest — FNV-1a over a frame's 64-bit words (little-endian), each word folded whole: an
// eighth of the byte form's steps, so cheap enough to run over every frame of the piece. The
// renderer's tests and tuscabi-frames (the exe's frames under Wine) use the same one, so their
// figures can be compared.
#pragma once

#include "fnv.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr std::uint64_t fnvStart = fnv1a::start;

inline std::uint64_t fnv(const std::vector<std::uint8_t>& bytes, std::uint64_t h = fnvStart) {
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, &bytes[i], 8);
        h = fnv1a::fold(h, word);
    }
    return h;
}
