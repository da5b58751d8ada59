// The host's logic, driven through recorded fakes of the system functions it looks up. The fakes
// write the system's numbers by the names win32.hpp gives them, so a wrong constant shows by name.
#include "host.hpp"
#include "piece.hpp"
#include "recorded.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace win32;
using namespace recorded;

// These addresses are only labels: the fakes compare them and never read through them, and name()
// turns them into words for the recorded calls.
void* const module = reinterpret_cast<void*>(0x1000);
void* const window = reinterpret_cast<void*>(0x2000);
void* const dc = reinterpret_cast<void*>(0x3000);
void* const timer = reinterpret_cast<void*>(0x4000);
// One tick is 100 ns, the unit a waitable timer's due time is given in, so the fakes can add a
// wait to the counter without converting it.
constexpr std::int64_t frequency = 10'000'000;  // counter ticks a second

// What the fake system does, and what it saw.
struct fakeSystem {
    // Knobs.
    int w = 1920, h = 1080;
    // The default knobs describe a system on which every call succeeds; a test changes just the
    // one whose failure it wants to see.
    std::uint16_t registered = 1;
    void* created = window;
    void* context = dc;
    std::uint32_t devices = 1;
    int played = 1;
    void* highResTimer = timer;
    std::int64_t counterFrequency = frequency;  // 0: the call fails
    std::set<std::string> missing;     // functions the libraries lack
    std::set<std::string> unloadable;  // libraries that do not open
    std::int64_t drawCost = 50'000;    // ticks a frame takes to draw
    // A pass is counted by the frames drawn before it, so pass 3 means after three draws, during
    // the fourth pass.
    struct post { int pass; std::uint32_t message; std::uintptr_t wParam; };
    std::vector<post> inbox;           // delivered by the pump of the given pass

    // Recordings.
    strings calls;
    strings opened;
    // Each entry tells how much the host had already called when it opened the library of the same
    // index, which puts the openings in order with the calls.
    std::vector<std::size_t> callsBeforeOpening;  // of each in `opened`
    std::vector<double> times;         // t of every draw
    std::int64_t ticks = 9'223'372'036 - 1000;  // a naive ticks * 10^9 overflows in the first frame
    std::int64_t due = 0;
    // Taken from the registered class, so that creating, dispatching and destroying all go through
    // the procedure the host itself handed over.
    windowProc proc = nullptr;
    // The buffer of the latest draw; it lets name() show that the very same memory is presented
    // afterwards.
    const std::uint8_t* frame = nullptr;
};
// The fakes have the system's own signatures, with no room for a context argument, so they all
// share this one object. It is replaced whole at the start of a run and can be examined after it.
fakeSystem fake;

void note(std::string s) { fake.calls.push_back(std::move(s)); }
// Each UTF-16 unit is cut to one char, which is enough for the ASCII names and messages expected
// here. A null string reads "null", while name() writes a null pointer as "0".
std::string text(const char16_t* s) {
    if (!s) return "null";
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s);
    return out;
}

// A pointer that is none of the known ones becomes "?", so a wrong handle fails the comparison of
// the recorded text. Null is tested first because fake.frame is null too until something is drawn.
std::string name(const void* p) {
    return p == nullptr ? "0" : p == module ? "module" : p == window ? "window" : p == dc ? "dc"
         : p == timer ? "timer" : p == fake.frame ? "frame" : "?";
}

