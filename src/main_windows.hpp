// main_windows — the Windows host of Tuscabi: the window, the frame loop and the sound.
//
// The host only moves bytes between the core (scene, score) and the operating
// system. Every system function is looked up by name in a system library, so
// the same logic runs on Windows and, against recorded fakes, in the tests:
//
//     host({open, find, soundtrack, draw});   // returns when the piece is over
//
// Start-up, in this order:
//   SetProcessDPIAware (only if user32 has it); soundtrack(), the WAV image;
//   the zeroed 960x540 frame buffer; GetModuleHandleW; RegisterClassW of
//   "TuscabiStage" (0: return); GetSystemMetrics 0 and 1, the screen w x h;
//   CreateWindowExW, a visible borderless pop-up "Tuscabi" over the screen
//   (0: return); ShowCursor(0); GetDC (0: return); PatBlt the window black;
//   SetStretchBltMode COLORONCOLOR; waveOutGetNumDevs, then PlaySoundW of the
//   image, asynchronous, from memory (no device or 0: the message box
//   "Enable an audio output device and launch Tuscabi again.", then return);
//   the pacing timer; the clock's reading, time 0 of the piece.
//
// The frame loop, while `quit` is false: drain the message queue; t = seconds
// since time 0; stop at t >= 72; draw(t); StretchDIBits letterboxed; sleep
// what is left of 33,333,333 ns. `wproc` sets `quit` on WM_DESTROY, WM_CLOSE
// and Escape and hands everything else to DefWindowProcW.
//
// Every acquired resource registers its release; on return, whatever the
// path, the releases run last registered first: pacing timer, PlaySoundW stop,
// ReleaseDC, ShowCursor(1), DestroyWindow. The exit status is always 0.
//
// Libraries are opened from the system directory only (the Windows binding
// passes LOAD_LIBRARY_SEARCH_SYSTEM32), so a winmm.dll placed beside the exe
// is never loaded. Pacing uses a high-resolution waitable timer where the
// system has one, else Sleep under timeBeginPeriod(1). The clock is
// QueryPerformanceCounter converted to nanoseconds.
//
// The records below have the layouts of the system's WNDCLASSW,
// BITMAPINFOHEADER, MSG and POINT on x86-64; the system's one calling
// convention there is the compiler's default, so plain function pointers are
// what the system calls and returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What GetProcAddress gives: a function of some type, cast before the call.
using proc = void (*)();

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

using windowProc = std::intptr_t (*)(void* hwnd, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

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

// What the host needs besides the system functions it looks up.
struct platform {
    void* (*open)(const char16_t* library);      // a system library by file name; null if absent
    proc (*find)(void* library, const char* name); // a function by name; null if absent
    std::vector<std::uint8_t> (*soundtrack)();     // the WAV image
    void (*draw)(std::uint8_t* frame, double t);   // the frame for t seconds
};

// Set by wproc, read at the head of each pass of the frame loop.
extern bool quit;
// DefWindowProcW, bound by host before the window class exists.
extern windowProc defWindowProc;

std::intptr_t wproc(void* hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// A zero-terminated UTF-16 copy of UTF-8 text that lives as long as the
// process; null if the text holds a zero character. Malformed bytes become
// U+FFFD, one byte each.
const char16_t* ptr(std::string_view text);

// The frame stretched by s to dw x dh at (x0, y0): full width or full height
// of a w x h screen, 16:9 kept, centred, an odd spare pixel right or below.
struct letterbox {
    double s;
    std::uint32_t dw, dh, x0, y0;
};
letterbox fit(std::uint32_t w, std::uint32_t h);

// The whole run of the piece, start-up to clean-up.
void host(const platform& sys);
