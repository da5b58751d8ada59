// tuscabi — the native entry: binds the host to SDL2, the steady clock and the piece (host.hpp).
#include "host.hpp"

#include <chrono>
#include <thread>

#include "frame.hpp"
#include "score.hpp"

namespace {

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// nanosleep on Linux and macOS: within a few tens of microseconds of the time asked.
void sleepFor(std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

const sdlhost::sdlFunctions sdl = {
    SDL_Init,
    SDL_Quit,
    SDL_GetError,
    SDL_GetCurrentVideoDriver,
    SDL_SetHint,
    SDL_GetDisplayBounds,
    SDL_GetDisplayUsableBounds,
    SDL_CreateWindow,
    SDL_SetWindowFullscreen,
    SDL_RaiseWindow,
    SDL_DestroyWindow,
    SDL_ShowCursor,
    SDL_GetWindowSurface,
    SDL_FillRect,
    SDL_UpdateWindowSurface,
    SDL_UpdateWindowSurfaceRects,
    SDL_CreateRGBSurfaceWithFormatFrom,
    SDL_FreeSurface,
    SDL_UpperBlitScaled,
    SDL_InitSubSystem,
    SDL_QuitSubSystem,
    SDL_OpenAudioDevice,
    SDL_PauseAudioDevice,
    SDL_LockAudioDevice,
    SDL_UnlockAudioDevice,
    SDL_CloseAudioDevice,
    SDL_PollEvent,
    SDL_ShowSimpleMessageBox,
    SDL_LogMessage,
};

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    return sdlhost::play({argv, static_cast<std::size_t>(argc)}, {sdl, piece::soundtrack, player::drawFrame, steadyNow, sleepFor});
}
