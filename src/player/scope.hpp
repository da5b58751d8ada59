// scope — a release that runs when the scope it was made in ends, on every
// return path. Locals end last made first, so a host that makes one right
// after each acquisition releases in the reverse order of acquiring:
//
//     SDL_Window* w = sdl.CreateWindow(...);
//     if (!w) return 1;
//     const player::onReturn destroy([&] { sdl.DestroyWindow(w); });
//
// It needs no heap and no exceptions (the Windows exe has neither), and
// cannot be copied, so a release never runs twice.
#pragma once

#include <utility>

namespace player {

template <class F>
struct onReturn {
    F release;
    explicit onReturn(F f) : release(std::move(f)) {}
    onReturn(const onReturn&) = delete;
    onReturn& operator=(const onReturn&) = delete;
    ~onReturn() { release(); }
};

}  // namespace player
