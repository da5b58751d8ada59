#include "main_windows.hpp"

#include <cstdlib>
#include <memory>

#include "scene.hpp"
#include "score.hpp"

bool quit = false;
windowProc defWindowProc = nullptr;

std::intptr_t wproc(void* hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // WM_DESTROY, WM_CLOSE, Escape. WM_CLOSE is kept from DefWindowProcW so the
    // window lives until the clean-up destroys it.
    if (message == 2 || message == 16 || (message == 256 && wParam == 27)) {
        quit = true;
        return 0;
    }
    return defWindowProc(hwnd, message, wParam, lParam);
}

// The system may keep the address (class name), so copies are never freed.
static std::vector<std::unique_ptr<char16_t[]>> copies;

const char16_t* ptr(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return nullptr;
    // A byte never gives more than one UTF-16 unit, nor a four-byte sequence more than two.
    auto out = std::make_unique<char16_t[]>(text.size() + 1);
    std::size_t k = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<char32_t>(decode(text, i));
        if (c >= 0x10000) {
            out[k++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[k++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[k++] = static_cast<char16_t>(c);
        }
    }
    copies.push_back(std::move(out));
    return copies.back().get();
}

letterbox fit(std::uint32_t w, std::uint32_t h) {
    double sx = w / 960.0;
    double sy = h / 540.0;
    double s = sx > sy ? sy : sx;
    auto dw = static_cast<std::uint32_t>(960 * s);
    auto dh = static_cast<std::uint32_t>(540 * s);
    return {s, dw, dh, (w - dw) >> 1, (h - dh) >> 1};
}

namespace {

// The system libraries, each opened at the first use of one of its functions.
struct libraries {
    const platform& sys;
    void* user32 = nullptr;
    void* gdi32 = nullptr;
    void* kernel32 = nullptr;
    void* winmm = nullptr;

    template <class F>
    F get(void*& library, const char16_t* file, const char* name) {
        if (!library) library = sys.open(file);
        return reinterpret_cast<F>(sys.find(library, name));
    }
    template <class F> F user(const char* name) { return get<F>(user32, u"user32.dll", name); }
    template <class F> F gdi(const char* name) { return get<F>(gdi32, u"gdi32.dll", name); }
    template <class F> F kernel(const char* name) { return get<F>(kernel32, u"kernel32.dll", name); }
    template <class F> F mm(const char* name) { return get<F>(winmm, u"winmm.dll", name); }
};

using showCursorFn = int (*)(int show);
using stretchFn = int (*)(void* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                          const void* bits, const bitmapHeader* header, std::uint32_t usage,
                          std::uint32_t rop);
using playFn = int (*)(const void* sound, void* module, std::uint32_t flags);
using counterFn = int (*)(std::int64_t* value);

// What the entry acquired, released last first when it returns, on every path.
struct held {
    libraries& lib;
    showCursorFn showCursor;
    void* window;
    void* dc = nullptr;
    playFn play = nullptr;
    void* timer = nullptr;
    void (*releases[5])(held&) = {};
    int count = 0;

    void onReturn(void (*release)(held&)) { releases[count++] = release; }
    ~held() {
        while (count > 0) releases[--count](*this);
    }
};

// Nanoseconds of the performance counter, without overflowing its product.
struct stopwatch {
    counterFn counter;
    std::int64_t frequency;

    std::int64_t now() const {
        std::int64_t c = 0;
        counter(&c);
        return c / frequency * 1'000'000'000 + c % frequency * 1'000'000'000 / frequency;
    }
};

}  // namespace

void host(const platform& sys) {
    // The entry runs on the process's first thread, which is its own operating-system thread for
    // good: there is nothing to pin, and no other thread is ever started.
    libraries lib{sys};
    auto showCursor = lib.user<showCursorFn>("ShowCursor");
    auto stretch = lib.gdi<stretchFn>("StretchDIBits");
    defWindowProc = lib.user<windowProc>("DefWindowProcW");

    if (auto aware = lib.user<int (*)()>("SetProcessDPIAware")) aware();

    // Held until the stop call has returned: the player reads it in place.
    std::vector<std::uint8_t> wav = sys.soundtrack();
    std::vector<std::uint8_t> frame(screen::size);

    void* module = lib.kernel<void* (*)(const char16_t*)>("GetModuleHandleW")(nullptr);
    windowClass stage{};
    stage.Proc = wproc;
    stage.Instance = module;
    stage.Name = ptr("TuscabiStage");
    if (lib.user<std::uint16_t (*)(const windowClass*)>("RegisterClassW")(&stage) == 0) return;

    auto metrics = lib.user<int (*)(int)>("GetSystemMetrics");
    auto w = static_cast<std::uint32_t>(metrics(0));
    auto h = static_cast<std::uint32_t>(metrics(1));

    using createFn = void* (*)(std::uint32_t exStyle, const char16_t* name, const char16_t* title,
                               std::uint32_t style, int x, int y, int w, int h, void* parent,
                               void* menu, void* module, void* param);
    void* window = lib.user<createFn>("CreateWindowExW")(0, stage.Name, ptr("Tuscabi"), 0x90000000, 0, 0,
                                                         static_cast<int>(w), static_cast<int>(h),
                                                         nullptr, nullptr, module, nullptr);
    if (!window) return;
    held res{lib, showCursor, window};
    res.onReturn([](held& r) { r.lib.user<int (*)(void*)>("DestroyWindow")(r.window); });

    showCursor(0);
    res.onReturn([](held& r) { r.showCursor(1); });

    res.dc = lib.user<void* (*)(void*)>("GetDC")(window);
    if (!res.dc) return;
    res.onReturn([](held& r) { r.lib.user<int (*)(void*, void*)>("ReleaseDC")(r.window, r.dc); });

    bitmapHeader header{40, 960, -540, 1, 32, 0, 0, 0, 0, 0, 0};
    letterbox box = fit(w, h);
    lib.gdi<int (*)(void*, int, int, int, int, std::uint32_t)>("PatBlt")(
        res.dc, 0, 0, static_cast<int>(w), static_cast<int>(h), 0x42);
    lib.gdi<int (*)(void*, int)>("SetStretchBltMode")(res.dc, 3);

    // No output device: PlaySoundW would still report a start and fail later, unseen.
    res.play = lib.mm<playFn>("PlaySoundW");
    if (lib.mm<std::uint32_t (*)()>("waveOutGetNumDevs")() == 0 || res.play(wav.data(), nullptr, 7) == 0) {
        using boxFn = int (*)(void* owner, const char16_t* text, const char16_t* caption, std::uint32_t type);
        lib.user<boxFn>("MessageBoxW")(window, ptr("Enable an audio output device and launch Tuscabi again."),
                                       ptr("Tuscabi"), 0);
        return;
    }
    res.onReturn([](held& r) { r.play(nullptr, nullptr, 0); });

    // Sleeping must come close to the time asked: a high-resolution waitable
    // timer, or else a 1 ms system tick while the loop runs.
    using timerFn = void* (*)(void* attributes, const char16_t* name, std::uint32_t flags, std::uint32_t access);
    using setTimerFn = int (*)(void* timer, const std::int64_t* due, std::int32_t period, void* routine,
                               void* argument, int resume);
    using waitFn = std::uint32_t (*)(void* handle, std::uint32_t ms);
    using sleepFn = void (*)(std::uint32_t ms);
    using periodFn = std::uint32_t (*)(std::uint32_t ms);
    if (auto create = lib.kernel<timerFn>("CreateWaitableTimerExW")) res.timer = create(nullptr, nullptr, 2, 0x1F0003);
    setTimerFn setTimer = nullptr;
    waitFn wait = nullptr;
    sleepFn sleep = nullptr;
    if (res.timer) {
        res.onReturn([](held& r) { r.lib.kernel<int (*)(void*)>("CloseHandle")(r.timer); });
        setTimer = lib.kernel<setTimerFn>("SetWaitableTimer");
        wait = lib.kernel<waitFn>("WaitForSingleObject");
    } else {
        lib.mm<periodFn>("timeBeginPeriod")(1);
        res.onReturn([](held& r) { r.lib.mm<periodFn>("timeEndPeriod")(1); });
        sleep = lib.kernel<sleepFn>("Sleep");
    }

    std::int64_t frequency = 0;
    lib.kernel<counterFn>("QueryPerformanceFrequency")(&frequency);
    const stopwatch clk{lib.kernel<counterFn>("QueryPerformanceCounter"), frequency};
    const std::int64_t start = clk.now();

    auto peek = lib.user<int (*)(msg*, void*, std::uint32_t, std::uint32_t, std::uint32_t)>("PeekMessageW");
    auto translate = lib.user<int (*)(const msg*)>("TranslateMessage");
    auto dispatch = lib.user<std::intptr_t (*)(const msg*)>("DispatchMessageW");
    msg m{};
    while (!quit) {
        while (peek(&m, nullptr, 0, 0, 1)) {
            translate(&m);
            dispatch(&m);
        }
        const std::int64_t reading = clk.now();
        const std::int64_t n = reading - start;
        double t = static_cast<double>(n / 1'000'000'000) + static_cast<double>(n % 1'000'000'000) / 1e9;
        if (t >= 72) return;
        sys.draw(frame.data(), t);
        stretch(res.dc, static_cast<int>(box.x0), static_cast<int>(box.y0), static_cast<int>(box.dw),
                static_cast<int>(box.dh), 0, 0, 960, 540, frame.data(), &header, 0, 0xCC0020);
        const std::int64_t d = 33'333'333 - (clk.now() - reading);
        if (d <= 0) continue;
        if (res.timer) {
            // A relative due time is negative, in 100 ns units.
            const std::int64_t due = -(d / 100);
            setTimer(res.timer, &due, 0, nullptr, nullptr, 0);
            wait(res.timer, 0xFFFFFFFF);
        } else {
            sleep(static_cast<std::uint32_t>((d + 500'000) / 1'000'000));
        }
    }
}

#ifdef _WIN32
// The Windows binding: kernel32's loader, which every executable imports.
extern "C" {
__declspec(dllimport) void* LoadLibraryExW(const char16_t* file, void* reserved, unsigned long flags);
__declspec(dllimport) proc GetProcAddress(void* module, const char* name);
}

// The piece cannot go on without the memory it asks for, so an allocation that fails ends the process
// at once. With these in place of the runtime's throwing versions, none of its exception machinery is
// linked in, which keeps the exe in the 64 KiB class.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
}  // namespace std

namespace {
// LOAD_LIBRARY_SEARCH_SYSTEM32: a DLL of the same name beside the exe is never taken.
void* openSystem(const char16_t* library) { return LoadLibraryExW(library, nullptr, 0x800); }
void drawFrame(std::uint8_t* frame, double t) { screen{frame}.draw(t); }
}  // namespace

int main() {
    host({openSystem, GetProcAddress, soundtrack, drawFrame});
    return 0;
}
#endif
