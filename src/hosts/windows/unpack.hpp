// unpack — what pack.py leaves for tuscabi.exe's entry (unpack.cpp): the program's image, linked
// as tuscabi-image.exe, compressed, and where its parts lie. Addresses are offsets from the image's
// base (RVAs), as in the image's own headers.
#pragma once

#include <cstdint>

struct packedImage {
    struct range {
        std::uint32_t at, size;
    };
    struct pages {
        std::uint32_t at, size, protection;  // a section's pages and the protection they end with
    };
    std::uint64_t linkedAt;  // the image's base as linked, which its relocations start from
    std::uint32_t first;     // the first section's RVA: the stream starts there
    std::uint32_t size;      // from there to the image's end
    std::uint32_t used;      // the bytes the stream gives; the rest are zeros
    std::uint32_t bytes;     // of the stream
    std::uint32_t entry;
    range code;              // where the calls' targets were made absolute
    range imports, unwind, relocations;
    pages sections[8];       // as many as the image has, then zeros
};

// The packing's settings, shared with pack.py.
namespace packing {
inline constexpr int probabilityBits = 12, move = 5, literalContext = 3;
inline constexpr int kind = 0, repeat = 4, literal = 8, distance = literal + (1 << literalContext) * 256,
                     length = distance + 64, contexts = length + 64;
}  // namespace packing

extern const packedImage packed;
extern const std::uint8_t packedStream[];
