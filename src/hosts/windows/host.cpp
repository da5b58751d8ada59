#include "host.hpp"

#include <memory>

#include "frame.hpp"
#include "piece.hpp"
#include "player.hpp"
#include "scope.hpp"
#include "soundtrack.hpp"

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

// The system libraries, each opened at the first lookup of one of its functions. One that does not
// open has no functions.
struct libraries {
    const platform& sys;
    void* user32 = nullptr;
    void* gdi32 = nullptr;
    void* kernel32 = nullptr;
    void* winmm = nullptr;
    bool complete = true;  // every function bound through bind() was found

    template <class F>
    F get(void*& library, const char16_t* file, const char* name) {
        if (!library) library = sys.open(file);
        return library ? reinterpret_cast<F>(sys.find(library, name)) : nullptr;
    }
    template <class F> F user(const char* name) { return get<F>(user32, u"user32.dll", name); }
    template <class F> F gdi(const char* name) { return get<F>(gdi32, u"gdi32.dll", name); }
    template <class F> F kernel(const char* name) { return get<F>(kernel32, u"kernel32.dll", name); }

    // A function the entry cannot do without; a missing one clears `complete`.
    template <class F> void bind(F& fn, F found) {
        fn = found;
        complete = complete && fn != nullptr;
    }
    template <class F> void user(F& fn, const char* name) { bind(fn, user<F>(name)); }
    template <class F> void gdi(F& fn, const char* name) { bind(fn, gdi<F>(name)); }
    template <class F> void kernel(F& fn, const char* name) { bind(fn, kernel<F>(name)); }
    template <class F> void multimedia(F& fn, const char* name) { bind(fn, get<F>(winmm, u"winmm.dll", name)); }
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
using createFn = void* (*)(std::uint32_t exStyle, const char16_t* name, const char16_t* title, std::uint32_t style,
                           int x, int y, int w, int h, void* parent, void* menu, void* module, void* param);
using boxFn = int (*)(void* owner, const char16_t* text, const char16_t* caption, std::uint32_t type);

// Every system function the entry calls but the three it can do without (SetDefaultDllDirectories,
// SetProcessDPIAware, CreateWaitableTimerExW).
struct calls {
    showCursorFn showCursor;
    stretchFn stretch;
    windowProc defWindowProc;
    void* (*getModuleHandle)(const char16_t* name);
    std::uint16_t (*registerClass)(const windowClass* c);
    int (*metrics)(int index);
    createFn createWindow;
    int (*destroyWindow)(void* window);
    void* (*getDC)(void* window);
    int (*releaseDC)(void* window, void* dc);
    int (*patBlt)(void* dc, int x, int y, int w, int h, std::uint32_t rop);
    int (*setStretchMode)(void* dc, int mode);
    std::uint32_t (*devices)();
    playFn play;
    boxFn messageBox;
    setTimerFn setTimer;
    waitFn wait;
    int (*closeHandle)(void* handle);
    periodFn beginPeriod, endPeriod;
    sleepFn sleep;
    counterFn frequency, counter;
    peekFn peek;
    translateFn translate;
    dispatchFn dispatch;
};

// Looks them all up; false when one is missing (its library did not load, or lacks it).
bool lookUp(libraries& lib, calls& c) {
    lib.user(c.showCursor, "ShowCursor");
    lib.gdi(c.stretch, "StretchDIBits");
    lib.user(c.defWindowProc, "DefWindowProcW");
    lib.kernel(c.getModuleHandle, "GetModuleHandleW");
    lib.user(c.registerClass, "RegisterClassW");
    lib.user(c.metrics, "GetSystemMetrics");
    lib.user(c.createWindow, "CreateWindowExW");
    lib.user(c.destroyWindow, "DestroyWindow");
    lib.user(c.getDC, "GetDC");
    lib.user(c.releaseDC, "ReleaseDC");
    lib.gdi(c.patBlt, "PatBlt");
    lib.gdi(c.setStretchMode, "SetStretchBltMode");
    lib.multimedia(c.devices, "waveOutGetNumDevs");
    lib.multimedia(c.play, "PlaySoundW");
    lib.user(c.messageBox, "MessageBoxW");
    lib.kernel(c.setTimer, "SetWaitableTimer");
    lib.kernel(c.wait, "WaitForSingleObject");
    lib.kernel(c.closeHandle, "CloseHandle");
    lib.multimedia(c.beginPeriod, "timeBeginPeriod");
    lib.multimedia(c.endPeriod, "timeEndPeriod");
    lib.kernel(c.sleep, "Sleep");
    lib.kernel(c.frequency, "QueryPerformanceFrequency");
    lib.kernel(c.counter, "QueryPerformanceCounter");
    lib.user(c.peek, "PeekMessageW");
    lib.user(c.translate, "TranslateMessage");
    lib.user(c.dispatch, "DispatchMessageW");
    return lib.complete;
}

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
    // Windows maps these from its KnownDLLs whoever asks; Wine, told to prefer native copies, takes
    // one found beside the exe when user32 and imm32 load them around the window's creation. Loaded
    // now from the system directory and never freed, they are found already loaded then.
    for (const char16_t* early : {u"rpcrt4.dll", u"combase.dll", u"ole32.dll"}) sys.open(early);

