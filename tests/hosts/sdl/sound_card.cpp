// sound-card FIFO LOG [--out RAW] [--stall SECONDS:MS]...
//
// A virtual sound card for SDL's disk audio driver: it plays what the driver writes into FIFO (16-bit
// stereo at 24,000 frames a second) in real time, the way a card's converter takes its samples.
//
//   - Its pipe holds one 1024-frame buffer (4096 bytes, the smallest pipe), so the driver's blocking
//     writes are paced by the card as a device's are; run the player with SDL_DISKAUDIODELAY=0 so
//     that the driver adds no pause of its own.
//   - Every millisecond (24 frames), on a schedule of its own clock (CLOCK_MONOTONIC, the player's
//     steady clock too), it takes the next 24 frames from the pipe; what is missing is played as
//     silence (an underrun), and the stream goes on from where it stopped.
//   - --stall S:MS: S seconds after the first sound, the card takes nothing for MS milliseconds (it
//     plays silence; the driver's writes block), forcing an underrun. May be given more than once.
//
// LOG gets, for every millisecond that played sound from the stream, "NS FIRST COUNT": the instant
// it began (CLOCK_MONOTONIC, ns), the stream's frame it began with and how many frames of the
// stream it played; then "audible FRAME", the stream's first frame that is not silent (the driver
// may write silence before the player's first sound, while the device is still paused). RAW (optional) gets everything played, silence included, from the first sound
// on. The card ends when the driver closes the FIFO after writing to it, or after 200 s; it then
// prints a summary on stderr. It asks for real-time scheduling and goes on without it.
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int rate = 24000;
constexpr int frameBytes = 4;
constexpr int period = 24;  // frames a tick: 1 ms
constexpr std::int64_t tick = 1'000'000;
constexpr std::int64_t limit = 200'000'000'000;

struct stall {
    std::int64_t from, length;  // ns after the first sound
};
struct played {
    std::int64_t at, first;
    int count;
};

std::int64_t monotonic() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

void sleepUntil(std::int64_t ns) {
    const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

int usage() {
    std::fprintf(stderr, "usage: sound-card FIFO LOG [--out RAW] [--stall SECONDS:MS]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const char* outPath = nullptr;
    std::vector<stall> stalls;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (a == "--stall" && i + 1 < argc) {
            double seconds = 0, ms = 0;
            if (std::sscanf(argv[++i], "%lf:%lf", &seconds, &ms) != 2 || seconds < 0 || ms <= 0) return usage();
            stalls.push_back({static_cast<std::int64_t>(seconds * 1e9), static_cast<std::int64_t>(ms * 1e6)});
        } else {
            return usage();
        }
    }
    const int fd = open(argv[1], O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "sound-card: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    if (fcntl(fd, F_SETPIPE_SZ, 8192) < 0) std::fprintf(stderr, "sound-card: pipe size unchanged: %s\n", std::strerror(errno));
    sched_param realTime{};
    realTime.sched_priority = 50;
    const bool prioritised = sched_setscheduler(0, SCHED_FIFO, &realTime) == 0;

    std::vector<played> log;
    log.reserve(100'000);
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[period * frameBytes];
    std::size_t carried = 0;  // bytes of a frame split across two reads
    std::int64_t stream = 0, firstSound = -1, silentTicks = 0, stalledTicks = 0, lateTicks = 0, audible = -1;
    const std::int64_t start = monotonic();
    for (std::int64_t n = 1;; ++n) {
        const std::int64_t due = start + n * tick;
        sleepUntil(due);
        if (monotonic() - due > tick) ++lateTicks;
        bool stalled = false;
        for (const stall& s : stalls)
            stalled |= firstSound >= 0 && due - firstSound >= s.from && due - firstSound < s.from + s.length;
        std::size_t got = carried;
        bool closed = false;
        while (!stalled && got < sizeof buffer) {
            const ssize_t r = read(fd, buffer + got, sizeof buffer - got);
            if (r > 0) got += static_cast<std::size_t>(r);
            if (r == 0) closed = firstSound >= 0;  // no writer: before the first sound it has not come yet
            if (r <= 0) break;
        }
        const int frames = static_cast<int>(got / frameBytes);
        carried = got % frameBytes;
        if (frames > 0 && firstSound < 0) firstSound = due;
        if (firstSound >= 0) {
            if (frames > 0) log.push_back({due, stream, frames});
            for (int k = 0; k < frames * frameBytes && audible < 0; ++k)
                if (buffer[k] != 0) audible = stream + k / frameBytes;
            stream += frames;
            if (frames < period) (stalled ? stalledTicks : silentTicks) += 1;
            if (outPath) {
                out.insert(out.end(), buffer, buffer + frames * frameBytes);
                out.insert(out.end(), static_cast<std::size_t>(period - frames) * frameBytes, 0);
            }
            std::memmove(buffer, buffer + frames * frameBytes, carried);
        }
        if (closed || due - start > limit) break;
    }

    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) return 1;
    for (const played& p : log) std::fprintf(f, "%lld %lld %d\n", (long long)p.at, (long long)p.first, p.count);
    std::fprintf(f, "audible %lld\n", (long long)audible);
    std::fclose(f);
    if (outPath) {
        std::FILE* o = std::fopen(outPath, "wb");
        if (!o || std::fwrite(out.data(), 1, out.size(), o) != out.size()) return 1;
        std::fclose(o);
    }
    std::fprintf(stderr,
                 "sound-card: %lld frames of sound; %lld ms short of sound (underruns), %lld ms stalled; %lld ticks "
                 "late; %s\n",
                 (long long)stream, (long long)silentTicks, (long long)stalledTicks, (long long)lateTicks,
                 prioritised ? "real-time scheduling" : "no real-time scheduling");
    return 0;
}
