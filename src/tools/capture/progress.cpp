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
    double elapsed = seconds();
    double rate = elapsed > 0 ? double(done) / elapsed : 0;
    // \33[K clears what a longer earlier line left to the right
    std::fprintf(stderr, "\r%4ld%%  %ld/%ld frames  %.0f fps", done * 100 / total, done, total, rate);
    if (rate > 0) std::fprintf(stderr, "  %.0f s left", std::ceil(double(total - done) / rate));
    std::fputs("\33[K", stderr);
    std::fflush(stderr);
}

void progress::finish(const std::string& summary) {
    if (shown) std::fprintf(stderr, "\r%s\33[K\n", summary.c_str());
}

bool progressShown(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

}  // namespace capture
