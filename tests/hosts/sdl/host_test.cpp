// The SDL host's logic, driven through recorded fakes of the SDL functions it calls. The fakes write
// SDL's numbers by their names in SDL's headers (recorded.hpp).
#include "host.hpp"
#include "options.hpp"
#include "recorded.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace recorded;

// What the fake SDL does, and what it saw.
struct fakeSystem {
    // Knobs.
    int init = 0;
    const char* driver = "x11";
    SDL_Rect bounds{0, 0, 1920, 1080};
    bool window = true;
    bool frameSurface = true;
    bool windowSurface = true;
    int audio = 0;
    SDL_AudioDeviceID device = 7;
    int queued = 0;
    int boxShown = 0;
    std::uint32_t queueLeft = 0;          // bytes still queued when the loop ends
    std::uint32_t playedPerPoll = 1000;   // bytes the device takes between two looks at the queue
    std::int64_t drawCost = 5'000'000;    // ns a frame takes to draw
    struct post {
        int pass;
        SDL_Event event;
    };
    std::vector<post> inbox;              // delivered by the pump of the given pass
    int resizeTo[2] = {0, 0};             // the window's size after a resize event
    int windowSize[2] = {0, 0};           // as created, then resized

    // Recordings.
    strings calls;
    std::vector<double> times;            // t of every draw
    // Near the top, 80 s short of it (72 s and the drain fit): only differences of readings stay small.
    std::int64_t clock = 9'223'372'036'854'775'807 - 80'000'000'000;
    std::uint8_t* pixels = nullptr;
};
fakeSystem fake;

int fakeWindowTag;
auto* const theWindow = reinterpret_cast<SDL_Window*>(&fakeWindowTag);
SDL_Surface frame{}, windowSurface{};

void note(std::string s) { fake.calls.push_back(std::move(s)); }
std::string rect(const SDL_Rect* r) {
    if (!r) return "all";
    return std::to_string(r->x) + " " + std::to_string(r->y) + " " + std::to_string(r->w) + " " + std::to_string(r->h);
}
std::string surfaceName(const SDL_Surface* s) { return s == &frame ? "frame" : s == &windowSurface ? "window" : "?"; }

