// The SDL host's logic, driven through recorded fakes of the SDL functions it calls. The fakes write
// SDL's numbers by their names in SDL's headers (recorded.hpp).
#include "host.hpp"
#include "options.hpp"
#include "piece.hpp"
#include "recorded.hpp"
#include "score.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

using namespace recorded;

// The frames of a whole run at 30 a second: t = k / 30 below 72 s.
constexpr auto wholeRun = std::size_t(piece::frameCount(piece::framesPerSecond));

// What the fake SDL does, and what it saw.
struct fakeSystem {
    // Knobs.
    int init = 0;
    const char* driver = "x11";
    SDL_Rect bounds{0, 0, 1920, 1080};
    SDL_Rect usable{0, 32, 1920, 1048};   // a window manager's panel along the top
    int usableResult = 0;
    bool window = true;
    bool frameSurface = true;
    bool windowSurface = true;
    int audio = 0;
    SDL_AudioDeviceID device = 7;
    int boxShown = 0;
    std::int64_t drawCost = 5'000'000;    // ns a frame takes to draw
    // The audio device: once unpaused it asks for three buffers at once, then one each time one has
    // been played, `slower` times as long as the buffer lasts (a device clock behind the system's).
    int deviceSamples = 1024;
    double slower = 1;
    std::int64_t stallAt = -1, stallFor = 0;  // ns after the start: the device stops asking that long
    bool allAtOnce = false;                   // takes every sample at once (writes to a file)
    bool silent = false;                      // never asks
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
    std::vector<std::int64_t> drawnAt;    // the clock reading of every draw
    std::vector<std::uint8_t> played;     // what the device was given
    std::vector<std::int64_t> requests;   // when it asked, clock readings
    // Near the top, 80 s short of it (72 s and the drain fit): only differences of readings stay small.
    std::int64_t clock = 9'223'372'036'854'775'807 - 80'000'000'000;
    std::uint8_t* pixels = nullptr;
};
fakeSystem fake;

// The device's side: its callback, and when it next asks.
struct fakeDevice {
    SDL_AudioCallback callback = nullptr;
    void* user = nullptr;
    bool running = false;
    bool stalled = false;
    double next = 0;
    std::int64_t started = 0;
} device;

void ask() {
    std::vector<Uint8> buffer(std::size_t(fake.deviceSamples) * 4, 0xAA);
    fake.requests.push_back(fake.clock);
    device.callback(device.user, buffer.data(), int(buffer.size()));
    fake.played.insert(fake.played.end(), buffer.begin(), buffer.end());
}

// The fake clock moves to `to`, the device asking for sound at its times on the way.
void advance(std::int64_t to) {
    const double period = fake.deviceSamples * 1e9 / 24000 * fake.slower;
    // device.next counts from the device's start: the clock's readings are too large for a double.
    while (device.running && !fake.silent && !fake.allAtOnce && device.next <= double(to - device.started)) {
        fake.clock = device.started + std::int64_t(device.next);
        ask();
        if (fake.requests.size() < 3) continue;
        device.next += period;
        if (!device.stalled && fake.stallAt >= 0 && device.next >= double(fake.stallAt)) {
            device.stalled = true;
            device.next += double(fake.stallFor);
        }
    }
    fake.clock = to;
}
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
int displayUsableBounds(int index, SDL_Rect* r) {
    note("GetDisplayUsableBounds " + std::to_string(index));
    *r = fake.usable;
    return fake.usableResult;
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
         (want->callback ? "callback" : "queue") + " " + (have ? "have" : "0") + " " +
         constant(std::uint64_t(changes), {NAMED(SDL_AUDIO_ALLOW_SAMPLES_CHANGE)}));
    device = {want->callback, want->userdata};
    if (have) {
        *have = *want;
        have->samples = Uint16(fake.deviceSamples);
    }
    return fake.device;
}
const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> v(44 + 16);
    std::copy_n("RIFF", 4, v.begin());
    for (std::size_t i = 44; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i);
    return v;
}();
void pauseAudioDevice(SDL_AudioDeviceID d, int pause) {
    note("PauseAudioDevice " + std::to_string(d) + " " + std::to_string(pause));
    if (pause) return;
    device.running = true;
    device.next = 0;
    device.started = fake.clock;
    if (fake.allAtOnce)
        for (int k = 0; k < int(piece::length) * piece::rate / fake.deviceSamples + 8; ++k) ask();
}
// Locked around every look at the device's notes: counted, not listed.
int locked = 0;
void lockAudioDevice(SDL_AudioDeviceID d) {
    EXPECT_EQ(d, fake.device);
    EXPECT_EQ(locked++, 0);
}
void unlockAudioDevice(SDL_AudioDeviceID) { EXPECT_EQ(--locked, 0); }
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
// Debug lines are listed; the verbose line of each frame is not.
void logMessage(int category, SDL_LogPriority priority, const char* format, ...) {
    EXPECT_EQ(category, SDL_LOG_CATEGORY_APPLICATION);
    if (priority == SDL_LOG_PRIORITY_VERBOSE) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note(std::string(priority == SDL_LOG_PRIORITY_DEBUG ? "debug " : "log ") + text);
}

