// present-log.so: preloaded into tuscabi by measure.sh, it notes when the player reaches the display,
// so the player itself carries no measuring code. Each line of $PRESENT_LOG is an event and the
// wall-clock instant it returned, in nanoseconds since the epoch:
//
//   loaded NS     the libraries were loaded (this one's constructor ran)
//   init NS       SDL_Init returned (the soundtrack is done by then)
//   black NS      the window's surface was shown with no frame blitted into it (the black screen)
//   present NS    a frame was shown: the window's surface, or a part, updated after a frame was blitted
//   pump NS       a pass's pump began (its first SDL_PollEvent)
//   pumped NS     the pump found no more events (SDL_PollEvent returned 0)
//   peak KB       at exit: the process's peak resident memory (VmHWM)
//   frame MONO T  the player's verbose line for a frame presented, with its t, and when it came
//                 (CLOCK_MONOTONIC, the clock of the player and of sound-card, ns)
//   debug MONO TEXT   any other line of the player's log (SDL_LogMessage), whatever its priority
// Lines are kept in memory and written at exit, so the file costs no time while the piece runs.
// With PRESENT_EXIT set, the process ends as soon as its first frame is presented (after writing the
// lines), so that a start-up can be timed as a whole process.
//
// It also turns off stdio's buffer on the file SDL's disk audio driver writes to ($SDL_DISKAUDIOFILE):
// with it, each buffer would reach the file only when the next is written, one buffer later than a
// device gets it, and a virtual sound card reading the file (sound_card.cpp) would play it late.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct event {
    const char* name;
    long long ns;
};
// Never destroyed: the writer below reads it while the process ends.
std::vector<event>& events() {
    static auto* v = [] {
        auto* e = new std::vector<event>;
        e->reserve(1 << 14);
        return e;
    }();
    return *v;
}
void note(const char* name) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    events().push_back({name, t.tv_sec * 1'000'000'000LL + t.tv_nsec});
}
template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool blitted = false;  // a frame was blitted since the window was last updated

struct line {
    long long ns;
    std::string text;
};
std::vector<line>& lines() {
    static auto* v = new std::vector<line>;
    return *v;
}

void writeLog() {
    const char* path = std::getenv("PRESENT_LOG");
    if (!path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    for (const event& e : events()) std::fprintf(f, "%s %lld\n", e.name, e.ns);
    for (const line& l : lines()) {
        double t;
        if (std::sscanf(l.text.c_str(), "presented t=%lf", &t) == 1)
            std::fprintf(f, "frame %lld %.6f\n", l.ns, t);
        else
            std::fprintf(f, "debug %lld %s\n", l.ns, l.text.c_str());
    }
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0) std::fprintf(f, "peak %lld\n", std::atoll(line + 6));
        std::fclose(status);
    }
    std::fclose(f);
}

struct writer {
    writer() { note("loaded"); }
    ~writer() { writeLog(); }
} atExit;

// Notes a window update: a frame presented or the black screen.
void noteUpdate() {
    if (!blitted) {
        note("black");
        return;
    }
    note("present");
    blitted = false;
    if (std::getenv("PRESENT_EXIT")) {
        writeLog();
        _exit(0);
    }
}

}  // namespace

extern "C" {

FILE* unbufferedIfSound(FILE* f, const char* path) {
    const char* sound = std::getenv("SDL_DISKAUDIOFILE");
    if (f && sound && std::strcmp(path, sound) == 0) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}
FILE* fopen64(const char* path, const char* mode) {
    return unbufferedIfSound(next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode), path);
}
FILE* fopen(const char* path, const char* mode) {
    return unbufferedIfSound(next<FILE* (*)(const char*, const char*)>("fopen")(path, mode), path);
}
int SDL_Init(Uint32 flags) {
    int r = next<int (*)(Uint32)>("SDL_Init")(flags);
    note("init");
    return r;
}
int SDL_UpperBlitScaled(SDL_Surface* from, const SDL_Rect* fromRect, SDL_Surface* to, SDL_Rect* toRect) {
    blitted = true;
    return next<int (*)(SDL_Surface*, const SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlitScaled")(
        from, fromRect, to, toRect);
}
int SDL_UpdateWindowSurface(SDL_Window* w) {
    int r = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface")(w);
    noteUpdate();
    return r;
}
int SDL_PollEvent(SDL_Event* e) {
    static bool pumping = false;
    if (!pumping) note("pump");
    int r = next<int (*)(SDL_Event*)>("SDL_PollEvent")(e);
    pumping = r != 0;
    if (!pumping) note("pumped");
    return r;
}
void SDL_LogMessage(int, SDL_LogPriority, const char* format, ...) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines().push_back({t.tv_sec * 1'000'000'000LL + t.tv_nsec, text});
}
int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    int r = next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects")(w, rects, n);
    noteUpdate();
    return r;
}
}