int setDefaultDllDirectories(std::uint32_t flags) {
    note("SetDefaultDllDirectories " + constant(flags, {NAMED(LOAD_LIBRARY_SEARCH_SYSTEM32)}));
    return 1;
}
int setProcessDPIAware() { note("SetProcessDPIAware"); return 1; }
void* getModuleHandleW(const char16_t* n) { note("GetModuleHandleW " + text(n)); return module; }
// The fields expected to be zero are folded into one phrase, so the recorded line stays short and
// still changes if one of them is set.
std::uint16_t registerClassW(const windowClass* c) {
    fake.proc = c->Proc;
    bool rest = c->Style == 0 && c->ClassExtra == 0 && c->WindowExtra == 0 && !c->Icon && !c->Cursor &&
                !c->Background && !c->Menu;
    note("RegisterClassW " + text(c->Name) + (c->Proc == wproc ? " wproc " : " ? ") + name(c->Instance) +
         (rest ? " rest 0" : " rest set"));
    return fake.registered;
}
// Any index other than SM_CXSCREEN gets the height; a wrong one still shows in the recorded name.
int getSystemMetrics(int i) {
    note("GetSystemMetrics " + constant(std::uint64_t(i), {NAMED(SM_CXSCREEN), NAMED(SM_CYSCREEN)}));
    return i == SM_CXSCREEN ? fake.w : fake.h;
}
void* createWindowExW(std::uint32_t ex, const char16_t* cls, const char16_t* title, std::uint32_t style, int x,
                      int y, int w, int h, void* parent, void* menu, void* inst, void* param) {
    note("CreateWindowExW " + hex(ex) + " " + text(cls) + " " + text(title) + " " +
         constant(style, {named{WS_POPUP | WS_VISIBLE, "WS_POPUP|WS_VISIBLE"}}) + " " +
         std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
         name(parent) + " " + name(menu) + " " + name(inst) + " " + name(param));
    // 0x81 is the 129 in the start-up list. The host must have its default procedure in place
    // before it creates the window, since this message is passed on to it. The call is made even
    // when the knob says creation fails.
    fake.proc(window, 0x81, 0, 0);  // the system talks to the window procedure while creating
    return fake.created;
}
int showCursor(int show) { note("ShowCursor " + std::to_string(show)); return 0; }
void* getDC(void* wnd) { note("GetDC " + name(wnd)); return fake.context; }
int patBlt(void* d, int x, int y, int w, int h, std::uint32_t rop) {
    note("PatBlt " + name(d) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
         std::to_string(h) + " " + constant(rop, {NAMED(BLACKNESS)}));
    return 1;
}
int setStretchBltMode(void* d, int mode) {
    note("SetStretchBltMode " + name(d) + " " + constant(std::uint64_t(mode), {NAMED(COLORONCOLOR)}));
    return 1;
}
std::uint32_t waveOutGetNumDevs() { note("waveOutGetNumDevs"); return fake.devices; }
// Four bytes are read from the sound, enough to show that it starts with the soundtrack's RIFF
// tag. A null sound is the request to stop, which succeeds whatever the knob for starting says.
int playSoundW(const void* s, void* mod, std::uint32_t flags) {
    std::string what = s ? std::string(static_cast<const char*>(s), 4) : "null";
    note("PlaySoundW " + what + " " + name(mod) + " " +
         constant(flags, {named{SND_ASYNC | SND_NODEFAULT | SND_MEMORY, "SND_ASYNC|SND_NODEFAULT|SND_MEMORY"}}));
    return s ? fake.played : 1;
}
int messageBoxW(void* owner, const char16_t* t, const char16_t* caption, std::uint32_t type) {
    note("MessageBoxW " + name(owner) + " " + text(t) + " " + text(caption) + " " + constant(type, {NAMED(MB_OK)}));
    return 1;
}
void* createWaitableTimerExW(void* attributes, const char16_t* n, std::uint32_t flags, std::uint32_t access) {
    note("CreateWaitableTimerExW " + name(attributes) + " " + text(n) + " " +
         constant(flags, {NAMED(CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)}) + " " + constant(access, {NAMED(TIMER_ALL_ACCESS)}));
    // Null here stands for a system that has the function but cannot make such a timer, a
    // different case from the function being absent.
    return fake.highResTimer;
}
int setWaitableTimer(void* t, const std::int64_t* due, std::int32_t period, void* routine, void* arg, int resume) {
    note("SetWaitableTimer " + name(t) + " " + std::to_string(*due) + " " + std::to_string(period) + " " +
         name(routine) + " " + name(arg) + " " + std::to_string(resume));
    // Kept for the wait that follows, which is where the time passes; setting the timer takes
    // none.
    fake.due = *due;
    return 1;
}
std::uint32_t waitForSingleObject(void* h, std::uint32_t ms) {
    note("WaitForSingleObject " + name(h) + " " + constant(ms, {NAMED(INFINITE)}));
    // A relative due time is negative, so subtracting it moves the clock forward: -283333 adds
    // 283,333 ticks, or 28.3333 ms. No real time passes, so a run of 72 s is over as soon as its
    // calls are made.
    fake.ticks -= fake.due;
    return 0;
}
int closeHandle(void* h) { note("CloseHandle " + name(h)); return 1; }
std::uint32_t timeBeginPeriod(std::uint32_t ms) { note("timeBeginPeriod " + std::to_string(ms)); return 0; }
std::uint32_t timeEndPeriod(std::uint32_t ms) { note("timeEndPeriod " + std::to_string(ms)); return 0; }
void sleep(std::uint32_t ms) {
    note("Sleep " + std::to_string(ms));
    // At 10,000 ticks a millisecond, Sleep 28 adds 280,000 ticks.
    fake.ticks += std::int64_t{ms} * 10'000;
}
int queryPerformanceFrequency(std::int64_t* f) {
    note("QueryPerformanceFrequency");
    *f = fake.counterFrequency;
    // A frequency of 0 is both written out and reported as a failed call.
    return fake.counterFrequency != 0;
}
int queryPerformanceCounter(std::int64_t* c) { note("QueryPerformanceCounter"); *c = fake.ticks; return 1; }
int peekMessageW(msg* m, void* wnd, std::uint32_t lo, std::uint32_t hi, std::uint32_t remove) {
    note("PeekMessageW " + name(wnd) + " " + std::to_string(lo) + " " + std::to_string(hi) + " " +
         constant(remove, {NAMED(PM_REMOVE)}));
    // The pass is the number of frames drawn so far. Messages posted for one pass are handed out
    // in inbox order, and once they are used up the answer is 0, which lets the pump finish.
    int pass = static_cast<int>(fake.times.size());
    auto it = std::find_if(fake.inbox.begin(), fake.inbox.end(), [&](auto& p) { return p.pass == pass; });
    if (it == fake.inbox.end()) return 0;
    *m = msg{window, it->message, it->wParam, 0, 0, {0, 0}, 0};
    // Without the removal the same message would be found at every call of this pass and the pump
    // would never run dry.
    fake.inbox.erase(it);
    return 1;
}
int translateMessage(const msg*) { note("TranslateMessage"); return 0; }
std::intptr_t dispatchMessageW(const msg* m) {
    note("DispatchMessageW");
    return fake.proc(m->Hwnd, m->Message, m->Wparam, m->Lparam);
}
std::intptr_t defWindowProcW(void* wnd, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
    note("DefWindowProcW " + name(wnd) + " " + std::to_string(m) + " " + std::to_string(wp) + " " + std::to_string(lp));
    // A value the window procedure would not return by itself, so a result of 1234 proves that the
    // default procedure's answer was handed back.
    return 1234;
}
int stretchDIBits(void* d, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const bitmapHeader* b, std::uint32_t usage, std::uint32_t rop) {
    std::ostringstream o;
    o << "StretchDIBits " << name(d) << " " << x << " " << y << " " << w << " " << h << " " << sx << " " << sy << " "
      << sw << " " << sh << " " << name(bits);
    // The whole header is written out in order of its fields. The height of -540 marks rows stored
    // from the top down; a positive one would show the picture upside down.
    for (long v : {long(b->Size), long(b->Width), long(b->Height), long(b->Planes), long(b->Bits),
                   long(b->Compression), long(b->ImageSize), long(b->XPels), long(b->YPels), long(b->Used),
                   long(b->Important)})
        o << " " << v;
    o << " " << constant(usage, {NAMED(DIB_RGB_COLORS)}) << " " << constant(rop, {NAMED(SRCCOPY)});
    note(o.str());
    return 540;
}
int releaseDC(void* wnd, void* d) { note("ReleaseDC " + name(wnd) + " " + name(d)); return 1; }
int destroyWindow(void* wnd) {
    note("DestroyWindow " + name(wnd));
    // The window procedure takes this message itself, so no DefWindowProcW follows "DestroyWindow
    // window" in the expected lists.
    fake.proc(wnd, 2, 0, 0);  // as the system does
    return 1;
}

