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
//
// Lines are kept in memory and written at exit, so the file costs no time while the piece runs.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

struct writer {
    writer() { note("loaded"); }
    ~writer() {
        const char* path = std::getenv("PRESENT_LOG");
        if (!path) return;
        std::FILE* f = std::fopen(path, "w");
        if (!f) return;
        for (const event& e : events()) std::fprintf(f, "%s %lld\n", e.name, e.ns);
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::strncmp(line, "VmHWM:", 6) == 0) std::fprintf(f, "peak %lld\n", std::atoll(line + 6));
            std::fclose(status);
        }
        std::fclose(f);
    }
} atExit;

}  // namespace

extern "C" {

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
    note(blitted ? "present" : "black");
    blitted = false;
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
int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    int r = next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects")(w, rects, n);
    note(blitted ? "present" : "black");
    blitted = false;
    return r;
}
}