    // Everything is looked up before anything is acquired: a function that is missing ends the piece
    // here, quietly, with nothing to release.
    calls call{};
    if (!lookUp(lib, call)) return;
    defWindowProc = call.defWindowProc;

    if (auto aware = lib.user<int (*)()>("SetProcessDPIAware")) aware();
    if (sys.mark) sys.mark("libraries");

    // Held until the stop call has returned: the player reads it in place.
    std::vector<std::uint8_t> wav = sys.soundtrack();
    if (sys.mark) sys.mark("soundtrack");
    std::vector<std::uint8_t> frame = player::frameBuffer();

    void* module = call.getModuleHandle(nullptr);
    windowClass stageClass{};
    stageClass.Proc = wproc;
    stageClass.Instance = module;
    stageClass.Name = ptr("TuscabiStage");
    if (call.registerClass(&stageClass) == 0) return;
    if (sys.mark) sys.mark("class");

    auto screenWidth = static_cast<std::uint32_t>(call.metrics(SM_CXSCREEN));
    auto screenHeight = static_cast<std::uint32_t>(call.metrics(SM_CYSCREEN));

    // Each release is made right after its acquisition, so they run last acquired first on every return.
    void* window = call.createWindow(0, stageClass.Name, ptr("Tuscabi"), WS_POPUP | WS_VISIBLE, 0, 0,
                                     static_cast<int>(screenWidth), static_cast<int>(screenHeight), nullptr,
                                     nullptr, module, nullptr);
    if (!window) return;
    if (sys.mark) sys.mark("created");
    const player::onReturn destroyWindow([&] { call.destroyWindow(window); });

    call.showCursor(0);
    const player::onReturn showCursor([&] { call.showCursor(1); });

    void* dc = call.getDC(window);
    if (!dc) return;
    const player::onReturn releaseDC([&] { call.releaseDC(window, dc); });

    const bitmapHeader header{40, piece::width, -piece::height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const player::letterbox box = player::letterboxFor(screenWidth, screenHeight);
    call.patBlt(dc, 0, 0, static_cast<int>(screenWidth), static_cast<int>(screenHeight), BLACKNESS);
    call.setStretchMode(dc, COLORONCOLOR);
    if (sys.mark) sys.mark("window");

    // No output device: PlaySoundW would still report a start and fail later, unseen.
    const std::uint32_t devices = call.devices();
    if (sys.mark) sys.mark("device");
    if (devices == 0 || call.play(wav.data(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_MEMORY) == 0) {
        static constexpr auto advice = player::noAudioAdvice(".");
        call.messageBox(window, ptr(advice.c_str()), ptr("Tuscabi"), MB_OK);
        return;
    }
    const player::onReturn stopSound([&] { call.play(nullptr, nullptr, 0); });
    if (sys.mark) sys.mark("playing");

    pacer pace{nullptr};
    if (auto create = lib.kernel<timerFn>("CreateWaitableTimerExW"))
        pace.timer = create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (pace.timer) {
        pace.setTimer = call.setTimer;
        pace.wait = call.wait;
    } else {
        call.beginPeriod(1);
        pace.sleepMs = call.sleep;
    }
    const player::onReturn stopPacing([&] {
        if (pace.timer)
            call.closeHandle(pace.timer);
        else
            call.endPeriod(1);
    });

    std::int64_t frequency = 0;
    if (call.frequency(&frequency) == 0 || frequency <= 0) return;  // no clock to pace or time the piece by
    stage onScreen{sys, frame.data(), call.peek, call.translate, call.dispatch, {call.counter, frequency},
                   call.stretch, dc, box, header, pace};
    player::run(onScreen);
}
