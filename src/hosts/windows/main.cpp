// tuscabi.exe — the Windows entry: binds the host to kernel32's loader, which every executable imports,
// and to the piece. Everything else is looked up by name at run time (host.hpp).
#include <cstdlib>

#include "host.hpp"
#include "scene.hpp"
#include "score.hpp"

extern "C" {
__declspec(dllimport) void* LoadLibraryExW(const char16_t* file, void* reserved, unsigned long flags);
__declspec(dllimport) proc GetProcAddress(void* module, const char* name);
}

// The piece cannot go on without the memory it asks for, so an allocation that fails ends the process
// at once. With these in place of the runtime's throwing versions, none of its exception machinery is
// linked in, which keeps the exe in the 64 KiB class.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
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
void drawFrame(std::uint8_t* frame, double t) { piece::screen{frame}.draw(t); }
}  // namespace

int main() {
    host({openSystem, GetProcAddress, piece::soundtrack, drawFrame});
    return 0;
}
