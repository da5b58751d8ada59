#include "progress.hpp"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace capture {

progress::progress(bool shown, long total)
    : shown(shown), total(total), start(std::chrono::steady_clock::now()), lastDrawn(start) {}

double progress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void progress::update(long done) {
    if (!shown) return;
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - lastDrawn < std::chrono::milliseconds(100)) return;
    lastDrawn = now;
    // \33[K clears what a longer earlier line left to the right
    std::fprintf(stderr, "\r%s\33[K", progressLine(done, total, seconds()).c_str());
    std::fflush(stderr);
}

std::string progressLine(long done, long total, double elapsed) {
    double rate = elapsed > 0 ? double(done) / elapsed : 0;
    char text[128];
    int n = std::snprintf(text, sizeof text, "%4ld%%  %ld/%ld frames  %.0f fps", done * 100 / total, done, total, rate);
    // The first frames wait for the encoders to start and fill their lookahead, so an early rate says
    // little about the rest: the time left waits for a tenth of the work and estimateAfter seconds.
    if (rate > 0 && done < total && done * 10 >= total && elapsed >= estimateAfter)
        std::snprintf(text + n, sizeof text - std::size_t(n), "  %.0f s left", std::ceil(double(total - done) / rate));
    return text;
}

void progress::finish(const std::string& summary) {
    if (shown) std::fprintf(stderr, "\r%s\33[K\n", summary.c_str());
}

bool progressShown(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

}  // namespace capture