std::vector<std::uint8_t> soundtrack() {
    note("soundtrack");
    // Only the tag matters, as the fake player looks at nothing beyond the first four bytes.
    return {'R', 'I', 'F', 'F', 0, 0, 0, 0};
}
void draw(std::uint8_t* frame, double t) {
    note("draw");
    fake.frame = frame;
    fake.times.push_back(t);
    // Drawing uses up time on the fake counter, so the host has to take it off the wait: a period
    // of 33.333 ms less 5 ms leaves 28.333 ms.
    fake.ticks += fake.drawCost;
}

struct entry { const char* library; const char* name; proc fn; };
// The casts hide a wrong signature from the compiler, so a fake must match the type through which
// the host calls it. The table also drives the missing-function test, so a function added here is
// tried there as well.
const entry table[] = {
    {"kernel32.dll", "SetDefaultDllDirectories", reinterpret_cast<proc>(setDefaultDllDirectories)},
    {"user32.dll", "SetProcessDPIAware", reinterpret_cast<proc>(setProcessDPIAware)},
    {"user32.dll", "RegisterClassW", reinterpret_cast<proc>(registerClassW)},
    {"user32.dll", "GetSystemMetrics", reinterpret_cast<proc>(getSystemMetrics)},
    {"user32.dll", "CreateWindowExW", reinterpret_cast<proc>(createWindowExW)},
    {"user32.dll", "ShowCursor", reinterpret_cast<proc>(showCursor)},
    {"user32.dll", "GetDC", reinterpret_cast<proc>(getDC)},
    {"user32.dll", "ReleaseDC", reinterpret_cast<proc>(releaseDC)},
    {"user32.dll", "DestroyWindow", reinterpret_cast<proc>(destroyWindow)},
    {"user32.dll", "PeekMessageW", reinterpret_cast<proc>(peekMessageW)},
    {"user32.dll", "TranslateMessage", reinterpret_cast<proc>(translateMessage)},
    {"user32.dll", "DispatchMessageW", reinterpret_cast<proc>(dispatchMessageW)},
    {"user32.dll", "DefWindowProcW", reinterpret_cast<proc>(defWindowProcW)},
    {"user32.dll", "MessageBoxW", reinterpret_cast<proc>(messageBoxW)},
    {"gdi32.dll", "PatBlt", reinterpret_cast<proc>(patBlt)},
    {"gdi32.dll", "SetStretchBltMode", reinterpret_cast<proc>(setStretchBltMode)},
    {"gdi32.dll", "StretchDIBits", reinterpret_cast<proc>(stretchDIBits)},
    {"kernel32.dll", "GetModuleHandleW", reinterpret_cast<proc>(getModuleHandleW)},
    {"kernel32.dll", "CreateWaitableTimerExW", reinterpret_cast<proc>(createWaitableTimerExW)},
    {"kernel32.dll", "SetWaitableTimer", reinterpret_cast<proc>(setWaitableTimer)},
    {"kernel32.dll", "WaitForSingleObject", reinterpret_cast<proc>(waitForSingleObject)},
    {"kernel32.dll", "CloseHandle", reinterpret_cast<proc>(closeHandle)},
    {"kernel32.dll", "Sleep", reinterpret_cast<proc>(sleep)},
    {"kernel32.dll", "QueryPerformanceFrequency", reinterpret_cast<proc>(queryPerformanceFrequency)},
    {"kernel32.dll", "QueryPerformanceCounter", reinterpret_cast<proc>(queryPerformanceCounter)},
    {"winmm.dll", "waveOutGetNumDevs", reinterpret_cast<proc>(waveOutGetNumDevs)},
    {"winmm.dll", "PlaySoundW", reinterpret_cast<proc>(playSoundW)},
    {"winmm.dll", "timeBeginPeriod", reinterpret_cast<proc>(timeBeginPeriod)},
    {"winmm.dll", "timeEndPeriod", reinterpret_cast<proc>(timeEndPeriod)},
};

