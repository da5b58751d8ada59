// runtime — what tuscabi.exe takes from no C runtime: the process's entry, the static constructors and
// the few memory functions the compiler calls. Needs kernel32 only (ExitProcess); cannot run anything
// registered with atexit, which this exe leaves to the end of the process.
//
// Without the runtime's start code and msvcrt.dll the exe is about 10 KB smaller, imports nothing a DLL
// planted beside it could stand in for, and starts without the runtime's set-up (TLS callbacks, the
// pseudo-relocations, the command line, the environment copy). Built with -fno-builtin and without loop
// pattern distribution, so that none of these becomes a call to itself.
#include <cstddef>
#include <cstdint>

extern "C" {
__declspec(dllimport) __attribute__((noreturn)) void ExitProcess(unsigned int code);

// Laid out by the linker: -1, the constructors, then 0.
extern void (*__CTOR_LIST__[])();

void* memcpy(void* to, const void* from, std::size_t n) {
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d <= s || d >= s + n) return memcpy(to, from, n);
    while (n > 0) {
        n--;
        d[n] = s[n];
    }
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (std::size_t k = 0; k < n; k++)
        if (p[k] != q[k]) return p[k] < q[k] ? -1 : 1;
    return 0;
}

void* memchr(const void* in, int value, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t k = 0; k < n; k++)
        if (p[k] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p + k);
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t n = 0;
    while (text[n]) n++;
    return n;
}

// Destructors of statics would run at exit; the process's memory goes with it anyway.
int atexit(void (*)()) { return 0; }

// Only a broken invariant calls it (a test-only path of the vector levels, say): end as the runtime's would.
[[noreturn]] void abort() { ExitProcess(3); }

int tuscabi();

// The process starts here. The constructors run first, last listed first, as the runtime would.
[[noreturn]] void start() {
    std::size_t count = 0;
    while (__CTOR_LIST__[count + 1]) count++;
    for (std::size_t k = count; k > 0; k--) __CTOR_LIST__[k]();
    ExitProcess(static_cast<unsigned int>(tuscabi()));
}
}
