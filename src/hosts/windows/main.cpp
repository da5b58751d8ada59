// tuscabi.exe — the Windows entry: binds the host to kernel32's loader and heap, which every executable
// has, and to the piece. Everything else is looked up by name at run time (host.hpp). No C runtime:
// runtime.cpp starts the process and calls tuscabi().
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "frame.hpp"
#include "host.hpp"
#include "score.hpp"

extern "C" {
__declspec(dllimport) void* LoadLibraryExW(const char16_t* file, void* reserved, unsigned long flags);
__declspec(dllimport) proc GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* GetProcessHeap();
__declspec(dllimport) void* HeapAlloc(void* heap, unsigned long flags, std::size_t size);
__declspec(dllimport) int HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) std::size_t HeapSize(void* heap, unsigned long flags, const void* block);
__declspec(dllimport) __attribute__((noreturn)) void ExitProcess(unsigned int code);
}

// The process heap gives a large block (from about half a megabyte) back to the system as soon as it
// is freed, and every page of a new one costs a fault when first touched: about 10 us a page under Wine
// on the test machines, 5 ms for the frame buffer alone. The soundtrack frees megabytes of scratch just
// before the frame buffer is asked for, and asks for blocks of the sizes it has just freed while it
// runs, so large blocks are kept when freed and handed out again, the smallest that fits first. They
// are the process's until it ends.
namespace {
constexpr std::size_t largeBlock = 256 * 1024;
struct {
    void* block;
    std::size_t size;
} spare[16];
int spares = 0;

void* reused(std::size_t size) {
    int best = -1;
    for (int k = 0; k < spares; k++)
        if (spare[k].size >= size && (best < 0 || spare[k].size < spare[best].size)) best = k;
    if (best < 0) return nullptr;
    void* p = spare[best].block;
    spare[best] = spare[--spares];
    return p;
}

}  // namespace

// The piece cannot go on without the memory it asks for, so an allocation that fails ends the process
// at once. With these in place of the library's throwing versions, none of its exception machinery is
// linked in, which keeps the exe small.
void* operator new(std::size_t size) {
    if (size >= largeBlock)
        if (void* p = reused(size)) return p;
    if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1)) return p;
    std::abort();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p && spares < int(std::size(spare))) {
        const std::size_t size = HeapSize(GetProcessHeap(), 0, p);
        if (size >= largeBlock) {
            spare[spares++] = {p, size};
            return;
        }
    }
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
}  // namespace std

namespace {
// A DLL of the same name beside the exe is never taken.
void* openSystem(const char16_t* library) {
    return LoadLibraryExW(library, nullptr, win32::LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Start-up figures for whoever listens to debug output (under Wine: WINEDEBUG=+debugstr), as lines
// "tuscabi: MILESTONE N us after the entry" from the performance counter. Cheap when nobody listens.
using counterFn = int (*)(std::int64_t* value);
using debugFn = void (*)(const char* text);
struct {
    counterFn counter = nullptr;
    debugFn say = nullptr;
    std::int64_t frequency = 0, entry = 0;
} timing;

void mark(const char* milestone) {
    std::int64_t now = 0;
    timing.counter(&now);
    std::int64_t ticks = now - timing.entry;
    std::int64_t us = ticks / timing.frequency * 1'000'000 + ticks % timing.frequency * 1'000'000 / timing.frequency;
    char text[96] = "tuscabi: ", digits[24];
    std::size_t at = std::strlen(text), n = 0;
    for (const char* c = milestone; *c && at < 48; c++) text[at++] = *c;
    text[at++] = ' ';
    do digits[n++] = char('0' + us % 10); while ((us /= 10) > 0 && n < sizeof digits);
    while (n > 0) text[at++] = digits[--n];
    for (const char* c = " us after the entry\n"; *c; c++) text[at++] = *c;
    text[at] = 0;
    timing.say(text);
}
}  // namespace

extern "C" int tuscabi() {
    void* kernel32 = openSystem(u"kernel32.dll");
    timing.counter = reinterpret_cast<counterFn>(GetProcAddress(kernel32, "QueryPerformanceCounter"));
    timing.say = reinterpret_cast<debugFn>(GetProcAddress(kernel32, "OutputDebugStringA"));
    auto frequency = reinterpret_cast<counterFn>(GetProcAddress(kernel32, "QueryPerformanceFrequency"));
    bool timed = timing.counter && timing.say && frequency && frequency(&timing.frequency) && timing.frequency > 0;
    if (timed) timing.counter(&timing.entry);
    host({openSystem, GetProcAddress, piece::soundtrack, player::drawFrame, timed ? mark : nullptr});
    // Everything is released: what fails after this is the system ending the process. The Wine tests
    // tell such a failure from one of ours by this line.
    if (timed) mark("ended");
    return 0;
}