// A library handle is its file name, kept alive in `opened`.
void* open(const char16_t* library) {
    // Noted before the checks below, so an attempt that fails is listed too.
    fake.opened.push_back(text(library));
    fake.callsBeforeOpening.push_back(fake.calls.size());
    if (fake.unloadable.count(fake.opened.back())) return nullptr;
    // The handle is the table's own string, which find() compares by its text. A library with no
    // function in the table, such as ole32.dll, gives null, and a full run has to carry on
    // regardless.
    for (auto& e : table)
        if (fake.opened.back() == e.library) return const_cast<char*>(e.library);
    return nullptr;
}
proc find(void* library, const char* n) {
    // This comes first so that a function taken away on purpose gives null quietly. Past it, a
    // null library, a wrong library or an unlisted name fails the test.
    if (fake.missing.count(n)) return nullptr;
    for (auto& e : table)
        if (library && std::strcmp(static_cast<const char*>(library), e.library) == 0 && std::strcmp(n, e.name) == 0)
            return e.fn;
    ADD_FAILURE() << "looked up " << n << " in the wrong library";
    return nullptr;
}

// The setup comes by value, so each run starts with empty recordings and its own clock. The result
// is a copy of the calls, while times and opened stay in fake for the test to read.
strings run(fakeSystem setup) {
    fake = std::move(setup);
    // The flag belongs to the host and outlives a run; left true by an earlier test, it would end
    // this one early.
    quit = false;
    host({open, find, soundtrack, draw});
    return fake.calls;
}

