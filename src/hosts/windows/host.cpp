#include "host.hpp"

#include <memory>

#include "piece.hpp"
#include "player.hpp"

using namespace win32;

bool quit = false;
windowProc defWindowProc = nullptr;

std::intptr_t wproc(void* hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // WM_CLOSE is kept from DefWindowProcW so the window lives until the clean-up destroys it.
    if (message == WM_DESTROY || message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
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
        const auto c = static_cast<char32_t>(piece::decode(text, i));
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
    template <class F> F multimedia(const char* name) { return get<F>(winmm, u"winmm.dll", name); }
};

using showCursorFn = int (*)(int show);
using stretchFn = int (*)(void* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                          const void* bits, const bitmapHeader* header, std::uint32_t usage,
                          std::uint32_t rop);
using playFn = int (*)(const void* sound, void* module, std::uint32_t flags);
using counterFn = int (*)(std::int64_t* value);
using peekFn = int (*)(msg* m, void* window, std::uint32_t first, std::uint32_t last, std::uint32_t remove);
using translateFn = int (*)(const msg* m);
using dispatchFn = std::intptr_t (*)(const msg* m);
using timerFn = void* (*)(void* attributes, const char16_t* name, std::uint32_t flags, std::uint32_t access);
using setTimerFn = int (*)(void* timer, const std::int64_t* due, std::int32_t period, void* routine,
                           void* argument, int resume);
using waitFn = std::uint32_t (*)(void* handle, std::uint32_t ms);
using sleepFn = void (*)(std::uint32_t ms);
using periodFn = std::uint32_t (*)(std::uint32_t ms);

// What the entry acquired, released last first when it returns, on every path.
struct acquired {
    libraries& lib;
    showCursorFn showCursor;
    void* window;
    void* dc = nullptr;
    playFn play = nullptr;
    void* timer = nullptr;
    void (*releases[5])(acquired&) = {};
    int count = 0;

    void onReturn(void (*release)(acquired&)) { releases[count++] = release; }
    ~acquired() {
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

// Sleeping must come close to the time asked: a high-resolution waitable
// timer, or else whole milliseconds under a 1 ms system tick.
struct pacer {
    void* timer;
    setTimerFn setTimer = nullptr;
    waitFn wait = nullptr;
    sleepFn sleepMs = nullptr;

    void sleep(std::int64_t ns) const {
        if (timer) {
            const std::int64_t due = -(ns / 100);  // relative: negative, in 100 ns units
            setTimer(timer, &due, 0, nullptr, nullptr, 0);
            wait(timer, INFINITE);
        } else {
            sleepMs(static_cast<std::uint32_t>((ns + 500'000) / 1'000'000));
        }
    }
};

// The window as the player's frame loop sees it.
struct stage {
    const platform& sys;
    std::uint8_t* frame;
    peekFn peek;
    translateFn translate;
    dispatchFn dispatch;
    stopwatch clock;
    stretchFn stretch;
    void* dc;
    player::letterbox box;
    bitmapHeader header;
    pacer pace;
    bool presented = false;

    bool quitting() const { return quit; }
    void pump() {
        msg m{};
        while (peek(&m, nullptr, 0, 0, PM_REMOVE)) {
            translate(&m);
            dispatch(&m);
        }
    }
    std::int64_t now() const { return clock.now(); }
    void draw(double t) {
        sys.draw(frame, t);
        if (!presented && sys.mark) sys.mark("drawn");
    }
    void present() {
        stretch(dc, static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.width),
                static_cast<int>(box.height), 0, 0, piece::width, piece::height, frame, &header, DIB_RGB_COLORS,
                SRCCOPY);
        if (!presented && sys.mark) sys.mark("first frame");
        presented = true;
    }
    void sleep(std::int64_t ns) const { pace.sleep(ns); }
};

}  // namespace

void host(const platform& sys) {
    // The entry runs on the process's first thread, which is its own operating-system thread for
    // good: there is nothing to pin, and no other thread is ever started.
    libraries lib{sys};
    // Before any other library opens: what user32 and the rest load for themselves comes from the
    // system directory too.
    if (auto restrictSearch = lib.kernel<int (*)(std::uint32_t)>("SetDefaultDllDirectories"))
        restrictSearch(LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto showCursor = lib.user<showCursorFn>("ShowCursor");
    auto stretch = lib.gdi<stretchFn>("StretchDIBits");
    defWindowProc = lib.user<windowProc>("DefWindowProcW");

    if (auto aware = lib.user<int (*)()>("SetProcessDPIAware")) aware();
    if (sys.mark) sys.mark("libraries");

    // Held until the stop call has returned: the player reads it in place.
    std::vector<std::uint8_t> wav = sys.soundtrack();
    if (sys.mark) sys.mark("soundtrack");
    std::vector<std::uint8_t> frame(std::size_t{piece::width} * piece::height * 4);

    void* module = lib.kernel<void* (*)(const char16_t*)>("GetModuleHandleW")(nullptr);
    windowClass stageClass{};
    stageClass.Proc = wproc;
    stageClass.Instance = module;
    stageClass.Name = ptr("TuscabiStage");
    if (lib.user<std::uint16_t (*)(const windowClass*)>("RegisterClassW")(&stageClass) == 0) return;
    if (sys.mark) sys.mark("class");

    auto metrics = lib.user<int (*)(int)>("GetSystemMetrics");
    auto screenWidth = static_cast<std::uint32_t>(metrics(SM_CXSCREEN));
    auto screenHeight = static_cast<std::uint32_t>(metrics(SM_CYSCREEN));

    using createFn = void* (*)(std::uint32_t exStyle, const char16_t* name, const char16_t* title,
                               std::uint32_t style, int x, int y, int w, int h, void* parent,
                               void* menu, void* module, void* param);
    void* window = lib.user<createFn>("CreateWindowExW")(
        0, stageClass.Name, ptr("Tuscabi"), WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(screenWidth),
        static_cast<int>(screenHeight), nullptr, nullptr, module, nullptr);
    if (!window) return;
    if (sys.mark) sys.mark("created");
    acquired held{lib, showCursor, window};
    held.onReturn([](acquired& a) { a.lib.user<int (*)(void*)>("DestroyWindow")(a.window); });

    showCursor(0);
    held.onReturn([](acquired& a) { a.showCursor(1); });

    held.dc = lib.user<void* (*)(void*)>("GetDC")(window);
    if (!held.dc) return;
    held.onReturn([](acquired& a) { a.lib.user<int (*)(void*, void*)>("ReleaseDC")(a.window, a.dc); });

    const bitmapHeader header{40, piece::width, -piece::height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const player::letterbox box = player::letterboxFor(screenWidth, screenHeight);
    lib.gdi<int (*)(void*, int, int, int, int, std::uint32_t)>("PatBlt")(
        held.dc, 0, 0, static_cast<int>(screenWidth), static_cast<int>(screenHeight), BLACKNESS);
    lib.gdi<int (*)(void*, int)>("SetStretchBltMode")(held.dc, COLORONCOLOR);
    if (sys.mark) sys.mark("window");

    // No output device: PlaySoundW would still report a start and fail later, unseen.
    held.play = lib.multimedia<playFn>("PlaySoundW");
    const std::uint32_t devices = lib.multimedia<std::uint32_t (*)()>("waveOutGetNumDevs")();
    if (sys.mark) sys.mark("device");
    if (devices == 0 || held.play(wav.data(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_MEMORY) == 0) {
        using boxFn = int (*)(void* owner, const char16_t* text, const char16_t* caption, std::uint32_t type);
        lib.user<boxFn>("MessageBoxW")(window, ptr("Enable an audio output device and launch Tuscabi again."),
                                       ptr("Tuscabi"), MB_OK);
        return;
    }
    held.onReturn([](acquired& a) { a.play(nullptr, nullptr, 0); });
    if (sys.mark) sys.mark("playing");

    pacer pace{nullptr};
    if (auto create = lib.kernel<timerFn>("CreateWaitableTimerExW"))
        held.timer = pace.timer = create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (held.timer) {
        held.onReturn([](acquired& a) { a.lib.kernel<int (*)(void*)>("CloseHandle")(a.timer); });
        pace.setTimer = lib.kernel<setTimerFn>("SetWaitableTimer");
        pace.wait = lib.kernel<waitFn>("WaitForSingleObject");
    } else {
        lib.multimedia<periodFn>("timeBeginPeriod")(1);
        held.onReturn([](acquired& a) { a.lib.multimedia<periodFn>("timeEndPeriod")(1); });
        pace.sleepMs = lib.kernel<sleepFn>("Sleep");
    }

    std::int64_t frequency = 0;
    lib.kernel<counterFn>("QueryPerformanceFrequency")(&frequency);
    stage onScreen{sys,
                   frame.data(),
                   lib.user<peekFn>("PeekMessageW"),
                   lib.user<translateFn>("TranslateMessage"),
                   lib.user<dispatchFn>("DispatchMessageW"),
                   {lib.kernel<counterFn>("QueryPerformanceCounter"), frequency},
                   stretch,
                   held.dc,
                   box,
                   header,
                   pace};
    player::run(onScreen);
}