int init(Uint32 flags) {
    note("Init " + constant(flags, {NAMED(SDL_INIT_VIDEO)}));
    return fake.init;
}
void quit() { note("Quit"); }
const char* getError() { return "the fake says no"; }
const char* currentVideoDriver() { return fake.driver; }
SDL_bool setHint(const char* name, const char* value) {
    note(std::string("SetHint ") + name + " " + value);
    return SDL_TRUE;
}
int displayBounds(int index, SDL_Rect* r) {
    note("GetDisplayBounds " + std::to_string(index));
    *r = fake.bounds;
    return fake.bounds.w > 0 ? 0 : -1;
}
SDL_Window* createWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    const SDL_Rect at{x, y, w, h};
    note(std::string("CreateWindow ") + title + " " + rect(&at) + " " +
         constant(flags, {NAMED(SDL_WINDOW_BORDERLESS), NAMED(SDL_WINDOW_RESIZABLE)}));
    fake.windowSize[0] = w;
    fake.windowSize[1] = h;
    return fake.window ? theWindow : nullptr;
}
std::string windowName(SDL_Window* w) { return w == theWindow ? "window" : "?"; }
int setWindowFullscreen(SDL_Window* w, Uint32 flags) {
    note("SetWindowFullscreen " + windowName(w) + " " + constant(flags, {NAMED(SDL_WINDOW_FULLSCREEN_DESKTOP)}));
    return 0;
}
void raiseWindow(SDL_Window* w) { note("RaiseWindow " + windowName(w)); }
void destroyWindow(SDL_Window* w) { note("DestroyWindow " + windowName(w)); }
int showCursor(int toggle) {
    note("ShowCursor " + constant(std::uint64_t(toggle), {NAMED(SDL_DISABLE), NAMED(SDL_ENABLE)}));
    return 0;
}
SDL_Surface* getWindowSurface(SDL_Window* w) {
    note("GetWindowSurface " + windowName(w));
    windowSurface.w = fake.windowSize[0];
    windowSurface.h = fake.windowSize[1];
    return fake.windowSurface ? &windowSurface : nullptr;
}
int fillRect(SDL_Surface* s, const SDL_Rect* r, Uint32 colour) {
    note("FillRect " + surfaceName(s) + " " + rect(r) + " " + std::to_string(colour));
    return 0;
}
int updateWindowSurface(SDL_Window* w) {
    note("UpdateWindowSurface " + windowName(w));
    return 0;
}
int updateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    note("UpdateWindowSurfaceRects " + windowName(w) + " " + rect(rects) + " " + std::to_string(n));
    return 0;
}
SDL_Surface* createSurfaceFrom(void* pixels, int w, int h, int depth, int pitch, Uint32 format) {
    note("CreateRGBSurfaceWithFormatFrom buffer " + std::to_string(w) + " " + std::to_string(h) + " " +
         std::to_string(depth) + " " + std::to_string(pitch) + " " + constant(format, {NAMED(SDL_PIXELFORMAT_RGB888)}));
    fake.pixels = static_cast<std::uint8_t*>(pixels);
    frame.pixels = pixels;
    return fake.frameSurface ? &frame : nullptr;
}
void freeSurface(SDL_Surface* s) { note("FreeSurface " + surfaceName(s)); }
int blitScaled(SDL_Surface* from, const SDL_Rect* fromRect, SDL_Surface* to, SDL_Rect* toRect) {
    note("BlitScaled " + surfaceName(from) + " " + rect(fromRect) + " " + surfaceName(to) + " " + rect(toRect));
    *toRect = {0, 0, 1, 1};  // SDL writes back the clipped rectangle
    return 0;
}
int initSubSystem(Uint32 flags) {
    note("InitSubSystem " + constant(flags, {NAMED(SDL_INIT_AUDIO)}));
    return fake.audio;
}
void quitSubSystem(Uint32 flags) { note("QuitSubSystem " + constant(flags, {NAMED(SDL_INIT_AUDIO)})); }
SDL_AudioDeviceID openAudioDevice(const char* name, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have,
                                  int changes) {
    note(std::string("OpenAudioDevice ") + (name ? name : "default") + " " + std::to_string(capture) + " " +
         std::to_string(want->freq) + " " + constant(want->format, {NAMED(AUDIO_S16LSB)}) + " " +
         std::to_string(want->channels) + " " + std::to_string(want->samples) + " " +
         (want->callback ? "callback" : "queue") + " " + (have ? "have" : "0") + " " + std::to_string(changes));
    return fake.device;
}
const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> v(44 + 16);
    std::copy_n("RIFF", 4, v.begin());
    for (std::size_t i = 44; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i);
    return v;
}();
int queueAudio(SDL_AudioDeviceID d, const void* data, Uint32 length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const bool samples = length == image.size() - 44 && std::equal(bytes, bytes + length, image.begin() + 44);
    note("QueueAudio " + std::to_string(d) + (samples ? " the image's samples" : " something else"));
    return fake.queued;
}
void pauseAudioDevice(SDL_AudioDeviceID d, int pause) {
    note("PauseAudioDevice " + std::to_string(d) + " " + std::to_string(pause));
}
Uint32 queuedAudioSize(SDL_AudioDeviceID d) {
    note("GetQueuedAudioSize " + std::to_string(d));
    const Uint32 left = fake.queueLeft;
    fake.queueLeft -= std::min(fake.queueLeft, fake.playedPerPoll);
    return left;
}
void closeAudioDevice(SDL_AudioDeviceID d) { note("CloseAudioDevice " + std::to_string(d)); }
int pollEvent(SDL_Event* e) {
    note("PollEvent");
    const int pass = static_cast<int>(fake.times.size());
    auto it = std::find_if(fake.inbox.begin(), fake.inbox.end(), [&](auto& p) { return p.pass == pass; });
    if (it == fake.inbox.end()) return 0;
    *e = it->event;
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        std::copy_n(fake.resizeTo, 2, fake.windowSize);
    fake.inbox.erase(it);
    return 1;
}
int messageBox(Uint32 flags, const char* title, const char* text, SDL_Window* owner) {
    note("ShowSimpleMessageBox " + constant(flags, {NAMED(SDL_MESSAGEBOX_ERROR)}) + " " + title + " " + text + " " +
         windowName(owner));
    return fake.boxShown;
}

std::vector<std::uint8_t> soundtrack() {
    note("soundtrack");
    return image;
}
void draw(std::uint8_t* pixels, double t) {
    note(pixels == fake.pixels ? "draw" : "draw elsewhere");
    fake.times.push_back(t);
    fake.clock += fake.drawCost;
}
std::int64_t now() { return fake.clock; }
void sleep(std::int64_t ns) {
    note("sleep " + std::to_string(ns));
    fake.clock += ns;
}