// Start-up with every call succeeding on a 1920x1080 screen, up to the first pass.
const strings startup = {
    "SetDefaultDllDirectories LOAD_LIBRARY_SEARCH_SYSTEM32",
    "SetProcessDPIAware",
    "soundtrack",
    "GetModuleHandleW null",
    "RegisterClassW TuscabiStage wproc module rest 0",
    "GetSystemMetrics SM_CXSCREEN",
    "GetSystemMetrics SM_CYSCREEN",
    "CreateWindowExW 0 TuscabiStage Tuscabi WS_POPUP|WS_VISIBLE 0 0 1920 1080 0 0 module 0",
    "DefWindowProcW window 129 0 0",  // the system's messages during creation are passed on
    "ShowCursor 0",
    "GetDC window",
    "PatBlt dc 0 0 1920 1080 BLACKNESS",
    "SetStretchBltMode dc COLORONCOLOR",
    "waveOutGetNumDevs",
    "PlaySoundW RIFF 0 SND_ASYNC|SND_NODEFAULT|SND_MEMORY",
    "CreateWaitableTimerExW 0 null CREATE_WAITABLE_TIMER_HIGH_RESOLUTION TIMER_ALL_ACCESS",
    "QueryPerformanceFrequency",
    "QueryPerformanceCounter",
};
// The reverse of start-up: timer, sound, device context, cursor and window. The failure cases use
// the tail of this order.
const strings cleanup = {"CloseHandle timer", "PlaySoundW null 0 0", "ReleaseDC window dc", "ShowCursor 1",
                         "DestroyWindow window"};


// One paced pass that takes no message; the frame is presented whole on 1920x1080.
const strings pass = {
    "PeekMessageW 0 0 0 PM_REMOVE",
    "QueryPerformanceCounter",
    "draw",
    "StretchDIBits dc 0 0 1920 1080 0 0 960 540 frame 40 960 -540 1 32 0 0 0 0 0 0 DIB_RGB_COLORS SRCCOPY",
    "QueryPerformanceCounter",
    "SetWaitableTimer timer -283333 0 0 0 0",  // 28.333 ms left after a 5 ms frame
    "WaitForSingleObject timer INFINITE",
};

TEST(host, fullRunStartsInOrderPacesEveryFrameAndReleasesLastFirst) {
    strings calls = run({});
    EXPECT_EQ(first(startup.size(), calls), startup);
    EXPECT_EQ(first(pass.size(), strings(calls.begin() + startup.size(), calls.end())), pass);
    // The last pass reads 72 s and ends before drawing.
    EXPECT_EQ(last(cleanup.size() + 2, calls),
              cat({"PeekMessageW 0 0 0 PM_REMOVE", "QueryPerformanceCounter"}, cleanup));

    // One frame every 1/30 s from 0 to below 72 s: none skipped, none repeated.
    ASSERT_EQ(fake.times.size(), 2161u);
    // Each pass lasts 333,333 ticks, a third of a tick under 1/30 s. By pass 2160 that adds up to
    // 720 ticks, or 72 microseconds, so it reads 71.999928 s and is still drawn: hence 2161 frames
    // rather than 2160, and the tolerance of 1e-4.
    for (std::size_t k = 0; k < fake.times.size(); ++k) EXPECT_NEAR(fake.times[k], k / 30.0, 1e-4) << k;
    EXPECT_LT(fake.times.back(), piece::length);
    // Entries 3 and 6 of the pass are the presenting and the wait, so a call added to that list
    // shifts these indices.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), pass[3]), 2161);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), pass[6]), 2161);

    // The libraries that Wine would otherwise take from beside the exe while the window is made are
    // opened right after the search is restricted, before any other.
    EXPECT_EQ(first(4, fake.opened), (strings{"kernel32.dll", "rpcrt4.dll", "combase.dll", "ole32.dll"}));
    // A count of 1 means that SetDefaultDllDirectories was the one call made before them.
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(fake.callsBeforeOpening[k], 1u) << fake.opened[k];

    // Each system library opened once, from the loader (never by the exe's own search order).
    std::sort(fake.opened.begin(), fake.opened.end());
    // The list is compared whole, so a library opened twice would show as a repeated name. Sorting
    // breaks the match with callsBeforeOpening, so this check has to come after the one above.
    EXPECT_EQ(fake.opened, (strings{"combase.dll", "gdi32.dll", "kernel32.dll", "ole32.dll", "rpcrt4.dll",
                                    "user32.dll", "winmm.dll"}));
}

