// host — Tuscabi on SDL2: the native player of Linux and macOS.
//
// Needs: SDL2 with a video driver that can show a window (X11, Wayland,
// Cocoa) and an audio driver for the sound; the piece (soundtrack(), draw());
// a monotonic clock in nanoseconds and a sleep of about as long as asked.
// Cannot: choose a display (it takes the primary one), play sound without an
// audio output (--mute plays the picture alone), change the screen's mode (the frame is scaled in software), or run
// on a big-endian machine (the frame's bytes are read as 32-bit pixels).
//
// Every SDL function it calls goes through a table, bound to SDL in main.cpp
// and to recorded fakes in the tests, so the logic below runs in both:
//
//     return play(args, {sdl, soundtrack, draw, now, sleep});   // the exit status
//
// Arguments (options.hpp): --window [WxH] plays in a resizable window of
// that size (960x540), centred, the letterbox placed in it anew whenever
// it is resized; --mute opens no sound at all and needs no audio output.
// --help and --version print and end (status 0); anything else is refused
// with a message and the usage (status 2) before SDL is touched.
//
// Start-up, in this order:
//   soundtrack(), the WAV image, and the zeroed 960x540 frame buffer, before
//   SDL opens the display, so that what SDL allocates for it does not add to
//   the synthesis's peak; SDL_Init(VIDEO), refused when SDL fell back on a driver
//   that shows nothing (offscreen, dummy); on X11, whose server shows a
//   window's pixels itself, no GPU renderer behind the window's surface (SDL's
//   default there loads a GL driver: 100 MB more and 0.3 s with Mesa's
//   software one); the primary display's bounds; a borderless window
//   "Tuscabi" at exactly those bounds, which covers the screen by itself, then
//   asked for full-screen-desktop, which a window manager needs to keep its
//   panels below it (a window created full screen would stay 1x1 without
//   one), unless on X11 the display's usable bounds are its whole bounds: no
//   panel is kept there, and without a window manager the request changes
//   nothing but has SDL wait 0.1 s for one; raised to take the keyboard; the cursor
//   hidden; the window's surface filled black and shown; the frame as a
//   surface over the frame buffer; the letterbox from the surface's size
//   (player.hpp); the audio subsystem, one device opened for the image's own
//   format (S16LE, 24,000 Hz, stereo) that pulls the image's samples
//   (sound.hpp), the device unpaused; then player::run, with t from the sound
//   heard (sound.hpp: the system clock when the device does not play in
//   real time).
//   --mute leaves out the soundtrack and everything of the audio: the loop
//   runs on the system clock alone, and a full run ends at 72 s.
//
// Failures: no display, or no window or surface on it: one line on stderr,
// status 1, nothing shown. No audio output (no driver, no device):
// noAudioAdvice on stderr and in a message box titled "Tuscabi" over the
// black window, then the clean-up and status 1; no frame is drawn.
//
// The loop's pump drains SDL's events: SDL_QUIT (a close request, SIGINT or
// SIGTERM), the window's close, and Escape end the piece; a resize (SDL
// reports one when the full-screen request is granted, size unchanged or not)
// has the next present fetch the window's new surface, black it and place the
// letterbox anew; after that, or an expose, the present updates the whole
// window, bars included, in one go. Otherwise a present blits the frame into
// the letterbox, nearest neighbour, and updates that rectangle only.
//
// A full run ends when the sound has been heard to 72 s. When t came from
// the system clock instead, the samples not yet handed to the device are let
// play out, for at most maxDrain; Escape or a close cuts the sound off at once.
// Debug lines (SDL's log, application category): how the clock was chosen and
// when it fell back; verbose lines: the t of each frame presented.
// Every acquired resource is released on every path, last acquired first:
// audio device, audio subsystem, frame surface, cursor shown, window, SDL.
// Everything runs on the calling thread; only SDL's audio thread copies the
// samples to the device and notes when it took them (sound.hpp).
#pragma once

#include <SDL.h>

#include "soundtrack.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace sdlhost {

// The SDL functions the host calls, with SDL's own signatures.
struct sdlFunctions {
    decltype(&SDL_Init) Init;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_GetDisplayBounds) GetDisplayBounds;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_SetWindowFullscreen) SetWindowFullscreen;
    decltype(&SDL_RaiseWindow) RaiseWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_ShowCursor) ShowCursor;
    decltype(&SDL_GetWindowSurface) GetWindowSurface;
    decltype(&SDL_FillRect) FillRect;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects;
    decltype(&SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom;
    decltype(&SDL_FreeSurface) FreeSurface;
    decltype(&SDL_UpperBlitScaled) BlitScaled;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_ShowSimpleMessageBox) ShowSimpleMessageBox;
    decltype(&SDL_LogMessage) LogMessage;
};

// What the host needs besides SDL.
struct platform {
    sdlFunctions sdl;
    std::vector<std::uint8_t> (*soundtrack)();    // the WAV image
    void (*draw)(std::uint8_t* frame, double t);  // the frame for t seconds
    std::int64_t (*now)();                        // monotonic clock, nanoseconds; also called on SDL's audio thread
    void (*sleep)(std::int64_t ns);
};

inline constexpr auto noAudioAdvice =
    player::noAudioAdvice(", or launch it with --mute to play without sound.");

// How long the end of a run on the system clock waits for the sound, and how often it looks.
inline constexpr std::int64_t maxDrain = 3'000'000'000;
inline constexpr std::int64_t drainPoll = 10'000'000;

// The whole run, arguments to clean-up; gives the exit status.
int play(std::span<const char* const> args, const platform& sys);

}  // namespace sdlhost