const sdlhost::platform sys = {
    {init, quit, getError, currentVideoDriver, setHint, displayBounds, createWindow, setWindowFullscreen, raiseWindow,
     destroyWindow,
     showCursor, getWindowSurface, fillRect, updateWindowSurface, updateWindowSurfaceRects, createSurfaceFrom,
     freeSurface, blitScaled, initSubSystem, quitSubSystem, openAudioDevice, queueAudio, pauseAudioDevice,
     queuedAudioSize, closeAudioDevice, pollEvent, messageBox},
    soundtrack,
    draw,
    now,
    sleep,
};

struct outcome {
    int status;
    strings calls;
    std::string out, err;
};
outcome run(fakeSystem setup, std::vector<const char*> args = {"tuscabi"}) {
    fake = std::move(setup);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = sdlhost::play(args, sys);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, fake.calls, out, testing::internal::GetCapturedStderr()};
}

// Start-up with every call succeeding on a 1920x1080 display, up to the first pass.
const strings startup = {
    "soundtrack",
    "Init SDL_INIT_VIDEO",
    "SetHint SDL_FRAMEBUFFER_ACCELERATION 0",
    "GetDisplayBounds 0",
    "CreateWindow Tuscabi 0 0 1920 1080 SDL_WINDOW_BORDERLESS",
    "SetWindowFullscreen window SDL_WINDOW_FULLSCREEN_DESKTOP",
    "RaiseWindow window",
    "ShowCursor SDL_DISABLE",
    "CreateRGBSurfaceWithFormatFrom buffer 960 540 32 3840 SDL_PIXELFORMAT_RGB888",
    "GetWindowSurface window",
    "FillRect window all 0",
    "UpdateWindowSurface window",
    "InitSubSystem SDL_INIT_AUDIO",
    "OpenAudioDevice default 0 24000 AUDIO_S16LSB 2 1024 queue 0 0",
    "QueueAudio 7 the image's samples",
    "PauseAudioDevice 7 0",
};
const strings cleanup = {"CloseAudioDevice 7", "QuitSubSystem SDL_INIT_AUDIO", "FreeSurface frame",
                         "ShowCursor SDL_ENABLE", "DestroyWindow window", "Quit"};
// One pass that takes no event; the frame fills the 1920x1080 window.
const strings pass = {
    "PollEvent",
    "draw",
    "BlitScaled frame all window 0 0 1920 1080",
    "UpdateWindowSurfaceRects window 0 0 1920 1080 1",
    "sleep 28333333",  // 33.333 ms less a 5 ms frame
};

std::size_t count(const strings& s, const std::string& call) { return std::count(s.begin(), s.end(), call); }

SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

TEST(sdlHost, fullRunStartsInOrderPacesEveryFrameLetsTheSoundEndAndReleasesLastFirst) {
    fakeSystem s;
    s.queueLeft = 2500;  // the device's start-up latency: three looks at the queue
    const outcome o = run(s);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(first(startup.size(), o.calls), startup);
    EXPECT_EQ(first(pass.size(), after(startup.size(), o.calls)), pass);

    // One frame every 1/30 s from 0 to below 72 s, none skipped or repeated, each drawn and shown.
    ASSERT_EQ(fake.times.size(), 2161u);
    for (std::size_t k = 0; k < fake.times.size(); ++k) ASSERT_NEAR(fake.times[k], k / 30.0, 1e-6) << k;
    EXPECT_EQ(count(o.calls, "draw"), 2161u);
    EXPECT_EQ(count(o.calls, pass[2]), 2161u);
    EXPECT_EQ(count(o.calls, pass[3]), 2161u);

    // The pass that reads 72 s ends the loop; the queued sound plays out, then everything is released.
    const strings drain = {"GetQueuedAudioSize 7", "sleep 10000000", "GetQueuedAudioSize 7", "sleep 10000000",
                           "GetQueuedAudioSize 7", "sleep 10000000", "GetQueuedAudioSize 7"};
    EXPECT_EQ(last(1 + drain.size() + cleanup.size(), o.calls), cat(cat({"PollEvent"}, drain), cleanup));
}

TEST(sdlHost, aDeviceThatNeverDrainsIsWaitedForAtMostMaxDrain) {
    fakeSystem s;
    s.queueLeft = 1'000'000;
    s.playedPerPoll = 0;
    const outcome o = run(s);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(count(o.calls, "GetQueuedAudioSize 7"), std::size_t(sdlhost::maxDrain / sdlhost::drainPoll) + 1);
    EXPECT_EQ(last(cleanup.size(), o.calls), cleanup);
}