TEST(host, aMissingFunctionEndsThePieceQuietlyBeforeAnythingIsAcquired) {
    // Each function the entry cannot do without, and each library that holds some, missing in turn:
    // nothing is called through a null pointer, nothing is made, shown or played.
    const std::set<std::string> optional = {"SetDefaultDllDirectories", "SetProcessDPIAware", "CreateWaitableTimerExW"};
    // Restricting the search is the one call allowed before every function has been found; even
    // the soundtrack must not have been made yet.
    const strings none = {"SetDefaultDllDirectories LOAD_LIBRARY_SEARCH_SYSTEM32"};
    for (const auto& e : table) {
        // A function the host can do without has to be named in the set above, or its absence
        // would be expected to end the run.
        if (optional.count(e.name)) continue;
        fakeSystem s;
        s.missing = {e.name};
        EXPECT_EQ(run(s), none) << e.name;
        EXPECT_TRUE(fake.times.empty()) << e.name;
    }
    for (const char* library : {"user32.dll", "gdi32.dll", "winmm.dll", "kernel32.dll"}) {
        fakeSystem s;
        s.unloadable = {library};
        // Without kernel32.dll the call that restricts the search cannot be found either, so
        // nothing at all is recorded.
        EXPECT_EQ(run(s), std::string(library) == "kernel32.dll" ? strings{} : none) << library;
        EXPECT_TRUE(fake.times.empty()) << library;
    }
}

TEST(host, startUpMilestonesComeOnceEachWhereTheyHappen) {
    fake = {};
    quit = false;
    // The marks go into the same list as the system calls, so their place among them can be
    // checked. This calls the host directly because run() passes no milestone function.
    host({open, find, soundtrack, draw, [](const char* milestone) { note(std::string("mark ") + milestone); }});
    const strings& calls = fake.calls;
    // Gives the first place of a call, so "mark drawn" is held to the first of the many draws. A
    // text that is absent gives the length of the list.
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    struct {
        const char* milestone;
        std::string after;  // the call it follows at once
    } cases[] = {
        {"mark libraries", "SetProcessDPIAware"},
        {"mark soundtrack", "soundtrack"},
        {"mark class", "RegisterClassW TuscabiStage wproc module rest 0"},
        {"mark created", "DefWindowProcW window 129 0 0"},  // the last of CreateWindowExW's own messages
        {"mark window", "SetStretchBltMode dc COLORONCOLOR"},
        {"mark device", "waveOutGetNumDevs"},
        {"mark playing", "PlaySoundW RIFF 0 SND_ASYNC|SND_NODEFAULT|SND_MEMORY"},
        {"mark drawn", pass[2]},
        {"mark first frame", pass[3]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(c.milestone), at(c.after) + 1) << c.milestone;
        // Drawing and presenting happen in every pass, so this catches a mark that is repeated
        // after the first frame.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.milestone), 1) << c.milestone;
    }
}

