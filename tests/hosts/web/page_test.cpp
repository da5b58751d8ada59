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

// These two are globals because the page is handed plain functions, which have no object of their
// own to keep state in.
std::int64_t clockNow = 0;
std::vector<bytes> shown;

std::int64_t fakeNow() { return clockNow; }
// Each picture is copied whole, so a later draw into the same buffer cannot change one already
// kept.
void fakeShow(const std::uint8_t* rgba) { shown.emplace_back(rgba, rgba + piece::screen::size); }

// The expected picture comes from the same draw and conversion, so a comparison checks which time
// was drawn, not how the picture looks.
bytes canvasFor(double t) {
    bytes frame(piece::screen::size), rgba(piece::screen::size);
    piece::screen{frame.data()}.draw(t);
    web::toCanvas(frame.data(), rgba.data());
    return rgba;
}

struct pageTest : testing::Test {
    void SetUp() override {
        // A fresh fixture is made for each test, but the globals outlive it and would carry over
        // pictures from the test before.
        clockNow = 5'000'000'000;
        shown.clear();
    }
    web::page page{{fakeNow, fakeShow}};
};

TEST(nanoseconds, browserMillisecondsBecomeWholeNanosecondsHeldInRange) {
    // In milliseconds this is 3,155,760,000,000; times a million it is about 3.16e18, still below
    // the 9.22e18 that 64 bits hold.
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
    // Neighbouring bytes of a pixel differ by 37, so swapped channels show, and i / 4 shifts the
    // pattern from pixel to pixel.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + i / 4);
    web::toCanvas(frame.data(), rgba.data());
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_EQ(rgba[i], frame[i + 2]) << i;
        ASSERT_EQ(rgba[i + 1], frame[i + 1]) << i;
        ASSERT_EQ(rgba[i + 2], frame[i]) << i;
        ASSERT_EQ(rgba[i + 3], 255) << i;
    }
}

TEST_F(pageTest, aPictureShowsTheFrameForTheSoundHeardWhenItWillBeShown) {
    page.begin();
    const std::int64_t shownAt = 7'000'000'000;
    EXPECT_EQ(page.next(shownAt, -0.05), 0);  // nothing heard yet: held at 0
    EXPECT_EQ(page.next(shownAt + player::framePeriod, 2.0), 2.0);
    EXPECT_NEAR(page.next(shownAt + 2 * player::framePeriod, 2.0 + 1 / 30.0), 2.0 + 1 / 30.0, 1e-9);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], canvasFor(0));
    EXPECT_EQ(shown[1], canvasFor(2.0));
}

TEST_F(pageTest, endingOrTheSoundHeardTo72SecondsIsOverWithoutAFrameAndBeginStartsAfresh) {
    page.begin();
    page.end();
    // Ending wins over a sound time of 1.0, which would otherwise be drawn.
    EXPECT_EQ(page.next(1'000'000'000, 1.0), -1);
    page.begin();  // played again: no longer ending, the clock afresh
    EXPECT_EQ(page.next(1'000'000'000, 1.0), 1.0);
    EXPECT_EQ(shown.back(), canvasFor(1.0));
    EXPECT_EQ(page.next(72'000'000'000, 72.0), -1);
    // One picture in all proves that neither of the calls that returned -1 drew anything.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(pageTest, withoutAUsableSoundClockThePicturesFollowTheBrowsersClockFromWhereTheyWere) {
    page.begin();
    EXPECT_EQ(page.next(1'000'000'000, 5.0), 5.0);
    EXPECT_TRUE(page.followsSound());
    // The last picture was 5.0 at browser time 1 s, so one second later gives 6.0.
    EXPECT_EQ(page.next(2'000'000'000, std::nan("")), 6.0);
    EXPECT_FALSE(page.followsSound());
    EXPECT_EQ(page.next(3'000'000'000, 3.0), 7.0);  // the sound's clock is not taken up again
    // 5.0 plus the 67 s since then makes 72, the end, whatever the sound says.
    EXPECT_EQ(page.next(68'000'000'000, 3.0), -1);
    page.begin();
    EXPECT_TRUE(page.followsSound());
}

TEST_F(pageTest, aStillShowsTheFrameForItsTimeWithoutTheClock) {
    page.still(67.5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], canvasFor(67.5));
}

}  // namespace
