// The web page's side of the frame loop, with a fake browser: a clock the test sets and a canvas
// that keeps what it was shown.
#include "page.hpp"

#include "scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

std::int64_t clockNow = 0;
std::vector<bytes> shown;

std::int64_t fakeNow() { return clockNow; }
void fakeShow(const std::uint8_t* rgba) { shown.emplace_back(rgba, rgba + piece::screen::size); }

bytes canvasFor(double t) {
    bytes frame(piece::screen::size), rgba(piece::screen::size);
    piece::screen{frame.data()}.draw(t);
    web::toCanvas(frame.data(), rgba.data());
    return rgba;
}

struct pageTest : testing::Test {
    void SetUp() override {
        clockNow = 5'000'000'000;
        shown.clear();
    }
    web::page page{{fakeNow, fakeShow}};
};

TEST(nanoseconds, browserMillisecondsBecomeWholeNanosecondsHeldInRange) {
    constexpr double century = 100 * 365.25 * 86'400'000.0;
    struct clockCase {
        double milliseconds;
        std::int64_t nanoseconds;
    };
    const clockCase cases[] = {
        {0, 0},
        {1.5, 1'500'000},
        {123456.789, 123'456'789'000},
        {0.0000004, 0},  // rounded to the nearest nanosecond
        {0.0000006, 1},
        {-3, 0},         // a clock never reads before its origin
        {std::nan(""), 0},
        {century, std::int64_t(century) * 1'000'000},
        {1e300, std::int64_t(century) * 1'000'000},
        {std::numeric_limits<double>::infinity(), std::int64_t(century) * 1'000'000},
    };
    for (const clockCase& c : cases) EXPECT_EQ(web::nanoseconds(c.milliseconds), c.nanoseconds) << c.milliseconds;
}

TEST(toCanvas, blueGreenRedZeroBecomesRedGreenBlueOpaque) {
    bytes frame(piece::screen::size), rgba(piece::screen::size, 7);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + i / 4);
    web::toCanvas(frame.data(), rgba.data());
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_EQ(rgba[i], frame[i + 2]) << i;
        ASSERT_EQ(rgba[i + 1], frame[i + 1]) << i;
        ASSERT_EQ(rgba[i + 2], frame[i]) << i;
        ASSERT_EQ(rgba[i + 3], 255) << i;
    }
}

TEST_F(pageTest, aPassShowsTheFrameForTheClockAndLeavesTheRestOfTheThirtieth) {
    page.begin();
    clockNow += 2'000'000'000;  // 2 s in
    EXPECT_EQ(page.next(), player::framePeriod);  // the fake clock stood still while drawing
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], canvasFor(2.0));
}

TEST_F(pageTest, endingOrSeventyTwoSecondsIsOverWithoutAFrameAndBeginStartsAfresh) {
    page.begin();
    page.end();
    EXPECT_EQ(page.next(), player::over);
    page.begin();  // played again: a new time 0, no longer ending
    clockNow += 1'000'000'000;
    EXPECT_EQ(page.next(), player::framePeriod);
    EXPECT_EQ(shown.back(), canvasFor(1.0));
    clockNow += 71'000'000'000;
    EXPECT_EQ(page.next(), player::over);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(pageTest, aStillShowsTheFrameForItsTimeWithoutTheClock) {
    page.still(67.5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], canvasFor(67.5));
}

}  // namespace