TEST(host, failuresReleaseOnlyWhatWasAcquired) {
    auto at = [](const char* call) {
        // One is added to the index so that the failing call itself is counted: RegisterClassW is
        // at index 4 and gives 5.
        return std::size_t(std::find(startup.begin(), startup.end(), call) - startup.begin()) + 1;
    };
    // The box names the window as its owner, so it has to come before the window is destroyed; the
    // expected lists put it ahead of every release.
    const std::string box = "MessageBoxW window Enable an audio output device and launch Tuscabi again. Tuscabi MB_OK";
    struct failure {
        const char* what;
        fakeSystem setup;
        std::size_t upTo;  // start-up calls made, the failing one included
        strings then;
    };
    fakeSystem noClass, noWindow, noDc, noDevice, noStart, noClock;
    noClass.registered = 0;
    noClock.counterFrequency = 0;
    noWindow.created = nullptr;
    noDc.context = nullptr;
    noDevice.devices = 0;
    noStart.played = 0;
    // What follows a failure grows with what was already held. A refused PlaySoundW leaves no
    // sound to stop, whereas a failing counter comes after the sound and the timer, so it needs
    // the full cleanup.
    const failure cases[] = {
        {"RegisterClassW 0", noClass, at("RegisterClassW TuscabiStage wproc module rest 0"), {}},
        {"CreateWindowExW 0", noWindow, at("DefWindowProcW window 129 0 0"), {}},
        {"GetDC 0", noDc, at("GetDC window"), {"ShowCursor 1", "DestroyWindow window"}},
        {"no audio device", noDevice, at("waveOutGetNumDevs"),
         {box, "ReleaseDC window dc", "ShowCursor 1", "DestroyWindow window"}},
        {"PlaySoundW 0", noStart, at("PlaySoundW RIFF 0 SND_ASYNC|SND_NODEFAULT|SND_MEMORY"),
         {box, "ReleaseDC window dc", "ShowCursor 1", "DestroyWindow window"}},
        {"QueryPerformanceFrequency 0", noClock, at("QueryPerformanceFrequency"), cleanup},
    };
    for (const auto& c : cases) {
        // The lists are compared whole, so an extra call, such as releasing something never
        // acquired, fails as well.
        EXPECT_EQ(run(c.setup), cat(first(c.upTo, startup), c.then)) << c.what;
        EXPECT_TRUE(fake.times.empty()) << c.what;
    }
}

TEST(host, absentFunctionsAreDoneWithout) {
    // No SetProcessDPIAware: skipped. No high-resolution timer: a 1 ms tick while the loop runs.
    fakeSystem oldSystem, noHighRes;
    oldSystem.missing = {"SetDefaultDllDirectories", "SetProcessDPIAware", "CreateWaitableTimerExW"};
    noHighRes.highResTimer = nullptr;
    // The 28.333 ms left after a frame are cut to 28 for Sleep. timeEndPeriod takes the place that
    // closing the timer has in the other cleanup.
    const strings end = {"Sleep 28", "PeekMessageW 0 0 0 PM_REMOVE", "QueryPerformanceCounter", "timeEndPeriod 1",
                         "PlaySoundW null 0 0", "ReleaseDC window dc", "ShowCursor 1", "DestroyWindow window"};
    auto timerAt = std::find(startup.begin(), startup.end(),
                             "CreateWaitableTimerExW 0 null CREATE_WAITABLE_TIMER_HIGH_RESOLUTION TIMER_ALL_ACCESS");

    // The two functions missing from the front of start-up are left out, so an index into the full
    // list is 2 too high here: the timer moves from 15 to 13.
    strings expected(startup.begin() + 2, startup.end());
    expected[timerAt - startup.begin() - 2] = "timeBeginPeriod 1";
    strings calls = run(oldSystem);
    EXPECT_EQ(first(expected.size(), calls), expected);
    EXPECT_EQ(last(end.size(), calls), end);
    // Sleeps of whole milliseconds: 33 ms a pass here.
    EXPECT_EQ(fake.times.size(), 2182u);
    // A pass takes 5 + 28 = 33 ms, and the part cut off is not made up later. Frame 2181 falls at
    // 71,973 ms and the next pass reads 72,006, past the end, which makes 2182 frames counted from
    // 0.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sleep 28"), 2182);

    expected = startup;
    // Here the function exists and is called, so its line stays and the 1 ms tick is asked for
    // right after it.
    expected.insert(expected.begin() + (timerAt - startup.begin()) + 1, "timeBeginPeriod 1");
    calls = run(noHighRes);
    EXPECT_EQ(first(expected.size(), calls), expected);
    EXPECT_EQ(last(end.size(), calls), end);
}

