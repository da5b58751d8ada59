// win32 — the few records and numbers of the Windows API that the host uses,
// with the system's own names, in one place for the host and its tests. No
// system header is included: the host looks every function up by name.
//
// The records have the layouts of the system's WNDCLASSW, BITMAPINFOHEADER,
// MSG and POINT on x86-64, where the system's one calling convention is the
// compiler's default, so plain function pointers are what the system calls.
#pragma once

#include <cstddef>
#include <cstdint>

// What GetProcAddress gives: a function of some type, cast before the call.
using proc = void (*)();

using windowProc = std::intptr_t (*)(void* hwnd, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

struct point {
    std::int32_t X, Y;
};

struct msg {
    void* Hwnd;
    std::uint32_t Message;
    std::uintptr_t Wparam;
    std::intptr_t Lparam;
    std::uint32_t Time;
    point Pt;
    std::uint32_t Private;
};

struct windowClass {
    std::uint32_t Style;
    windowProc Proc;
    std::int32_t ClassExtra, WindowExtra;
    void* Instance;
    void* Icon;
    void* Cursor;
    void* Background;
    const char16_t* Menu;
    const char16_t* Name;
};

struct bitmapHeader {
    std::uint32_t Size;
    std::int32_t Width, Height;
    std::uint16_t Planes, Bits;
    std::uint32_t Compression, ImageSize;
    std::int32_t XPels, YPels;
    std::uint32_t Used, Important;
};

static_assert(sizeof(point) == 8);
static_assert(sizeof(msg) == 48 && offsetof(msg, Message) == 8 && offsetof(msg, Wparam) == 16 &&
              offsetof(msg, Lparam) == 24 && offsetof(msg, Time) == 32 && offsetof(msg, Pt) == 36 &&
              offsetof(msg, Private) == 44);
static_assert(sizeof(windowClass) == 72 && offsetof(windowClass, Proc) == 8 &&
              offsetof(windowClass, ClassExtra) == 16 && offsetof(windowClass, WindowExtra) == 20 &&
              offsetof(windowClass, Instance) == 24 && offsetof(windowClass, Background) == 48 &&
              offsetof(windowClass, Menu) == 56 && offsetof(windowClass, Name) == 64);
static_assert(sizeof(bitmapHeader) == 40 && offsetof(bitmapHeader, Planes) == 12 &&
              offsetof(bitmapHeader, Compression) == 16 && offsetof(bitmapHeader, XPels) == 24 &&
              offsetof(bitmapHeader, Important) == 36);

namespace win32 {

// Window messages, and the one key that ends the piece.
inline constexpr std::uint32_t WM_DESTROY = 2;
inline constexpr std::uint32_t WM_CLOSE = 16;
inline constexpr std::uint32_t WM_KEYDOWN = 256;
inline constexpr std::uintptr_t VK_ESCAPE = 27;

// Window style: a visible borderless pop-up.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;

// GetSystemMetrics: the primary screen's size.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

// Painting: raster operations, stretch mode, colour table usage.
inline constexpr std::uint32_t BLACKNESS = 0x42;
inline constexpr std::uint32_t SRCCOPY = 0xCC0020;
inline constexpr int COLORONCOLOR = 3;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t BI_RGB = 0;

// PeekMessageW: take the message off the queue.
inline constexpr std::uint32_t PM_REMOVE = 1;

// PlaySoundW: play in the background, never a default sound, from memory.
inline constexpr std::uint32_t SND_ASYNC = 1;
inline constexpr std::uint32_t SND_NODEFAULT = 2;
inline constexpr std::uint32_t SND_MEMORY = 4;

// MessageBoxW: one OK button, no icon.
inline constexpr std::uint32_t MB_OK = 0;

// Libraries from the system directory only.
inline constexpr std::uint32_t LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;

// Waitable timers: high resolution, and the access to set and wait on one.
inline constexpr std::uint32_t CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 2;
inline constexpr std::uint32_t TIMER_ALL_ACCESS = 0x1F0003;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

}  // namespace win32
