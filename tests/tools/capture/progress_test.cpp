// The progress line's text: the time left only once the rate has something to say.
#include "progress.hpp"

#include <gtest/gtest.h>

using namespace capture;

namespace {

TEST(progressLine, TimeLeftOnlyOnceMeaningful) {
    struct {
        long done;
        double elapsed;
        const char* line;
    } cases[] = {
        {0, 0.0, "   0%  0/2160 frames  0 fps"},
        {20, 0.5, "   0%  20/2160 frames  40 fps"},                 // the encoders still starting
        {215, 5.0, "   9%  215/2160 frames  43 fps"},               // under a tenth done
        {400, 1.5, "  18%  400/2160 frames  267 fps"},              // under two seconds
        {432, 4.0, "  20%  432/2160 frames  108 fps  16 s left"},
        {2159, 20.0, "  99%  2159/2160 frames  108 fps  1 s left"},
        {2160, 20.0, " 100%  2160/2160 frames  108 fps"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressLine(c.done, 2160, c.elapsed), c.line);
}

}  // namespace
