// The frame loop and the letterbox, driven by a fake host: a clock that moves only when the loop
// draws, presents or sleeps, and an input queue that quits at a chosen pass.
#include "follow.hpp"
#include "heard.hpp"
#include "piece.hpp"
#include "player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

struct fakeHost {
    // Knobs.
    std::int64_t clock = 9'223'372'036'854'775'807 - 200'000'000'000;  // near the top, room for the piece
    std::int64_t drawCost = 5'000'000;                        // ns a frame takes to draw
    std::int64_t pumpCost = 0;
    int quitAtPass = -1;                                      // the pump of this pass asks to quit

    // Recordings.
    bool quit = false;
    int passes = 0;
    strings calls;
    std::vector<double> times;  // t of every draw
    std::vector<std::int64_t> sleeps;

    bool quitting() const { return quit; }
    void pump() {
        calls.push_back("pump");
        clock += pumpCost;
        if (passes++ == quitAtPass) quit = true;
    }
    std::int64_t now() {
        calls.push_back("now");
        return clock;
    }
    void draw(double t) {
        calls.push_back("draw");
        times.push_back(t);
        clock += drawCost;
    }
    void present() { calls.push_back("present"); }
    void sleep(std::int64_t ns) {
        calls.push_back("sleep");
        sleeps.push_back(ns);
        clock += ns;
    }
};
static_assert(player::host<fakeHost>);

strings lastCalls(const fakeHost& h, std::size_t n) { return {h.calls.end() - std::ptrdiff_t(n), h.calls.end()}; }

TEST(loop, everyFrameFromZeroToBelow72SecondsPacedToAThirtieth) {
    fakeHost h;
    player::run(h);
    // One frame every 1/30 s from 0: none skipped, none repeated, the last below 72 s.
    ASSERT_EQ(h.times.size(), 2161u);
    for (std::size_t k = 0; k < h.times.size(); ++k) ASSERT_NEAR(h.times[k], k / double(piece::framesPerSecond), 1e-6) << k;
    EXPECT_LT(h.times.back(), piece::length);
    // Each pass: pump, clock, draw, present, clock, then what is left of the period after a 5 ms frame.
    const strings pass = {"pump", "now", "draw", "present", "now", "sleep"};
    EXPECT_EQ(strings(h.calls.begin(), h.calls.begin() + 7), (strings{"now", "pump", "now", "draw", "present", "now", "sleep"}));
    EXPECT_EQ(h.sleeps.front(), player::framePeriod - 5'000'000);
    // The pass that reads 72 s ends the loop before drawing.
    EXPECT_EQ(lastCalls(h, 8), (strings{"pump", "now", "draw", "present", "now", "sleep", "pump", "now"}));
}

TEST(loop, aQuitTakesEffectAfterThePassThatReceivedIt) {
    struct quitCase {
        int pass;
        std::size_t frames;
    };
    for (const quitCase& c : {quitCase{0, 1}, quitCase{3, 4}, quitCase{2160, 2161}}) {
        fakeHost h;
        h.quitAtPass = c.pass;
        player::run(h);
        EXPECT_EQ(h.times.size(), c.frames) << c.pass;
        // That pass still draws, presents and sleeps; nothing is pumped after it.
        EXPECT_EQ(lastCalls(h, 6), (strings{"pump", "now", "draw", "present", "now", "sleep"})) << c.pass;
    }
}

