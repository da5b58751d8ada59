// sdl-floor: what tuscabi asks of SDL before its first frame, and nothing of its own but the first
// frame's drawing: no soundtrack (the device plays silence), no options, no clean-up to speak of.
// measure.sh times it beside the player; its start-up plus the soundtrack's warm time is the floor
// the player's own start-up is held against. A measurement, not a test: it checks nothing.
//
// The calls, in tuscabi's order: SDL_Init(VIDEO); the display's bounds; a borderless window at them;
// the full-screen request where tuscabi makes it (not on X11 with the whole display usable), or always
// with --full-screen, to show what it costs; raised; the cursor hidden; the frame's surface; the audio subsystem and a device of the
// image's format, unpaused; then the window's surface fetched, blacked, the frame drawn (t = 0),
// blitted into the letterbox and the whole window shown. After that it idles, pumping events, until
// Escape or a close (or exits at once when preloaded with present-log and PRESENT_EXIT set).
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "piece.hpp"
#include "player.hpp"
#include "scene.hpp"
#include "score.hpp"

namespace {

void SDLCALL silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<std::size_t>(length)); }

}  // namespace

int main(int argc, char** argv) {
    const bool fullScreen = argc > 1 && std::strcmp(argv[1], "--full-screen") == 0;
    std::vector<std::uint8_t> pixels(std::size_t{piece::width} * piece::height * 4);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Tuscabi", bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
    if (!window) return 1;
    SDL_Rect usable;
    const bool wholeUsable = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0 &&
                             SDL_GetDisplayUsableBounds(0, &usable) == 0 && SDL_RectEquals(&usable, &bounds);
    if (fullScreen || !wholeUsable) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_RaiseWindow(window);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), piece::width, piece::height, 32,
                                                            piece::width * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame) return 1;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    SDL_AudioSpec wanted{};
    wanted.freq = piece::rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = silence;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) return 1;
    SDL_PauseAudioDevice(device, 0);

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return 1;
    const player::letterbox l =
        player::letterboxFor(static_cast<std::uint32_t>(surface->w), static_cast<std::uint32_t>(surface->h));
    SDL_Rect box{static_cast<int>(l.left), static_cast<int>(l.top), static_cast<int>(l.width), static_cast<int>(l.height)};
    SDL_FillRect(surface, nullptr, 0);
    piece::screen{pixels.data()}.draw(0);
    SDL_BlitScaled(frame, nullptr, surface, &box);
    SDL_UpdateWindowSurface(window);

    for (bool quit = false; !quit; SDL_Delay(10))
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) quit = true;
    SDL_CloseAudioDevice(device);
    SDL_FreeSurface(frame);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
