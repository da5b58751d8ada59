#include "host.hpp"
#include "options.hpp"

#include <cstdio>
#include <string_view>

#include "frame.hpp"
#include "piece.hpp"
#include "player.hpp"
#include "scope.hpp"
#include "score.hpp"
#include "sound.hpp"
#include "soundtrack.hpp"

namespace sdlhost {

namespace {

using player::onReturn;

// The window as the player's frame loop sees it.
struct stage {
    const platform& sys;
    SDL_Window* window;
    std::uint8_t* pixels;  // the frame buffer
    SDL_Surface* frame;    // the same bytes as SDL sees them
    SDL_Surface* surface = nullptr;  // the window's; SDL replaces it when the window is resized
    SDL_Rect box{};
    bool quit = false;
    bool resized = true;      // the surface must be fetched, blacked and the letterbox placed
    bool wholeWindow = false;  // the next present shows the whole window, bars included
    double drawn = 0;          // t of the frame in the frame buffer
    pictureClock* clock = nullptr;  // told when each frame is on the screen

    // Fetches the window's surface, blacks it and places the letterbox; false when there is none.
    // The black reaches the screen with the next whole-window update.
    bool prepare() {
        surface = sys.sdl.GetWindowSurface(window);
        if (!surface) return false;
        resized = false;
        const player::letterbox l =
            player::letterboxFor(static_cast<std::uint32_t>(surface->w), static_cast<std::uint32_t>(surface->h));
        box = {static_cast<int>(l.left), static_cast<int>(l.top), static_cast<int>(l.width), static_cast<int>(l.height)};
        // 0 is black in every format a window surface has (RGB, no alpha that shows).
        sys.sdl.FillRect(surface, nullptr, 0);
        wholeWindow = true;
        return true;
    }
    void showWholeWindow() {
        sys.sdl.UpdateWindowSurface(window);
        wholeWindow = false;
    }

    bool quitting() const { return quit; }
    void pump() {
        SDL_Event e;
        while (sys.sdl.PollEvent(&e)) {
            if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) quit = true;
            if (e.type != SDL_WINDOWEVENT) continue;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) wholeWindow = true;
        }
    }
    std::int64_t now() const { return sys.now(); }
    void draw(double t) {
        sys.draw(pixels, t);
        drawn = t;
    }
    void present() {
        // Without a surface nothing can be shown; the loop goes on, as after any failed present.
        if (resized && !prepare()) return;
        SDL_Rect into = box;  // the blit writes back the rectangle it clipped to
        sys.sdl.BlitScaled(frame, nullptr, surface, &into);
        if (wholeWindow)
            showWholeWindow();
        else
            sys.sdl.UpdateWindowSurfaceRects(window, &box, 1);
        if (clock) clock->shown(sys.now());
        sys.sdl.LogMessage(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_VERBOSE, "presented t=%.6f", drawn);
    }
    void sleep(std::int64_t ns) const { sys.sleep(ns); }
};

// True when nothing on the display is kept from windows: no panel of a window manager, or no window
// manager at all (X11 then reports the whole bounds as usable).
bool wholeDisplayUsable(const sdlFunctions& sdl, const SDL_Rect& bounds) {
    SDL_Rect usable;
    return sdl.GetDisplayUsableBounds(0, &usable) == 0 && SDL_RectEquals(&usable, &bounds);
}

int fail(const char* what, const platform& sys) {
    std::fprintf(stderr, "tuscabi: %s: %s\n", what, sys.sdl.GetError());
    return 1;
}

}  // namespace

