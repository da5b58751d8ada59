// The frame loop and the letterbox, driven by a fake host: a clock that moves only when the loop
// draws, presents or sleeps, and an input queue that quits at a chosen pass.
#include "player.hpp"

#include <gtest/gtest.h>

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
    for (std::size_t k = 0; k < h.times.size(); ++k) ASSERT_NEAR(h.times[k], k / 30.0, 1e-6) << k;
    EXPECT_LT(h.times.back(), 72);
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