TEST(host, messagesThatEndThePieceReachTheLoopThroughThePump) {
    struct quitCase {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::size_t frames;
    };
    const quitCase cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, 4},
        {WM_CLOSE, 0, 4},
        {WM_DESTROY, 0, 4},
        {WM_KEYDOWN, 65, 2161},  // another key: the piece runs to its end
    };
    for (const auto& c : cases) {
        fakeSystem s;
        // Delivered once three frames are drawn; the pass that receives it still draws its own,
        // hence 4 frames in the cases that quit.
        s.inbox = {{3, c.message, c.wParam}};
        strings calls = run(s);
        EXPECT_EQ(fake.times.size(), c.frames) << c.message;
        if (c.frames != 4) continue;
        // The pass that pumped the message still draws, presents and sleeps; nothing is pumped after it.
        strings tail = {"PeekMessageW 0 0 0 PM_REMOVE", "TranslateMessage", "DispatchMessageW"};
        // The pass's own list opens with a second PeekMessageW, the one that finds the queue empty
        // after the message is handled.
        tail.insert(tail.end(), pass.begin(), pass.end());
        EXPECT_EQ(last(tail.size() + cleanup.size(), calls), cat(tail, cleanup)) << c.message;
    }
}

TEST(host, windowProcedure) {
    struct wprocCase {
        std::uint32_t message;
        std::uintptr_t wParam;
        bool quits;
        std::intptr_t result;
    };
    const wprocCase cases[] = {
        {WM_DESTROY, 0, true, 0},
        {WM_CLOSE, 0, true, 0},
        {WM_KEYDOWN, VK_ESCAPE, true, 0},
        {WM_KEYDOWN, 13, false, 1234},   // another key
        {257, VK_ESCAPE, false, 1234},   // Escape released
        {15, 0, false, 1234},            // WM_PAINT
        {27, 0, false, 1234},
    };
    // The host normally fills this pointer from its lookups; setting it here lets the procedure be
    // called without a run before it.
    defWindowProc = defWindowProcW;
    for (const auto& c : cases) {
        // Cleared for each case, or the first one that quits would make the later ones look as if
        // they did too.
        quit = false;
        fake.calls.clear();
        // The 5 is an lParam that has to arrive unchanged in the default procedure's recorded
        // call.
        EXPECT_EQ(wproc(window, c.message, c.wParam, 5), c.result) << c.message;
        EXPECT_EQ(quit, c.quits) << c.message;
        strings passedOn;
        if (!c.quits)
            passedOn = {"DefWindowProcW window " + std::to_string(c.message) + " " + std::to_string(c.wParam) + " 5"};
        EXPECT_EQ(fake.calls, passedOn) << c.message;
    }
    quit = false;
}

TEST(host, theLetterboxIsWhereTheFrameIsPresented) {
    fakeSystem s;
    // A picture 1360 wide at 16:9 is 765 high, which leaves 3 of the 768 rows: 1 above, as the y
    // of 1 shows, and 2 below.
    s.w = 1360;
    s.h = 768;
    // Closing in the very first pass still lets that pass present its frame, so exactly one
    // StretchDIBits is expected.
    s.inbox = {{0, WM_CLOSE, 0}};
    strings calls = run(s);
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "StretchDIBits dc 0 1 1360 765 0 0 960 540 frame 40 960 -540 1 32 0 0 0 0 0 0 DIB_RGB_COLORS SRCCOPY"),
              1);
    // The whole screen is blackened once at start-up; the frames do not reach the bars, so the
    // bars keep that black.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PatBlt dc 0 0 1360 768 BLACKNESS"), 1);
}

TEST(host, wideText) {
    struct textCase {
        std::string_view utf8;
        std::u16string utf16;
        bool null;
    };
    // The wave becomes the two units D83C DF0A. Each byte that cannot be decoded gives one U+FFFD,
    // so the overlong sequence gives three. The literal is split after \xff because the b that
    // follows would otherwise be read as another hex digit.
    const textCase cases[] = {
        {"TuscabiStage", u"TuscabiStage", false},
        {"", u"", false},
        {"Ab\xc3\xa9\xe2\x82\xac", u"Ab\u00e9\u20ac", false},        // two- and three-byte sequences
        {"\xf0\x9f\x8c\x8a", u"\U0001F30A", false},                   // a surrogate pair
        {"a\xff" "b\xc3", u"a\uFFFDb\uFFFD", false},                  // malformed and cut short
        {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},               // overlong
        {std::string_view("a\0b", 3), u"", true},
    };
    for (const auto& c : cases) {
        const char16_t* p = ptr(c.utf8);
        // Text with a zero inside would end early as a C string, so null is expected for it and
        // the case's utf16 is not looked at.
        if (c.null) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        // This stops the test at a null, since building a string from a null pointer is undefined.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::u16string(p), c.utf16) << c.utf8;
    }
}

}  // namespace