TEST(loop, slowFramesAreNotMadeUpAndTheEndIsNotDrawn) {
    struct slowCase {
        std::int64_t drawCost, pumpCost;
        std::vector<double> times;
        std::size_t sleeps;
    };
    const slowCase cases[] = {
        {36'000'000'000, 0, {0, 36}, 0},                  // the third pass reads exactly 72 s
        {35'999'999'999, 0, {0, 35.999999999, 71.999999998}, 0},
        {player::framePeriod, 0, {}, 0},                  // exactly a period: no sleep either
        {player::framePeriod - 1, 0, {}, 2161},           // one nanosecond left: slept
    };
    for (const auto& c : cases) {
        fakeHost h;
        h.drawCost = c.drawCost;
        player::run(h);
        if (!c.times.empty()) {
            ASSERT_EQ(h.times.size(), c.times.size()) << c.drawCost;
            for (std::size_t k = 0; k < c.times.size(); ++k) EXPECT_NEAR(h.times[k], c.times[k], 1e-9) << k;
        }
        EXPECT_EQ(h.sleeps.size(), c.sleeps) << c.drawCost;
        EXPECT_EQ(lastCalls(h, 2), (strings{"pump", "now"})) << c.drawCost;
    }
}

TEST(loop, thePumpsTimeComesOnTopOfThePeriod) {
    fakeHost h;
    h.pumpCost = 1'000'000;
    player::run(h);
    // 34.33 ms a pass: the period runs from the clock reading after the pump.
    ASSERT_GT(h.times.size(), 2u);
    EXPECT_NEAR(h.times[1] - h.times[0], 0.034333333, 1e-9);
    EXPECT_EQ(h.sleeps[0], player::framePeriod - 5'000'000);
}

TEST(loop, aClockOfItsOwnGivesTAtEachReadingAndEndsTheLoopAt72) {
    struct doubled {  // a clock twice as fast as the host's, from its first reading
        std::int64_t start = -1;
        std::vector<std::int64_t> readings;
        double at(std::int64_t reading) {
            if (start < 0) start = reading;
            readings.push_back(reading);
            return 2 * player::seconds(reading - start);
        }
    };
    static_assert(player::clock<doubled>);
    fakeHost h;
    doubled c;
    player::run(h, c);
    ASSERT_EQ(h.times.size(), 1081u);
    for (std::size_t k = 0; k < h.times.size(); ++k) ASSERT_NEAR(h.times[k], k / 15.0, 1e-6) << k;
    // Read once a pass, after the pump; the pacing is still the host's thirtieth of a second.
    EXPECT_EQ(c.readings.size(), 1082u);
    EXPECT_EQ(strings(h.calls.begin(), h.calls.begin() + 6), (strings{"pump", "now", "draw", "present", "now", "sleep"}));
    EXPECT_EQ(h.sleeps.front(), player::framePeriod - 5'000'000);
}

TEST(follower, slewsSmallErrorsStepsLargeOnesNeverGoesBackAndHoldsUntilTheSoundStarts) {
    constexpr std::int64_t frame = 33'333'333;
    struct reading {
        double heard, t;  // the sound heard at the reading, and the t the follower gives
    };
    struct followCase {
        const char* what;
        std::vector<reading> readings;  // one a frame
    };
    const double f = player::seconds(frame), s = player::follower::slew;
    const followCase cases[] = {
        {"nothing heard yet: held at 0", {{-0.2, 0}, {-0.1, 0}, {0, 0}, {0.01, 0.01}, {0.01 + f, 0.01 + f}}},
        {"in step: followed exactly", {{1, 1}, {1 + f, 1 + f}, {1 + 2 * f, 1 + 2 * f}}},
        {"a small error is slewed, a tenth of a frame a frame",
         {{1, 1}, {1 + f + 0.01, 1 + f + s}, {1 + 2 * f + 0.01, 1 + 2 * f + 2 * s}, {1 + 3 * f + 0.01, 1 + 3 * f + 0.01}}},
        {"and backwards the same",
         {{1, 1}, {1 + f - 0.005, 1 + f - s}, {1 + 2 * f - 0.005, 1 + 2 * f - 0.005}}},
        {"a large lead of the sound is jumped to, once confirmed",
         {{1, 1}, {1 + f + 0.1, 1 + f}, {1 + 2 * f + 0.1, 1 + 2 * f + 0.1}, {1 + 3 * f + 0.1, 1 + 3 * f + 0.1}}},
        {"a large lag holds the picture until the sound is back",
         {{1, 1}, {1 + f - 0.2, 1 + f}, {1 + 2 * f - 0.2, 1 + f}, {1 + 3 * f - 0.2, 1 + f},
          {1 + 8 * f - 0.2, 1 + 8 * f - 0.2}, {1 + 9 * f - 0.2, 1 + 9 * f - 0.2}}},
        {"a single wild reading is passed over",
         {{1, 1}, {3, 1 + f}, {1 + 2 * f, 1 + 2 * f}, {0.2, 1 + 3 * f}, {1 + 4 * f, 1 + 4 * f}}},
        {"a sound heard backwards never moves t back", {{1, 1}, {0.5, 1 + f}, {0.6, 1 + f}, {0.7, 1 + f}}},
    };
    for (const followCase& c : cases) {
        player::follower follow;
        std::int64_t at = 1'000'000'000;
        for (std::size_t k = 0; k < c.readings.size(); ++k, at += frame)
            EXPECT_NEAR(follow.at(at, c.readings[k].heard), c.readings[k].t, 1e-9) << c.what << ", reading " << k;
    }
}

TEST(heard, theRequestThatPutsTheSoundFurthestOnCountsCappedByWhatWasHandedOver) {
    // Buffers of 1000 frames at 1000 frames a second: a request a second, the sound 2000 frames behind.
    constexpr std::int64_t second = 1'000'000'000;
    struct request {
        std::int64_t at;  // s
        std::int64_t frames;
    };
    struct heardCase {
        const char* what;
        std::vector<request> requests;
        double at;       // s
        double frames;   // heard then
    };
    const std::vector<request> onTime = {{0, 1000}, {0, 1000}, {1, 1000}, {2, 1000}, {3, 1000}};
    const heardCase cases[] = {
        {"two buffers at the start, then one a second", onTime, 3.5, 3500},
        {"the first request still in the future of the second", {{0, 1000}, {0, 1000}}, 0.25, 250},
        {"before the sound starts", {{0, 1000}}, 0.5, -500},
        {"no further than a buffer and a half past the latest request", {{0, 1000}, {0, 1000}, {1, 1000}}, 9, 2500},
        {"a late request does not pull it back",
         {{0, 1000}, {0, 1000}, {1, 1000}, {2, 1000}, {3 * second + second / 2, 1000}}, 3.75, 3750},
        {"a delay the last four requests agree on holds",
         {{0, 1000}, {0, 1000}, {1, 1000}, {2, 1000}, {4, 1000}, {5, 1000}, {6, 1000}, {7, 1000}}, 7.5, 6500},
    };
    for (const heardCase& c : cases) {
        player::heard h(1000, 2000, 0);
        for (const request& r : c.requests) h.took(r.frames, r.at < 1000 ? r.at * second : r.at);
        const std::optional<double> frames = h.at(std::int64_t(c.at * second));
        ASSERT_TRUE(frames) << c.what;
        EXPECT_NEAR(*frames, c.frames, 1e-6) << c.what;
    }
    EXPECT_FALSE(player::heard(1000, 2000, 0).at(second));
}

TEST(heard, aDeviceIsUsableWhileItTakesTheSoundInRealTime) {
    constexpr std::int64_t ms = 1'000'000;
    struct usableCase {
        const char* what;
        std::vector<std::int64_t> requests;  // ms, 100 frames each at 1000 a second
        std::int64_t reading;                // ms
        bool usable;
    };
    const usableCase cases[] = {
        {"nothing asked for yet", {}, 900, true},
        {"nothing asked for a second after the start", {}, 1001, false},
        {"asking in real time", {0, 0, 100, 200, 300}, 350, true},
        {"silent for a second", {0, 0, 100}, 1101, false},
        {"half a second ahead of real time", {0, 0, 0, 0, 0, 0, 0}, 1, false},
        {"a start-up burst is not ahead", {0, 0, 0, 0, 0}, 1, true},
    };
    for (const usableCase& c : cases) {
        player::heard h(1000, 200, 0);
        for (std::int64_t at : c.requests) h.took(100, at * ms);
        EXPECT_EQ(h.usable(c.reading * ms), c.usable) << c.what;
    }
}

TEST(loop, picturesHeldForTheRefreshesThatKeepThemAtMost30ASecond) {
    struct refreshCase {
        double hz;  // of the display; the period is measured to within 1%
        int refreshes;
    };
    const refreshCase cases[] = {
        {60, 2},     {59.94, 2}, {60.4, 2}, {60.6, 2}, {62, 3}, {120, 4}, {144, 5}, {75, 3}, {50, 2},
        {30, 1},     {24, 1},    {1e9, 1000},
    };
    for (const refreshCase& c : cases) EXPECT_EQ(player::refreshesPerPicture(1e9 / c.hz), c.refreshes) << c.hz;
    for (double odd : {0.0, -16e6, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(player::refreshesPerPicture(odd), odd == 0 ? 1000 : 1) << odd;
}

TEST(loop, seconds) {
    struct {
        std::int64_t ns;
        double t;
    } cases[] = {
        {0, 0}, {1, 1e-9}, {999'999'999, 0.999999999}, {1'000'000'000, 1}, {72'000'000'000, 72},
        {71'999'999'999, 71.999999999}, {9'223'372'036'854'775'807, 9223372036.854775807},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(player::seconds(c.ns), c.t) << c.ns;
    EXPECT_LT(player::seconds(71'999'999'999), 72);
}

TEST(letterbox, fullWidthOrFullHeightCentredOddPixelRightOrBelow) {
    struct box {
        std::uint32_t screenWidth, screenHeight, width, height, left, top;
    };
    const box cases[] = {
        {1920, 1080, 1920, 1080, 0, 0},  {1920, 1200, 1920, 1080, 0, 60}, {2560, 1080, 1920, 1080, 320, 0},
        {1366, 768, 1365, 768, 0, 0},    {1360, 768, 1360, 765, 0, 1},    {1280, 1024, 1280, 720, 0, 152},
        {960, 540, 960, 540, 0, 0},      {3840, 2160, 3840, 2160, 0, 0},  {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        player::letterbox b = player::letterboxFor(c.screenWidth, c.screenHeight);
        EXPECT_EQ((std::vector<std::uint32_t>{b.width, b.height, b.left, b.top}),
                  (std::vector<std::uint32_t>{c.width, c.height, c.left, c.top}))
            << c.screenWidth << "x" << c.screenHeight;
    }
    EXPECT_NEAR(player::letterboxFor(1366, 768).scale, 768 / 540.0, 1e-15);
}

}  // namespace