std::vector<std::uint8_t> soundtrack() {
    note("soundtrack");
    return image;
}
void draw(std::uint8_t* pixels, double t) {
    note(pixels == fake.pixels ? "draw" : "draw elsewhere");
    fake.times.push_back(t);
    fake.drawnAt.push_back(fake.clock);
    advance(fake.clock + fake.drawCost);
}
std::int64_t now() { return fake.clock; }
void sleep(std::int64_t ns) {
    note("sleep " + std::to_string(ns));
    advance(fake.clock + ns);
}

const sdlhost::platform sys = {
    {init, quit, getError, currentVideoDriver, setHint, displayBounds, displayUsableBounds, createWindow, setWindowFullscreen, raiseWindow,
     destroyWindow,
     showCursor, getWindowSurface, fillRect, updateWindowSurface, updateWindowSurfaceRects, createSurfaceFrom,
     freeSurface, blitScaled, initSubSystem, quitSubSystem, openAudioDevice, pauseAudioDevice, lockAudioDevice,
     unlockAudioDevice, closeAudioDevice, pollEvent, messageBox, logMessage},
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
    device = {};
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
    "GetDisplayUsableBounds 0",
    "SetWindowFullscreen window SDL_WINDOW_FULLSCREEN_DESKTOP",
    "RaiseWindow window",
    "ShowCursor SDL_DISABLE",
    "CreateRGBSurfaceWithFormatFrom buffer 960 540 32 3840 SDL_PIXELFORMAT_RGB888",
    "GetWindowSurface window",
    "FillRect window all 0",
    "UpdateWindowSurface window",
    "InitSubSystem SDL_INIT_AUDIO",
    "OpenAudioDevice default 0 24000 AUDIO_S16LSB 2 1024 callback have SDL_AUDIO_ALLOW_SAMPLES_CHANGE",
    "debug the picture follows the sound heard: buffers of 1024 frames at 24000 Hz, latency estimate 128.0 ms",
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

TEST(sdlHost, fullRunStartsInOrderPacesEveryFrameEndsWhenTheSoundIsHeardAndReleasesLastFirst) {
    const outcome o = run({});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(first(startup.size(), o.calls), startup);
    EXPECT_EQ(first(pass.size(), after(startup.size(), o.calls)), pass);

    // A device on time: one frame every 1/30 s, none skipped or repeated, each for the sound heard
    // when it is shown, 5 ms (a frame's drawing) after its reading, as the frame before took; the
    // first, before anything was heard, for 0. The loop ends once that is 72 s.
    ASSERT_EQ(fake.times.size(), wholeRun);
    EXPECT_EQ(fake.times[0], 0);
    for (std::size_t k = 1; k < fake.times.size(); ++k)
        ASSERT_NEAR(fake.times[k], k / double(piece::framesPerSecond) + 0.005, 1e-6) << k;
    EXPECT_EQ(count(o.calls, "draw"), wholeRun);
    EXPECT_EQ(count(o.calls, pass[2]), wholeRun);
    EXPECT_EQ(count(o.calls, pass[3]), wholeRun);

    // The device got the image's samples, then silence; the pass that reads 72 s heard ends the loop
    // with nothing left to wait for, and everything is released.
    ASSERT_GT(fake.played.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin() + 44, image.end(), fake.played.begin()));
    EXPECT_TRUE(std::all_of(fake.played.begin() + long(image.size() - 44), fake.played.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(last(1 + cleanup.size(), o.calls), cat({"PollEvent"}, cleanup));
    EXPECT_EQ(locked, 0);
}

// What the listener hears at a clock reading, for the fake device: it holds two buffers when it
// asks for the next, so the position is three buffers behind the end of the latest request's,
// moving on at its rate until it has played what it was given.
double heardAt(std::int64_t reading) {
    const auto k = std::size_t(std::upper_bound(fake.requests.begin(), fake.requests.end(), reading) - fake.requests.begin());
    if (k == 0) return 0;
    const double n = fake.deviceSamples, given = double(k) * n;
    const double frames = given - 3 * n + double(reading - fake.requests[k - 1]) / 1e9 * 24000 / fake.slower;
    return std::clamp(frames, 0.0, given - n) / 24000;
}

TEST(sdlHost, thePictureFollowsTheSoundHeardThroughDriftAndStallsAndEndsWhenItIsHeardTo72Seconds) {
    struct deviceCase {
        const char* what;
        double slower;
        std::int64_t stallAt, stallFor;
    };
    const deviceCase cases[] = {
        {"a device 0.2% slow", 1.002, -1, 0},
        {"a device 0.2% fast", 0.998, -1, 0},
        {"a stall of 200 ms at 10 s", 1, 10'000'000'000, 200'000'000},
        {"a stall of 30 ms at 10 s", 1, 10'000'000'000, 30'000'000},
    };
    for (const deviceCase& c : cases) {
        fakeSystem s;
        s.slower = c.slower;
        s.stallAt = c.stallAt;
        s.stallFor = c.stallFor;
        run(s);
        ASSERT_GT(fake.times.size(), 2150u) << c.what;
        double worst = 0, settled = 0;
        for (std::size_t k = 1; k < fake.times.size(); ++k) {
            const double error = fake.times[k] - heardAt(fake.drawnAt[k] + fake.drawCost);  // when shown
            ASSERT_GE(fake.times[k], fake.times[k - 1]) << c.what << ": t went back at " << k;
            // Small errors: a tenth of a frame's time at most is corrected in one frame; a stall holds
            // the picture, which then takes the sound up where it is.
            const double most = c.stallFor > 60'000'000 ? 2 / 30.0 : 1 / 30.0 * 1.1 + 1e-9;
            if (k > 1) {
                ASSERT_LE(fake.times[k] - fake.times[k - 1], most) << c.what << " at " << k;
            }
            worst = std::max(worst, std::abs(error));
            if (k < 290 || k > 360) settled = std::max(settled, std::abs(error));
        }
        // Off by no more than the slewing leaves, away from the stall, and at worst by the stall.
        EXPECT_LT(settled, 0.002) << c.what;
        EXPECT_LT(worst, 0.002 + double(c.stallFor) / 1e9) << c.what;
        // The last reading would have shown the sound heard at 72 s, as near as the slewing leaves.
        EXPECT_LT(fake.times.back(), piece::length) << c.what;
        EXPECT_GT(heardAt(fake.clock + fake.drawCost), piece::length - 0.002) << c.what;
    }
}

TEST(sdlHost, aDeviceOutOfRealTimeGivesThePictureTheSystemClockSaysSoAndIsLetFinishForAtMostMaxDrain) {
    struct fallbackCase {
        const char* what;
        bool allAtOnce, silent;
        double firstMoving;     // s: t from then on moves with the system clock
        std::size_t drainLooks;  // of the samples handed over, when the loop has ended
    };
    const fallbackCase cases[] = {
        {"a device that takes everything at once", true, false, 0, 1},
        {"a device that never asks", false, true, 1.0, std::size_t(sdlhost::maxDrain / sdlhost::drainPoll) + 1},
    };
    for (const fallbackCase& c : cases) {
        fakeSystem s;
        s.allAtOnce = c.allAtOnce;
        s.silent = c.silent;
        const outcome o = run(s);
        EXPECT_EQ(o.status, 0) << c.what;
        const auto said = std::count_if(o.calls.begin(), o.calls.end(), [](const std::string& call) {
            return call.starts_with("debug the audio device does not play in real time: the picture follows the system clock from t = 0.0");
        });
        EXPECT_EQ(said, 1) << c.what;
        ASSERT_GT(fake.times.size(), wholeRun) << c.what;
        const std::int64_t moving = fake.drawnAt[0] + std::int64_t(c.firstMoving * 1e9);
        for (std::size_t k = 0; k < fake.times.size(); ++k)
            ASSERT_NEAR(fake.times[k], std::max(0.0, double(fake.drawnAt[k] - moving) / 1e9), 0.034) << c.what << " " << k;
        EXPECT_LT(fake.times.back(), piece::length) << c.what;
        EXPECT_EQ(count(o.calls, "sleep 10000000"), c.drainLooks - 1) << c.what;
        EXPECT_EQ(last(cleanup.size(), o.calls), cleanup) << c.what;
    }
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
    fakeSystem noVideo, offscreen, dummy, noBounds, noWindow, noFrame, noSurface, noAudio, noDevice, noBox;
    noVideo.init = -1;
    offscreen.driver = "offscreen";
    dummy.driver = "dummy";
    noBounds.bounds = {0, 0, 0, 0};
    noWindow.window = false;
    noFrame.frameSurface = false;
    noSurface.windowSurface = false;
    noAudio.audio = -1;
    noDevice.device = 0;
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
         cat(upTo("OpenAudioDevice default 0 24000 AUDIO_S16LSB 2 1024 callback have SDL_AUDIO_ALLOW_SAMPLES_CHANGE"),
             cat({box, "QuitSubSystem SDL_INIT_AUDIO"}, afterBox)),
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

// Full screen is asked for wherever something of the display may be kept from windows; on X11 with
// the whole display usable (no window manager, or no panel) the window at the bounds covers it alone.
TEST(sdlHost, fullScreenIsAskedForUnlessTheWholeDisplayIsUsableOnX11) {
    struct screenCase {
        const char* what;
        const char* driver;
        SDL_Rect usable;
        int usableResult;
        bool asked;
    };
    const screenCase cases[] = {
        {"x11, the whole display usable", "x11", {0, 0, 1920, 1080}, 0, false},
        {"x11, a panel along the top", "x11", {0, 32, 1920, 1048}, 0, true},
        {"x11, a panel along the right", "x11", {0, 0, 1856, 1080}, 0, true},
        {"x11, the usable bounds unknown", "x11", {0, 0, 1920, 1080}, -1, true},
        {"wayland, which reports no panels", "wayland", {0, 0, 1920, 1080}, 0, true},
        {"cocoa, the menu bar", "cocoa", {0, 25, 1920, 1055}, 0, true},
    };
    for (const screenCase& c : cases) {
        fakeSystem s;
        s.driver = c.driver;
        s.usable = c.usable;
        s.usableResult = c.usableResult;
        s.inbox = {{0, quitEvent()}};
        const outcome o = run(s);
        EXPECT_EQ(o.status, 0) << c.what;
        EXPECT_EQ(count(o.calls, "SetWindowFullscreen window SDL_WINDOW_FULLSCREEN_DESKTOP"), c.asked ? 1u : 0u)
            << c.what;
        // The window still covers the display, raised, and the frame fills it.
        EXPECT_EQ(count(o.calls, "CreateWindow Tuscabi 0 0 1920 1080 SDL_WINDOW_BORDERLESS"), 1u) << c.what;
        EXPECT_EQ(count(o.calls, "RaiseWindow window"), 1u) << c.what;
        EXPECT_EQ(count(o.calls, "BlitScaled frame all window 0 0 1920 1080"), 1u) << c.what;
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
    EXPECT_LT(fake.times.back(), piece::length);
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
        {"another key", key(SDLK_q), wholeRun},
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), wholeRun},
    };
    for (const auto& c : cases) {
        fakeSystem s;
        s.inbox = {{3, c.event}};
        const outcome o = run(s);
        EXPECT_EQ(o.status, 0) << c.what;
        EXPECT_EQ(fake.times.size(), c.frames) << c.what;
        if (c.frames != 4) continue;
        // The pass that took the event still draws, shows and sleeps; nothing is pumped after it, and
        // the sound is cut off.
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