TEST(sdlHost, failuresReleaseOnlyWhatWasAcquired) {
    auto upTo = [](const char* call) {
        return first(std::size_t(std::find(startup.begin(), startup.end(), call) - startup.begin()) + 1, startup);
    };
    const std::string advice =
        "Enable an audio output device and launch Tuscabi again, or launch it with --mute to play without sound.";
    const std::string box = "ShowSimpleMessageBox SDL_MESSAGEBOX_ERROR Tuscabi " + advice + " window";
    const std::string said = "tuscabi: " + advice + "\n";
    const strings afterBox = {"FreeSurface frame", "ShowCursor SDL_ENABLE", "DestroyWindow window", "Quit"};
    struct failure {
        const char* what;
        fakeSystem setup;
        strings calls;
        std::string err;
    };
    fakeSystem noVideo, offscreen, dummy, noBounds, noWindow, noFrame, noSurface, noAudio, noDevice, noQueue, noBox;
    noVideo.init = -1;
    offscreen.driver = "offscreen";
    dummy.driver = "dummy";
    noBounds.bounds = {0, 0, 0, 0};
    noWindow.window = false;
    noFrame.frameSurface = false;
    noSurface.windowSurface = false;
    noAudio.audio = -1;
    noDevice.device = 0;
    noQueue.queued = -1;
    noBox.audio = -1;
    noBox.boxShown = -1;
    const failure cases[] = {
        {"SDL_Init fails", noVideo, {"soundtrack", "Init SDL_INIT_VIDEO"},
         "tuscabi: no display to play on: the fake says no\n"},
        {"only offscreen", offscreen, {"soundtrack", "Init SDL_INIT_VIDEO", "Quit"},
         "tuscabi: no display to play on (SDL found only its offscreen video driver)\n"},
        {"only dummy", dummy, {"soundtrack", "Init SDL_INIT_VIDEO", "Quit"},
         "tuscabi: no display to play on (SDL found only its dummy video driver)\n"},
        {"no display bounds", noBounds, cat(upTo("GetDisplayBounds 0"), {"Quit"}),
         "tuscabi: no display to play on: the fake says no\n"},
        {"no window", noWindow, cat(upTo("CreateWindow Tuscabi 0 0 1920 1080 SDL_WINDOW_BORDERLESS"), {"Quit"}),
         "tuscabi: no window on the display: the fake says no\n"},
        {"no frame surface", noFrame,
         cat(upTo("CreateRGBSurfaceWithFormatFrom buffer 960 540 32 3840 SDL_PIXELFORMAT_RGB888"),
             {"ShowCursor SDL_ENABLE", "DestroyWindow window", "Quit"}),
         "tuscabi: no frame surface: the fake says no\n"},
        {"no window surface", noSurface, cat(upTo("GetWindowSurface window"), afterBox),
         "tuscabi: no surface for the window: the fake says no\n"},
        {"no audio driver", noAudio, cat(upTo("InitSubSystem SDL_INIT_AUDIO"), cat({box}, afterBox)), said},
        {"no box either", noBox, cat(upTo("InitSubSystem SDL_INIT_AUDIO"), cat({box}, afterBox)), said},
        {"no audio device", noDevice,
         cat(upTo("OpenAudioDevice default 0 24000 AUDIO_S16LSB 2 1024 queue 0 0"),
             cat({box, "QuitSubSystem SDL_INIT_AUDIO"}, afterBox)),
         said},
        {"the queue refused", noQueue, cat(upTo("QueueAudio 7 the image's samples"),
                                           cat({box, "CloseAudioDevice 7", "QuitSubSystem SDL_INIT_AUDIO"}, afterBox)),
         said},
    };
    for (const auto& c : cases) {
        const outcome o = run(c.setup);
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_EQ(o.calls, c.calls) << c.what;
        EXPECT_EQ(o.err, c.err) << c.what;
        EXPECT_EQ(o.out, "") << c.what;
        EXPECT_TRUE(fake.times.empty()) << c.what;
    }
}

TEST(sdlHost, onlyX11GetsTheWindowSurfaceWithoutGpu) {
    for (const char* driver : {"wayland", "cocoa", "windows"}) {
        fakeSystem s;
        s.driver = driver;
        s.inbox = {{0, quitEvent()}};
        const outcome o = run(s);
        EXPECT_EQ(o.status, 0) << driver;
        EXPECT_EQ(count(o.calls, "SetHint SDL_FRAMEBUFFER_ACCELERATION 0"), 0u) << driver;
    }
}

