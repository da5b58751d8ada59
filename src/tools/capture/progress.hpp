// progress — the line that tells a person at a terminal how far a long command has come.
//
//     progress line(shown, 2160);        // shown: stderr is a terminal and --quiet was not given
//     line.update(done);                 // "  42%   907/2160 frames   212 fps   6 s left", in place
//                                        // (the time left once a tenth is done and 2 s have passed)
//     line.finish("out.mp4: ...");       // the line replaced by a summary and a newline
//
// Redraws at most ten times a second, always for the last frame. Prints nothing when not shown.
#pragma once

#include <chrono>
#include <string>

namespace capture {

class progress {
public:
    progress(bool shown, long total);
    void update(long done);
    void finish(const std::string& summary);
    double seconds() const;  // since construction

private:
    bool shown;
    long total;
    std::chrono::steady_clock::time_point start, lastDrawn;
};

inline constexpr double estimateAfter = 2;  // seconds before the time left is shown

// The line's text for `done` of `total` frames after `elapsed` seconds.
std::string progressLine(long done, long total, double elapsed);

// Whether a progress line belongs on standard error: a terminal, and not asked to be quiet.
bool progressShown(bool quiet);

}  // namespace capture