int play(std::span<const char* const> args, const platform& sys) {
    const auto parsed = parseOptions(args);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tuscabi: %s\n%s", why->c_str(), usage);
        return 2;
    }
    const auto& [what, how] = std::get<commandLine>(parsed);
    if (what != request::play) {
        std::fputs(what == request::help ? usage : version, stdout);
        return 0;
    }
    const sdlFunctions& sdl = sys.sdl;

    const std::vector<std::uint8_t> wav = how.mute ? std::vector<std::uint8_t>{} : sys.soundtrack();
    std::vector<std::uint8_t> frameBuffer = player::frameBuffer();

    if (sdl.Init(SDL_INIT_VIDEO) != 0) return fail("no display to play on", sys);
    const onReturn quitSdl([&] { sdl.Quit(); });
    const std::string_view driver = sdl.GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        std::fprintf(stderr, "tuscabi: no display to play on (SDL found only its %s video driver)\n", driver.data());
        return 1;
    }
    if (driver == "x11") sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_Rect bounds;
    if (sdl.GetDisplayBounds(0, &bounds) != 0) return fail("no display to play on", sys);
    SDL_Window* window =
        how.windowed ? sdl.CreateWindow("Tuscabi", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, how.width,
                                        how.height, SDL_WINDOW_RESIZABLE)
                     : sdl.CreateWindow("Tuscabi", bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
    if (!window) return fail("no window on the display", sys);
    const onReturn destroyWindow([&] { sdl.DestroyWindow(window); });
    if (!how.windowed && !(driver == "x11" && wholeDisplayUsable(sdl, bounds)))
        sdl.SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    sdl.RaiseWindow(window);

    sdl.ShowCursor(SDL_DISABLE);
    const onReturn showCursor([&] { sdl.ShowCursor(SDL_ENABLE); });

    // Bytes blue, green, red, 0 are the 32-bit pixel 0x00RRGGBB on a little-endian machine.
    SDL_Surface* frame = sdl.CreateRGBSurfaceWithFormatFrom(frameBuffer.data(), piece::width, piece::height, 32,
                                                            piece::width * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame) return fail("no frame surface", sys);
    const onReturn freeFrame([&] { sdl.FreeSurface(frame); });

    stage onScreen{sys, window, frameBuffer.data(), frame};
    if (!onScreen.prepare()) return fail("no surface for the window", sys);
    onScreen.showWholeWindow();

    // Muted, nothing of the sound is opened, and the loop's clock is the system's alone.
    if (how.mute) {
        player::run(onScreen);
        return 0;
    }

    auto noAudio = [&] {
        // On the terminal too: where SDL has no way to show a box (an X server without core fonts), and
        // for whoever started the player from one.
        std::fprintf(stderr, "tuscabi: %s\n", noAudioAdvice.c_str());
        sdl.ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tuscabi", noAudioAdvice.c_str(), window);
        return 1;
    };
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return noAudio();
    const onReturn quitAudio([&] { sdl.QuitSubSystem(SDL_INIT_AUDIO); });

    sound playing{player::samplesOf(wav), sys.now, 0, std::nullopt};
    SDL_AudioSpec wanted{};
    wanted.freq = piece::rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = sound::feed;
    wanted.userdata = &playing;
    SDL_AudioSpec obtained{};
    // The device's own buffer size, for the latency; SDL converts anything else.
    const SDL_AudioDeviceID device =
        sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) return noAudio();
    const onReturn closeDevice([&] { sdl.CloseAudioDevice(device); });
    playing.listen(obtained.samples, sys.now());
    sdl.LogMessage(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG,
                   "the picture follows the sound heard: buffers of %d frames at %d Hz, latency estimate %.1f ms",
                   obtained.samples, piece::rate, sound::buffersBehind * obtained.samples * 1000.0 / piece::rate);
    sdl.PauseAudioDevice(device, 0);

    pictureClock clock(sdl, device, playing);
    onScreen.clock = &clock;
    player::run(onScreen, clock);

    // Heard to the end when the clock followed the sound; otherwise the rest is let play out.
    auto handedOver = [&] {
        sdl.LockAudioDevice(device);
        const bool all = playing.allHandedOver();
        sdl.UnlockAudioDevice(device);
        return all;
    };
    if (!onScreen.quit && !clock.followsSound())
        for (const std::int64_t from = sys.now(); !handedOver() && sys.now() - from < maxDrain;)
            sys.sleep(drainPoll);
    return 0;
}

}  // namespace sdlhost
