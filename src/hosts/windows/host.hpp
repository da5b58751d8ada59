// host — Tuscabi on Windows: the window, the sound, and the shared frame loop.
//
// Needs: 64-bit Windows (or Wine) with user32, gdi32 and winmm in the system
// directory and a wave output device; kernel32's loader to look them up; the
// piece (soundtrack(), draw()). No C runtime and no exceptions: the exe
// brings its own entry and memory functions (runtime.cpp, main.cpp).
// Cannot: choose a display (it covers the primary screen), play the picture
// without sound (no output device: it says so and ends), follow the sound
// heard (PlaySoundW reports no position: the picture follows the performance
// counter from the sound's start), change the screen's mode (StretchDIBits
// scales the frame), or take arguments.
//
// The host only moves bytes between the piece (scene, score), the player's
// frame loop and the operating system. Every system function is looked up by
// name in a system library, so the same logic runs on Windows and, against
// recorded fakes, in the tests:
//
//     host({open, find, soundtrack, draw});   // returns when the piece is over
//
// Start-up, in this order:
//   SetDefaultDllDirectories (system directory only, where kernel32 has it);
//   rpcrt4, combase and ole32 opened and kept (below); every other system
//   function looked up (one missing: return at once, nothing acquired);
//   SetProcessDPIAware (only if user32 has it); soundtrack(), the WAV image;
//   the zeroed 960x540 frame buffer; GetModuleHandleW; RegisterClassW of
//   "TuscabiStage" (0: return); GetSystemMetrics, the screen w x h;
//   CreateWindowExW, a visible borderless pop-up "Tuscabi" over the screen
//   (0: return); ShowCursor(0); GetDC (0: return); PatBlt the window black;
//   SetStretchBltMode COLORONCOLOR; waveOutGetNumDevs, then PlaySoundW of the
//   image, asynchronous, from memory (no device or 0: the message box
//   "Enable an audio output device and launch Tuscabi again.", then return);
//   the pacing timer; QueryPerformanceFrequency (0: return); then
//   player::run, whose first clock reading is time 0.
//
// The loop's pump drains the message queue; `wproc` sets `quit` on
// WM_DESTROY, WM_CLOSE and Escape and hands everything else to
// DefWindowProcW. A frame is presented with StretchDIBits into the
// letterbox; the rest of the period is slept on a high-resolution waitable
// timer where the system has one, else with Sleep under timeBeginPeriod(1).
// The clock is QueryPerformanceCounter in nanoseconds.
//
// Every acquired resource has its release made right after it (player's
// scope.hpp); on return, whatever the path, they run last acquired first:
// pacing timer, PlaySoundW stop, ReleaseDC, ShowCursor(1), DestroyWindow. The
// exit status is always 0.
//
// Libraries are opened from the system directory only (the Windows binding
// passes LOAD_LIBRARY_SEARCH_SYSTEM32), and SetDefaultDllDirectories makes
// the system libraries load their own dependencies the same way. Wine does
// not keep to that for rpcrt4, combase and ole32, which user32 and imm32
// load around the window's creation (on Windows they are KnownDLLs), so the
// host opens them from the system directory first. So no DLL placed beside
// the exe is loaded by the host or for it. The exe's one import, kernel32.dll
// (it has no C runtime), is resolved by the system's loader before the entry
// runs, from the system's own copy.
#pragma once

#include "win32.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

// What the host needs besides the system functions it looks up.
struct platform {
    void* (*open)(const char16_t* library);        // a system library by file name; null if absent
    proc (*find)(void* library, const char* name);  // a function by name; null if absent
    std::vector<std::uint8_t> (*soundtrack)();      // the WAV image
    void (*draw)(std::uint8_t* frame, double t);    // the frame for t seconds
    // Start-up milestones, for measuring, each right after its step: "libraries" (every lookup and
    // the DPI call), "soundtrack" (the WAV image made), "class" (the frame buffer, the window class
    // registered), "created" (the window), "window" (cursor, device context, black, stretch mode),
    // "device" (the audio device count), "playing" (the sound started), "drawn" (the first frame
    // computed), "first frame" (and presented). Null: none are reported.
    void (*mark)(const char* milestone) = nullptr;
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

// The whole run of the piece, start-up to clean-up.
void host(const platform& sys);