TEST(sdlHost, argumentsAreReadBeforeAnythingElse) {
    struct argsCase {
        std::vector<const char*> args;
        int status;
        const char* out;  // how standard output starts
        const char* err;  // how standard error starts
    };
    const argsCase cases[] = {
        {{"tuscabi", "--help"}, 0, "usage: tuscabi", ""},
        {{"tuscabi", "-h"}, 0, "usage: tuscabi", ""},
        {{"tuscabi", "--mute", "--help"}, 0, "usage: tuscabi", ""},
        {{"tuscabi", "--version"}, 0, "tuscabi 1.", ""},
        {{"tuscabi", "--help", "x"}, 2, "", "tuscabi: unknown argument 'x'\nusage: tuscabi"},
        {{"tuscabi", ""}, 2, "", "tuscabi: unknown argument ''\nusage: tuscabi"},
        {{"tuscabi", "--window", "1280"}, 2, "", "tuscabi: --window takes WxH"},
        {{"tuscabi", "--window=8x8"}, 2, "", "tuscabi: --window takes WxH"},
        {{"tuscabi", "--window", "1280x720", "--window"}, 2, "", "tuscabi: --window given twice"},
        {{"tuscabi", "--mute", "--mute"}, 2, "", "tuscabi: --mute given twice"},
    };
    for (const auto& c : cases) {
        const outcome o = run({}, c.args);
        const std::string line = c.args[1] + std::string(c.args.size() > 2 ? " ..." : "");
        EXPECT_EQ(o.status, c.status) << line;
        EXPECT_TRUE(o.calls.empty()) << line;
        EXPECT_TRUE(o.out.starts_with(c.out) && (o.out.empty() == (*c.out == 0))) << line << ": " << o.out;
        EXPECT_TRUE(o.err.starts_with(c.err) && (o.err.empty() == (*c.err == 0))) << line << ": " << o.err;
    }
}

TEST(sdlHost, optionsCombineInAnyOrder) {
    struct optionsCase {
        std::vector<const char*> args;
        bool mute, windowed;
        int width, height;
    };
    const optionsCase cases[] = {
        {{"tuscabi"}, false, false, 960, 540},
        {{"tuscabi", "--mute"}, true, false, 960, 540},
        {{"tuscabi", "--window"}, false, true, 960, 540},
        {{"tuscabi", "--window", "1280x720"}, false, true, 1280, 720},
        {{"tuscabi", "--window=640x480", "--mute"}, true, true, 640, 480},
        {{"tuscabi", "--window", "--mute"}, true, true, 960, 540},
        {{"tuscabi", "--mute", "--window", "16x16384"}, true, true, 16, 16384},
    };
    for (const auto& c : cases) {
        const auto parsed = sdlhost::parseOptions(c.args);
        ASSERT_TRUE(std::holds_alternative<sdlhost::commandLine>(parsed)) << std::get<std::string>(parsed);
        const sdlhost::options& how = std::get<sdlhost::commandLine>(parsed).how;
        EXPECT_EQ(how.mute, c.mute);
        EXPECT_EQ(how.windowed, c.windowed);
        EXPECT_EQ(how.width, c.width);
        EXPECT_EQ(how.height, c.height);
    }
}

// A window of the size asked for, centred, resizable, not full screen; the letterbox inside it.
TEST(sdlHost, aWindowIsCentredResizableAndLetterboxed) {
    fakeSystem s;
    s.resizeTo[0] = 1280;
    s.resizeTo[1] = 900;
    s.inbox = {{2, windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)}, {3, quitEvent()}};
    const outcome o = run(s, {"tuscabi", "--window", "1280x720"});
    EXPECT_EQ(o.status, 0);
    const std::string centred = std::to_string(SDL_WINDOWPOS_CENTERED);
    EXPECT_EQ(count(o.calls, "CreateWindow Tuscabi " + centred + " " + centred + " 1280 720 SDL_WINDOW_RESIZABLE"), 1u);
    EXPECT_EQ(count(o.calls, "SetWindowFullscreen window SDL_WINDOW_FULLSCREEN_DESKTOP"), 0u);
    EXPECT_EQ(count(o.calls, "BlitScaled frame all window 0 0 1280 720"), 2u);
    EXPECT_EQ(count(o.calls, "BlitScaled frame all window 0 90 1280 720"), 2u);  // bars above and below
}

