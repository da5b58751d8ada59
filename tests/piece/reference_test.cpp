// The optimised renderer and synthesizer against their first, plain versions: the same frames, pixel
// for pixel, and the same WAV image, byte for byte. A difference names the first pixel or sample that
// differs, so that it can be found in the plain formulas.
#include "reference.hpp"
#include "sanitized.hpp"
#include "scene.hpp"
#include "score.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace piece;

namespace {

using bytes = std::vector<std::uint8_t>;

// "" when the frames are the same, else where and how the first differing pixel differs.
std::string firstDifference(const bytes& got, const bytes& want) {
    for (std::size_t i = 0; i < got.size(); i += 4) {
        if (std::memcmp(&got[i], &want[i], 4) == 0) continue;
        std::ostringstream o;
        std::size_t pixel = i / 4;
        o << "first differing pixel (" << pixel % screen::width << ", " << pixel / screen::width << "): bgr0 "
          << int(got[i]) << " " << int(got[i + 1]) << " " << int(got[i + 2]) << " " << int(got[i + 3])
          << ", the plain renderer's " << int(want[i]) << " " << int(want[i + 1]) << " " << int(want[i + 2]) << " "
          << int(want[i + 3]);
        return o.str();
    }
    return "";
}

TEST(reference, framesArePixelForPixelThePlainRenderers) {
    // Every layer's windows: the rise from black, the title, the pulse, the bells coming and going, the
    // closing captions and the fall to black; and a spread of other times, some between frames.
    std::vector<double> times = {0,  0.8, 1.3, 3,  5,  9.5,  12, 16.2, 16.25, 22.3, 30,   35,
                                 41, 45,  49,  53, 57, 59.8, 62, 64.6, 67.5,  69.7, 70.75, 71.99};
    for (int k = 0; k < (sanitized ? 12 : 72); k++) times.push_back(k * (sanitized ? 6.01 : 1.0) + 0.517);
    bytes got(screen::size), want(screen::size);
    for (double t : times) {
        screen{got.data()}.draw(t);
        reference::draw(want.data(), t);
        EXPECT_EQ(firstDifference(got, want), "") << "t = " << t;
    }
}

TEST(reference, soundtrackIsByteForByteThePlainSynthesizers) {
    const bytes got = soundtrack();
    const bytes want = reference::soundtrack();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); i += 2) {
        if (got[i] == want[i] && got[i + 1] == want[i + 1]) continue;
        const std::size_t sample = i < 44 ? 0 : (i - 44) / 2;
        FAIL() << (i < 44 ? "header byte " + std::to_string(i)
                          : "first differing sample: frame " + std::to_string(sample / 2) +
                                (sample % 2 ? " right" : " left"));
    }
}

}  // namespace
