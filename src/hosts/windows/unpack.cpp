// tuscabi.exe's entry: unpacks the program (unpack.hpp) into memory of its own and runs it, as the
// system's loader would have: its sections, its calls, its relocations, its imports (from the system
// directory only), its unwind table and its page protections. Needs kernel32 alone; cannot run
// thread-local storage callbacks (the program has none: pack.py checks).
#include <cstddef>
#include <cstdint>

#include "unpack.hpp"

extern "C" {
__declspec(dllimport) void* VirtualAlloc(void* at, std::size_t size, std::uint32_t type, std::uint32_t protection);
__declspec(dllimport) int VirtualProtect(void* at, std::size_t size, std::uint32_t protection, std::uint32_t* old);
__declspec(dllimport) void* LoadLibraryExA(const char* file, void* reserved, std::uint32_t flags);
__declspec(dllimport) void* GetProcAddress(void* module, const char* name);
__declspec(dllimport) std::uint8_t RtlAddFunctionTable(void* table, std::uint32_t count, std::uint64_t base);
__declspec(dllimport) __attribute__((noreturn)) void ExitProcess(unsigned int code);
}

namespace {

using namespace packing;

// Zero-initialised, so in no file byte.
std::uint16_t probability[contexts];

struct rangeDecoder {
    const std::uint8_t* in;
    std::uint32_t range = 0xFFFFFFFF, code = 0;

    explicit rangeDecoder(const std::uint8_t* stream) : in(stream) {
        for (int k = 0; k < 5; k++) code = code << 8 | *in++;
    }
    unsigned bit(int context) {
        std::uint16_t& p = probability[context];
        const std::uint32_t bound = (range >> probabilityBits) * p;
        unsigned b;
        if (code < bound) {
            range = bound;
            p = std::uint16_t(p + (((1u << probabilityBits) - p) >> move));
            b = 0;
        } else {
            code -= bound;
            range -= bound;
            p = std::uint16_t(p - (p >> move));
            b = 1;
        }
        if (range < 1u << 24) {
            range <<= 8;
            code = code << 8 | *in++;
        }
        return b;
    }
    // Elias gamma with adaptive bits: the length in 'more' bits, then the bits below the top.
    std::uint32_t number(int base) {
        int i = 0;
        while (bit(base + 2 * i)) i++;
        std::uint32_t n = 1;
        for (; i >= 0; i--) n = n << 1 | bit(base + 2 * i + 1);
        return n;
    }
};

void decode(std::uint8_t* out, std::uint32_t used) {
    for (std::uint16_t& p : probability) p = 1u << (probabilityBits - 1);
    rangeDecoder in(packedStream);
    unsigned history = 0;  // the kinds of the last two tokens: 1 for a match
    std::uint32_t last = 0, n = 0;
    while (n < used) {
        if (in.bit(kind + int(history))) {
            if ((history & 1) == 0 && in.bit(repeat + int(history))) {
                // the last distance again
            } else {
                last = in.number(distance) - 1;
            }
            for (std::uint32_t k = in.number(length); k > 0; k--, n++) out[n] = out[n - last];
            history = (history << 1 | 1) & 3;
        } else {
            const int context = literal + (n ? out[n - 1] >> (8 - literalContext) : 0) * 256;
            unsigned node = 1;
            while (node < 256) node = node * 2 + in.bit(context + int(node));
            out[n++] = std::uint8_t(node);
            history = (history << 1) & 3;
        }
    }
}

std::uint32_t load32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
void store32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = std::uint8_t(v >> (8 * k));
}

}  // namespace

extern "C" [[noreturn]] void unpack() {
    auto* out = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, packed.size, 0x3000, 0x04));  // committed, read-write
    if (!out) ExitProcess(3);
    decode(out, packed.used);
    std::uint8_t* const origin = out - packed.first;  // where RVA 0 is

    // Calls back to relative targets.
    for (std::uint32_t at = packed.code.at; at + 5 <= packed.code.at + packed.code.size && at + 5 <= packed.first + packed.used;) {
        if (origin[at] == 0xE8) {
            store32(origin + at + 1, load32(origin + at + 1) - (at + 5));
            at += 5;
        } else {
            at++;
        }
    }

    // Absolute addresses moved by where the image landed (blocks of a page each, 64-bit entries).
    const std::uint64_t moved = reinterpret_cast<std::uint64_t>(origin) - packed.linkedAt;
    for (std::uint32_t at = packed.relocations.at; at < packed.relocations.at + packed.relocations.size;) {
        const std::uint32_t page = load32(origin + at), size = load32(origin + at + 4);
        for (std::uint32_t k = 8; k + 2 <= size; k += 2) {
            const unsigned entry = origin[at + k] | origin[at + k + 1] << 8;
            if (entry >> 12 == 10) {
                auto* slot = reinterpret_cast<std::uint64_t*>(origin + page + (entry & 0xFFF));
                *slot += moved;
            }
        }
        at += size;
    }

    // Imports, each library from the system directory alone.
    for (std::uint32_t at = packed.imports.at; load32(origin + at + 12) != 0; at += 20) {
        void* library = LoadLibraryExA(reinterpret_cast<const char*>(origin + load32(origin + at + 12)), nullptr, 0x800);
        if (!library) ExitProcess(3);
        const std::uint32_t names = load32(origin + at) ? load32(origin + at) : load32(origin + at + 16);
        auto* slots = reinterpret_cast<void**>(origin + load32(origin + at + 16));
        const auto* lookup = reinterpret_cast<const std::uint64_t*>(origin + names);
        for (std::size_t k = 0; lookup[k]; k++) {
            const char* name = lookup[k] >> 63 ? reinterpret_cast<const char*>(lookup[k] & 0xFFFF)
                                               : reinterpret_cast<const char*>(origin + std::uint32_t(lookup[k]) + 2);
            slots[k] = GetProcAddress(library, name);
        }
    }

    if (packed.unwind.size) RtlAddFunctionTable(origin + packed.unwind.at, packed.unwind.size / 12, reinterpret_cast<std::uint64_t>(origin));
    for (const packedImage::pages& section : packed.sections) {
        std::uint32_t old;
        if (section.size) VirtualProtect(origin + section.at, section.size, section.protection, &old);
    }
    reinterpret_cast<void (*)()>(origin + packed.entry)();
    ExitProcess(0);
}