// Muted: no soundtrack, no audio subsystem, the loop on the clock alone; a full run ends at 72 s.
TEST(sdlHost, mutedOpensNoSoundAndPlaysTheWholePiece) {
    fakeSystem s;
    s.audio = -1;  // there is no audio output: it is never asked for
    const outcome o = run(s, {"tuscabi", "--mute"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(count(o.calls, "soundtrack"), 0u);
    for (const std::string& call : o.calls)
        EXPECT_TRUE(call.find("Audio") == std::string::npos && call.find("AUDIO") == std::string::npos) << call;
    ASSERT_EQ(fake.times.size(), 2161u);
    EXPECT_LT(fake.times.back(), 72.0);
    const strings end = {"FreeSurface frame", "ShowCursor SDL_ENABLE", "DestroyWindow window", "Quit"};
    EXPECT_EQ(last(end.size(), o.calls), end);
}

TEST(sdlHost, eventsThatEndThePieceCutTheSoundAtOnce) {
    struct quitCase {
        const char* what;
        SDL_Event event;
        std::size_t frames;
    };
    const quitCase cases[] = {
        {"Escape", key(SDLK_ESCAPE), 4},
        {"SDL_QUIT", quitEvent(), 4},
        {"close", windowEvent(SDL_WINDOWEVENT_CLOSE), 4},
        {"another key", key(SDLK_q), 2161},
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), 2161},
    };
    for (const auto& c : cases) {
        fakeSystem s;
        s.queueLeft = 5000;
        s.inbox = {{3, c.event}};
        const outcome o = run(s);
        EXPECT_EQ(o.status, 0) << c.what;
        EXPECT_EQ(fake.times.size(), c.frames) << c.what;
        if (c.frames != 4) continue;
        // The pass that took the event still draws, shows and sleeps; nothing is pumped after it, and
        // the sound still queued is not waited for.
        const strings tail = cat({"PollEvent"}, pass);
        EXPECT_EQ(last(tail.size() + cleanup.size(), o.calls), cat(tail, cleanup)) << c.what;
    }
}

TEST(sdlHost, aResizedWindowIsBlackedLetterboxedAnewAndShownWholeAsIsAnExposedOne) {
    fakeSystem s;
    s.resizeTo[0] = 1366;
    s.resizeTo[1] = 768;
    s.inbox = {{2, windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)}, {4, windowEvent(SDL_WINDOWEVENT_EXPOSED)},
               {5, quitEvent()}};
    const outcome o = run(s);
    const strings loop = after(startup.size(), o.calls);
    const strings resized = {"PollEvent", "PollEvent", "draw", "GetWindowSurface window", "FillRect window all 0",
                             "BlitScaled frame all window 0 0 1365 768", "UpdateWindowSurface window", "sleep 28333333",
                             "PollEvent", "draw", "BlitScaled frame all window 0 0 1365 768",
                             "UpdateWindowSurfaceRects window 0 0 1365 768 1"};
    const strings exposed = {"PollEvent", "PollEvent", "draw", "BlitScaled frame all window 0 0 1365 768",
                             "UpdateWindowSurface window"};
    auto at = [&](const strings& part) {
        return std::search(loop.begin(), loop.end(), part.begin(), part.end()) != loop.end();
    };
    EXPECT_TRUE(at(resized));
    EXPECT_TRUE(at(exposed));
    EXPECT_EQ(count(o.calls, "GetWindowSurface window"), 2u);
    // Passes 0-1 before the resize, 2-5 after it, passes 2 and 4 showing the whole window.
    EXPECT_EQ(count(o.calls, "UpdateWindowSurfaceRects window 0 0 1920 1080 1"), 2u);
    EXPECT_EQ(count(o.calls, "UpdateWindowSurfaceRects window 0 0 1365 768 1"), 2u);
    EXPECT_EQ(fake.times.size(), 6u);
}

TEST(sdlHost, theLetterboxOfTheDisplayIsWhereTheFrameIsShown) {
    fakeSystem s;
    s.bounds = {1920, 0, 1360, 768};  // a primary display right of another
    s.inbox = {{0, quitEvent()}};
    const outcome o = run(s);
    EXPECT_EQ(count(o.calls, "CreateWindow Tuscabi 1920 0 1360 768 SDL_WINDOW_BORDERLESS"), 1u);
    EXPECT_EQ(count(o.calls, "BlitScaled frame all window 0 1 1360 765"), 1u);
    EXPECT_EQ(count(o.calls, "UpdateWindowSurfaceRects window 0 1 1360 765 1"), 1u);
}

}  // namespace
